-- A change of what a member's team list shows moves that member's revision stamp (0011): a
-- membership made, changed or ended, and a category renamed or given a new key, which moves the
-- stamp of every member. An idle device then learns of it from the one small row it reads every
-- period, and reads its team list only when the stamp moved instead of every period.
-- A category deleted ends its memberships through the cascade, whose deletes move the stamps.

create function public.bump_member_revision() returns trigger
language plpgsql security definer
set search_path = public, pg_temp
as $$
begin
  if tg_op in ('INSERT', 'UPDATE') then
    insert into public.account_revisions as r (user_id) values (new.member_id)
      on conflict (user_id) do update set revision = r.revision + 1, updated_at = now();
  end if;
  if tg_op = 'DELETE' or (tg_op = 'UPDATE' and old.member_id is distinct from new.member_id) then
    insert into public.account_revisions as r (user_id) values (old.member_id)
      on conflict (user_id) do update set revision = r.revision + 1, updated_at = now();
  end if;
  return null;
end
$$;
revoke all on function public.bump_member_revision() from public, anon, authenticated;

create trigger team_members_bump_account_revision
  after insert or update or delete on public.team_members
  for each row execute function public.bump_member_revision();

create function public.bump_category_member_revisions() returns trigger
language plpgsql security definer
set search_path = public, pg_temp
as $$
begin
  insert into public.account_revisions as r (user_id)
    select m.member_id from public.team_members m where m.team_category_id = new.id
    on conflict (user_id) do update set revision = r.revision + 1, updated_at = now();
  return null;
end
$$;
revoke all on function public.bump_category_member_revisions() from public, anon, authenticated;

create trigger team_categories_bump_member_revisions
  after update of name, enc_key on public.team_categories
  for each row when (old.name is distinct from new.name or old.enc_key is distinct from new.enc_key)
  execute function public.bump_category_member_revisions();
