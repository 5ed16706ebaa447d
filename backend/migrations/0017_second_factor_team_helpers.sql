-- The team helpers and the invitation's acceptance ask for the account's assurance too. 0013
-- guarded the functions that list members, change roles and leave, but a first-step session of
-- an account with a verified second factor still learnt its role in any category (team_role,
-- is_team_manager, team_address_is_member answered owner, true, true) and could join a team
-- through accept_team_invitation.
--
-- team_role answers null (no member) to such a session, and so do the two helpers built on it;
-- the table policies that ask it were already closed to it by the restrictive policies of 0012.

create or replace function public.team_role(p_category_id uuid) returns text
language sql stable security definer
set search_path = public, pg_temp
as $$
  select role from public.team_members
  where team_category_id = p_category_id and member_id = auth.uid()
    and public.session_meets_account_assurance()
$$;

alter function public.accept_team_invitation(text) rename to accept_team_invitation_unguarded;
revoke execute on function public.accept_team_invitation_unguarded(text) from public, anon, authenticated;

create function public.accept_team_invitation(p_token text)
returns json
language plpgsql security definer
set search_path = public, pg_temp
as $$
begin
  perform public.require_account_assurance();
  return public.accept_team_invitation_unguarded(p_token);
end
$$;

revoke execute on function public.accept_team_invitation(text) from public, anon, authenticated;
grant execute on function public.accept_team_invitation(text) to authenticated, service_role;
