-- The signed-in account's role in a team category: 'owner', 'admin', 'member', or null when it
-- is no member. The policies of the team tables ask it; it reads team_members with the
-- definer's rights, so that the members policy does not recurse into itself.
create function public.team_role(p_category_id uuid) returns text
language sql stable security definer
set search_path = public, pg_temp
as $$
  select role from public.team_members
  where team_category_id = p_category_id and member_id = auth.uid()
$$;

-- Owners and admins write entries, manage members below the owner and the invitations.
create function public.is_team_manager(p_category_id uuid) returns boolean
language sql stable security definer
set search_path = public, pg_temp
as $$
  select coalesce(public.team_role(p_category_id) in ('owner', 'admin'), false)
$$;

revoke execute on function public.team_role(uuid) from public, anon, authenticated;
revoke execute on function public.is_team_manager(uuid) from public, anon, authenticated;
grant execute on function public.team_role(uuid) to authenticated, service_role;
grant execute on function public.is_team_manager(uuid) to authenticated, service_role;
