-- The check value of each account's current vault key, kept next to its salt: an HMAC of a fixed
-- label under the key, which tells whether a key is the account's current one and reveals nothing
-- of it. A device compares it before each sync pass writes anything, so that a device still
-- holding the key from before a master-password change stops writing under it.
--
-- The device that changes the master password writes the new value together with the account's
-- new password; a device that finds no value yet writes its own key's (insert only: an existing
-- value is never replaced by that path, which is the point of the check).
create table public.vault_key_checks (
  user_id uuid primary key references auth.users (id) on delete cascade,
  key_check text not null check (length(key_check) between 1 and 200),
  updated_at timestamptz not null default now()
);

alter table public.vault_key_checks enable row level security;

-- Only the owner reads and writes its value; nobody else sees even that it exists.
create policy vault_key_checks_own on public.vault_key_checks
  for all to authenticated using (user_id = auth.uid()) with check (user_id = auth.uid());

revoke all on public.vault_key_checks from anon;
