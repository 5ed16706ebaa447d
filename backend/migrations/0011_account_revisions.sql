-- One revision stamp per account, moved by the database itself whenever any of the account's
-- vault_entries rows is inserted, updated or deleted. A device reads this one small row first and
-- lists the account's rows only when the stamp differs from the one its last complete pass saw,
-- so an idle minute costs one tiny request instead of the whole account.
--
-- The stamp is a counter that only grows while the account exists. Clients only read it: no
-- policy lets anyone write it, and the trigger that moves it runs with its definer's rights.

create table public.account_revisions (
  user_id uuid primary key references auth.users (id) on delete cascade,
  revision bigint not null default 1,
  updated_at timestamptz not null default now()
);

alter table public.account_revisions enable row level security;

-- Each account reads its own stamp, and nothing else.
create policy account_revisions_read_own on public.account_revisions
  for select to authenticated using (user_id = auth.uid());

revoke insert, update, delete, truncate on public.account_revisions from anon, authenticated;
grant select on public.account_revisions to authenticated, service_role;

-- Moves the stamp of every account whose rows a statement touched: the new owner and, when an
-- update hands a row to another account, the old one too.
create function public.bump_account_revision() returns trigger
language plpgsql security definer
set search_path = public, pg_temp
as $$
begin
  if tg_op in ('INSERT', 'UPDATE') then
    insert into public.account_revisions as r (user_id) values (new.user_id)
      on conflict (user_id) do update set revision = r.revision + 1, updated_at = now();
  end if;
  if tg_op = 'DELETE' or (tg_op = 'UPDATE' and old.user_id is distinct from new.user_id) then
    insert into public.account_revisions as r (user_id) values (old.user_id)
      on conflict (user_id) do update set revision = r.revision + 1, updated_at = now();
  end if;
  return null;
end
$$;
revoke all on function public.bump_account_revision() from public, anon, authenticated;

create trigger vault_entries_bump_account_revision
  after insert or update or delete on public.vault_entries
  for each row execute function public.bump_account_revision();

-- Accounts that already hold rows start with a stamp of their own.
insert into public.account_revisions (user_id)
  select distinct user_id from public.vault_entries
  on conflict (user_id) do nothing;
