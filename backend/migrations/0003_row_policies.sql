-- Who may read and change which rows. Every table has row-level security; a table without a
-- policy for an action refuses it. The anonymous key (role anon) has no policy anywhere: it
-- reads nothing and writes nothing. The account is always auth.uid(), from the verified token.

alter table public.user_profiles enable row level security;
alter table public.vault_entries enable row level security;
alter table public.password_sends enable row level security;
alter table public.discord_links enable row level security;
alter table public.team_categories enable row level security;
alter table public.team_members enable row level security;
alter table public.team_entries enable row level security;
alter table public.team_invitations enable row level security;
alter table public.team_audit_log enable row level security;

-- Own rows: each account sees and changes only the rows that name it.
create policy user_profiles_own on public.user_profiles
  for all to authenticated using (id = auth.uid()) with check (id = auth.uid());
create policy vault_entries_own on public.vault_entries
  for all to authenticated using (user_id = auth.uid()) with check (user_id = auth.uid());
create policy password_sends_own on public.password_sends
  for all to authenticated using (creator_id = auth.uid()) with check (creator_id = auth.uid());

-- Discord links are written by the linking service; the account reads and removes its own.
create policy discord_links_read_own on public.discord_links
  for select to authenticated using (user_id = auth.uid());
create policy discord_links_delete_own on public.discord_links
  for delete to authenticated using (user_id = auth.uid());

-- Categories: members read; anyone creates one as its owner; only the owner renames or
-- deletes it, and it stays the owner. The owner also sees its row before the membership that
-- the insert trigger adds exists (an insert that returns the row checks it at once).
create policy team_categories_read on public.team_categories
  for select to authenticated using (owner_id = auth.uid() or public.team_role(id) is not null);
create policy team_categories_create on public.team_categories
  for insert to authenticated with check (owner_id = auth.uid());
create policy team_categories_rename on public.team_categories
  for update to authenticated
  using (public.team_role(id) = 'owner')
  with check (public.team_role(id) = 'owner' and owner_id = auth.uid());
create policy team_categories_delete on public.team_categories
  for delete to authenticated using (public.team_role(id) = 'owner');

-- Members: every member reads the list. No client inserts or updates a membership: joining
-- goes through accept_team_invitation, roles through set_team_member_role. The owner's row is
-- never removed; owners and admins remove the others, and everyone may remove their own
-- row (leave).
create policy team_members_read on public.team_members
  for select to authenticated using (public.team_role(team_category_id) is not null);
create policy team_members_remove on public.team_members
  for delete to authenticated
  using (role <> 'owner' and (member_id = auth.uid() or public.is_team_manager(team_category_id)));

-- Entries: members read; owners and admins add (as themselves), change and delete.
create policy team_entries_read on public.team_entries
  for select to authenticated using (public.team_role(team_category_id) is not null);
create policy team_entries_add on public.team_entries
  for insert to authenticated
  with check (public.is_team_manager(team_category_id) and created_by = auth.uid());
create policy team_entries_change on public.team_entries
  for update to authenticated
  using (public.is_team_manager(team_category_id))
  with check (public.is_team_manager(team_category_id));
create policy team_entries_delete on public.team_entries
  for delete to authenticated using (public.is_team_manager(team_category_id));

-- Invitations: owners and admins read, create, renew and revoke them; members see none.
create policy team_invitations_manage on public.team_invitations
  for all to authenticated
  using (public.is_team_manager(team_category_id))
  with check (public.is_team_manager(team_category_id));

-- Audit log: members read it; rows are written only by log_team_action and the functions.
create policy team_audit_log_read on public.team_audit_log
  for select to authenticated using (public.team_role(team_category_id) is not null);

-- The table API's roles reach the tables; the policies above decide the rows.
grant usage on schema public to anon, authenticated, service_role;
grant select, insert, update, delete on all tables in schema public to anon, authenticated, service_role;
