-- A change of a category's key is recorded in its audit trail. Replacing `enc_key` makes every
-- entry written under the old key unreadable to every member, so it is the one change of a
-- category its members most need to see: who did it and when. Renames were already recorded; a
-- change that does both leaves both rows. Only the owner may change the row at all
-- (team_categories_rename), so only the owner can re-key.

create or replace function public.audit_team_category() returns trigger
language plpgsql security definer
set search_path = public, pg_temp
as $$
begin
  if tg_op = 'INSERT' then
    perform public.append_team_audit(new.id, 'category_created', new.name, '{}'::jsonb);
    return null;
  end if;
  if new.name is distinct from old.name then
    perform public.append_team_audit(new.id, 'category_renamed', new.name, '{}'::jsonb);
  end if;
  if new.enc_key is distinct from old.enc_key then
    perform public.append_team_audit(new.id, 'team_rekeyed', new.name, '{}'::jsonb);
  end if;
  return null;
end
$$;
