-- The team functions the API exposes run with their definer's rights, so the restrictive
-- policies of 0012 do not reach the rows they read and write: a first-step session of an account
-- with a verified second factor could still list a team's members, change their roles or leave
-- the team. Each such function is put behind a function of the same name and arguments that
-- refuses that session first; the body it calls is no longer reachable through the API.
--
-- accept_team_invitation is left as it is: it only adds the caller to a team that invited its
-- address, reads nothing of the account, and the invitation page signs in with a mailed code.

create function public.require_account_assurance() returns void
language plpgsql stable security definer
set search_path = public, pg_temp
as $$
begin
  if not public.session_meets_account_assurance() then
    raise exception 'Verifica el segundo factor de la cuenta antes de continuar'
      using errcode = 'insufficient_privilege';
  end if;
end
$$;
revoke all on function public.require_account_assurance() from public, anon;
grant execute on function public.require_account_assurance() to authenticated, service_role;

alter function public.list_team_members(uuid) rename to list_team_members_unguarded;
alter function public.set_team_member_role(uuid, uuid, text) rename to set_team_member_role_unguarded;
alter function public.leave_team_category(uuid) rename to leave_team_category_unguarded;
revoke execute on function public.list_team_members_unguarded(uuid) from public, anon, authenticated;
revoke execute on function public.set_team_member_role_unguarded(uuid, uuid, text) from public, anon, authenticated;
revoke execute on function public.leave_team_category_unguarded(uuid) from public, anon, authenticated;

create function public.list_team_members(p_category_id uuid)
returns table (id uuid, team_category_id uuid, member_id uuid, member_email text, display_name text,
               avatar_url text, joined_at timestamptz, role text)
language plpgsql stable security definer
set search_path = public, pg_temp
as $$
begin
  perform public.require_account_assurance();
  return query select * from public.list_team_members_unguarded(p_category_id);
end
$$;

create function public.set_team_member_role(p_category_id uuid, p_member_id uuid, p_role text)
returns json
language plpgsql security definer
set search_path = public, pg_temp
as $$
begin
  perform public.require_account_assurance();
  return public.set_team_member_role_unguarded(p_category_id, p_member_id, p_role);
end
$$;

create function public.leave_team_category(p_category_id uuid)
returns boolean
language plpgsql security definer
set search_path = public, pg_temp
as $$
begin
  perform public.require_account_assurance();
  return public.leave_team_category_unguarded(p_category_id);
end
$$;

revoke execute on function public.list_team_members(uuid) from public, anon, authenticated;
revoke execute on function public.set_team_member_role(uuid, uuid, text) from public, anon, authenticated;
revoke execute on function public.leave_team_category(uuid) from public, anon, authenticated;
grant execute on function public.list_team_members(uuid) to authenticated, service_role;
grant execute on function public.set_team_member_role(uuid, uuid, text) to authenticated, service_role;
grant execute on function public.leave_team_category(uuid) to authenticated, service_role;
