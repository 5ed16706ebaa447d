-- An account that has verified a second factor is reached only by a session that passed it.
-- The password (or any first-step) grant answers a token of assurance level 1 ("aal1"); only a
-- verified code raises the session to level 2 ("aal2"). Without this, the master password alone
-- would read every synchronised entry of an account whose owner turned the second factor on.
--
-- The check is one restrictive policy per table: it is added to (and-ed with) whatever the
-- permissive policies allow, so it narrows them and can never open anything. Accounts without a
-- verified factor are unaffected.

-- Whether the request's session may reach its account's rows: its "aal" claim is "aal2", or
-- the account has no verified factor. Runs with its definer's rights to read the factor list,
-- which the API roles cannot; it says nothing about any account but the caller's.
create function public.session_meets_account_assurance() returns boolean
language plpgsql stable security definer
set search_path = public, pg_temp
as $$
begin
  if coalesce(nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'aal', '') = 'aal2' then
    return true;
  end if;
  return not exists (
    select 1 from auth.mfa_factors f
    where f.user_id = auth.uid() and f.status::text = 'verified'
  );
end
$$;

revoke all on function public.session_meets_account_assurance() from public, anon;
grant execute on function public.session_meets_account_assurance() to authenticated, service_role;

do $$
declare
  protected text;
begin
  foreach protected in array array[
    'user_profiles', 'vault_entries', 'password_sends', 'discord_links', 'vault_key_checks',
    'account_revisions', 'team_categories', 'team_members', 'team_entries', 'team_invitations',
    'team_audit_log']
  loop
    execute format(
      'create policy %I on public.%I as restrictive for all to authenticated '
      'using (public.session_meets_account_assurance()) '
      'with check (public.session_meets_account_assurance())',
      protected || '_second_factor', protected);
  end loop;
end
$$;
