-- Leaving a category in one step: the caller's own membership goes and its member_left row is
-- written in the same transaction, so a refused leave (the owner, or no member at all) leaves
-- no audit row behind, and an accepted one is never unrecorded because the caller stopped being
-- a member before the row was written. Answers whether a membership was removed.
create function public.leave_team_category(p_category_id uuid)
returns boolean
language plpgsql security definer
set search_path = public, pg_temp
as $$
begin
  if auth.uid() is null then
    raise exception 'not signed in' using errcode = '42501';
  end if;
  delete from public.team_members
  where team_category_id = p_category_id and member_id = auth.uid() and role <> 'owner';
  if not found then
    return false;
  end if;
  perform public.append_team_audit(p_category_id, 'member_left', null, '{}'::jsonb);
  return true;
end
$$;

revoke execute on function public.leave_team_category(uuid) from public, anon, authenticated;
grant execute on function public.leave_team_category(uuid) to authenticated, service_role;

-- Renewing an invitation (the upsert of an address already invited) must not turn an accepted
-- invitation back into a pending one with a fresh token: the accepted row stays as it is, and
-- the upsert answers it, so the client sees that the address has already joined.
create function public.keep_accepted_invitation()
returns trigger
language plpgsql
set search_path = public, pg_temp
as $$
begin
  if old.status = 'accepted' then
    return old;
  end if;
  return new;
end
$$;

revoke execute on function public.keep_accepted_invitation() from public, anon, authenticated;

create trigger team_invitations_keep_accepted
  before update on public.team_invitations
  for each row execute function public.keep_accepted_invitation();
