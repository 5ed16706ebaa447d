-- The audit trail of a team category is written by the database itself, from the rows that
-- change: a client can neither forge a row (any action, any target, in anyone's name) nor skip
-- one (by not calling a function after its change). The actor is always auth.uid(), labelled
-- with the account's e-mail address, which the account service confirms and no member sets
-- freely; the target comes from the changed row and is capped, so no row can carry megabytes.
--
-- Invitations: the inviter is the caller, never a value the client sends; a manager's pending
-- invitations go when it leaves or is removed, and an acceptance needs an inviter who still
-- manages the team, a confirmed address and an invitation younger than seven days. A membership
-- that ends frees its address for a new invitation.

-- Clients no longer write audit rows.
drop function public.log_team_action(uuid, text, text, jsonb);

-- One audit row for the caller. A category that is being deleted takes its audit rows with it,
-- so its cascaded changes record nothing (and could not: the row would name a deleted category).
-- Changes that no account makes (the service's own, such as an account's deletion cascading)
-- are not a member's doing and record nothing either.
create or replace function public.append_team_audit(p_category_id uuid, p_action text, p_target_label text, p_details jsonb)
returns void
language plpgsql security definer
set search_path = public, pg_temp
as $$
begin
  if auth.uid() is null or not exists (select 1 from public.team_categories where id = p_category_id) then
    return;
  end if;
  insert into public.team_audit_log (team_category_id, actor_id, actor_label, action, target_label, details)
  values (p_category_id, auth.uid(), (select email from auth.users where id = auth.uid()), p_action,
          left(p_target_label, 200), coalesce(p_details, '{}'::jsonb));
end
$$;

-- The address an account is known by in the audit trail (its id when it has none).
create function public.team_account_label(p_account uuid) returns text
language sql stable security definer
set search_path = public, pg_temp
as $$
  select coalesce((select email from auth.users where id = p_account), p_account::text)
$$;

create function public.audit_team_category() returns trigger
language plpgsql security definer
set search_path = public, pg_temp
as $$
begin
  if tg_op = 'INSERT' then
    perform public.append_team_audit(new.id, 'category_created', new.name, '{}'::jsonb);
  elsif new.name is distinct from old.name then
    perform public.append_team_audit(new.id, 'category_renamed', new.name, '{}'::jsonb);
  end if;
  return null;
end
$$;
create trigger team_categories_audit
  after insert or update on public.team_categories
  for each row execute function public.audit_team_category();

create function public.audit_team_entry() returns trigger
language plpgsql security definer
set search_path = public, pg_temp
as $$
begin
  if tg_op = 'INSERT' then
    perform public.append_team_audit(new.team_category_id, 'entry_created', new.title, '{}'::jsonb);
  elsif tg_op = 'UPDATE' then
    perform public.append_team_audit(new.team_category_id, 'entry_updated', new.title, '{}'::jsonb);
  else
    perform public.append_team_audit(old.team_category_id, 'entry_deleted', old.title, '{}'::jsonb);
  end if;
  return null;
end
$$;
create trigger team_entries_audit
  after insert or update or delete on public.team_entries
  for each row execute function public.audit_team_entry();

-- Who added an entry and when stay as the insert wrote them; an account's insert is dated now.
create function public.keep_team_entry_origin() returns trigger
language plpgsql
set search_path = public, pg_temp
as $$
begin
  if tg_op = 'INSERT' then
    if auth.uid() is not null then
      new.created_at := now();
    end if;
    return new;
  end if;
  if new.created_by is distinct from old.created_by or new.created_at is distinct from old.created_at then
    raise exception 'created_by y created_at de una entrada no se pueden cambiar' using errcode = '42501';
  end if;
  return new;
end
$$;
create trigger team_entries_keep_origin
  before insert or update on public.team_entries
  for each row execute function public.keep_team_entry_origin();

-- A membership that ends: recorded as left (the caller's own) or removed (anyone else's); the
-- pending invitations its holder made die with it, and its accepted invitation goes, so the
-- address can be invited again.
create function public.end_team_membership() returns trigger
language plpgsql security definer
set search_path = public, pg_temp
as $$
begin
  if old.member_id = auth.uid() then
    perform public.append_team_audit(old.team_category_id, 'member_left', null, '{}'::jsonb);
  else
    perform public.append_team_audit(old.team_category_id, 'member_removed',
                                     public.team_account_label(old.member_id), '{}'::jsonb);
  end if;
  delete from public.team_invitations
  where team_category_id = old.team_category_id and invited_by = old.member_id and status = 'pending';
  delete from public.team_invitations
  where team_category_id = old.team_category_id and status = 'accepted'
    and lower(invitee_email) = (select lower(email) from auth.users where id = old.member_id);
  return null;
end
$$;
create trigger team_members_end
  after delete on public.team_members
  for each row execute function public.end_team_membership();

create function public.audit_team_role() returns trigger
language plpgsql security definer
set search_path = public, pg_temp
as $$
begin
  if new.role is distinct from old.role then
    perform public.append_team_audit(new.team_category_id, 'member_role_changed',
                                     public.team_account_label(new.member_id), jsonb_build_object('role', new.role));
  end if;
  return null;
end
$$;
create trigger team_members_audit_role
  after update on public.team_members
  for each row execute function public.audit_team_role();

-- A new invitation: made by the caller, pending, dated now.
create function public.stamp_team_invitation() returns trigger
language plpgsql
set search_path = public, pg_temp
as $$
begin
  -- Only the service (no account) writes an invitation in another's name or with its own date.
  if auth.uid() is not null then
    new.invited_by := auth.uid();
    new.created_at := now();
    new.status := 'pending';
  end if;
  return new;
end
$$;
create trigger team_invitations_stamp
  before insert on public.team_invitations
  for each row execute function public.stamp_team_invitation();

-- Whether an address is that of a member of a category the caller manages (read with the
-- definer's rights: the account table is not the clients'). The invitation trigger asks it with
-- the caller's rights, so the caller may call it; it tells nothing about other categories.
create function public.team_address_is_member(p_category_id uuid, p_email text) returns boolean
language sql stable security definer
set search_path = public, pg_temp
as $$
  select public.is_team_manager(p_category_id)
     and exists (select 1 from public.team_members m join auth.users u on u.id = m.member_id
                 where m.team_category_id = p_category_id and lower(u.email) = lower(p_email))
$$;

-- A change of an invitation by an account. A new token is a renewal by the caller: pending
-- again, dated now, with the caller as inviter. An accepted invitation stays as it is while its
-- address is a member. Nothing else of the row changes, and a client changes no status: only
-- acceptance does, inside its function (whose rights the trigger then runs with, which is how
-- it is told apart from a client's own update).
create function public.guard_team_invitation() returns trigger
language plpgsql
set search_path = public, pg_temp
as $$
begin
  if auth.uid() is null then
    return new;
  end if;
  if old.status = 'accepted' and public.team_address_is_member(old.team_category_id, old.invitee_email) then
    return old;
  end if;
  new.id := old.id;
  new.team_category_id := old.team_category_id;
  new.invitee_email := old.invitee_email;
  if new.token is distinct from old.token then
    new.invited_by := auth.uid();
    new.created_at := now();
    new.status := 'pending';
  else
    new.invited_by := old.invited_by;
    new.created_at := old.created_at;
    if new.status is distinct from old.status and current_user in ('authenticated', 'anon') then
      raise exception 'El estado de una invitación solo cambia al aceptarla' using errcode = '42501';
    end if;
  end if;
  return new;
end
$$;
drop trigger team_invitations_keep_accepted on public.team_invitations;
drop function public.keep_accepted_invitation();
create trigger team_invitations_guard
  before update on public.team_invitations
  for each row execute function public.guard_team_invitation();

create function public.audit_team_invitation() returns trigger
language plpgsql security definer
set search_path = public, pg_temp
as $$
begin
  if tg_op = 'INSERT' then
    perform public.append_team_audit(new.team_category_id, 'member_invited', new.invitee_email, '{}'::jsonb);
  elsif tg_op = 'UPDATE' then
    if new.token is distinct from old.token and new.status = 'pending' then
      perform public.append_team_audit(new.team_category_id, 'member_invited', new.invitee_email, '{}'::jsonb);
    end if;
  elsif old.status = 'pending' then
    perform public.append_team_audit(old.team_category_id, 'invite_revoked', old.invitee_email, '{}'::jsonb);
  end if;
  return null;
end
$$;
create trigger team_invitations_audit
  after insert or update or delete on public.team_invitations
  for each row execute function public.audit_team_invitation();

-- Invitations already accepted by addresses that have since left free their address now.
delete from public.team_invitations i
where i.status = 'accepted' and not exists (
  select 1 from public.team_members m join auth.users u on u.id = m.member_id
  where m.team_category_id = i.team_category_id and lower(u.email) = lower(i.invitee_email));

-- How long an invitation can be accepted.
create function public.team_invitation_lifetime() returns interval
language sql immutable
as $$ select interval '7 days' $$;

create or replace function public.accept_team_invitation(p_token text)
returns json
language plpgsql security definer
set search_path = public, pg_temp
as $$
declare
  invitation public.team_invitations;
  caller auth.users;
  membership public.team_members;
begin
  if auth.uid() is null then
    raise exception 'Inicia sesión para aceptar la invitación' using errcode = '42501';
  end if;
  select * into invitation from public.team_invitations where token = p_token for update;
  if not found then
    raise exception 'La invitación no existe' using errcode = 'P0002';
  end if;
  if invitation.status <> 'pending' then
    raise exception 'La invitación ya no está pendiente' using errcode = 'P0001';
  end if;
  select * into caller from auth.users where id = auth.uid();
  if caller.email is null or lower(trim(caller.email)) <> lower(trim(invitation.invitee_email)) then
    raise exception 'La invitación es para otra dirección de e-mail' using errcode = '42501';
  end if;
  if caller.email_confirmed_at is null then
    raise exception 'Confirma tu dirección de e-mail antes de aceptar la invitación' using errcode = '42501';
  end if;
  if invitation.created_at < now() - public.team_invitation_lifetime() then
    raise exception 'La invitación ha caducado' using errcode = 'P0001';
  end if;
  if not exists (select 1 from public.team_members
                 where team_category_id = invitation.team_category_id and member_id = invitation.invited_by
                   and role in ('owner', 'admin')) then
    raise exception 'Quien te invitó ya no administra este equipo' using errcode = '42501';
  end if;
  insert into public.team_members (team_category_id, member_id, role)
  values (invitation.team_category_id, auth.uid(), 'member')
  on conflict (team_category_id, member_id) do nothing;
  update public.team_invitations set status = 'accepted' where id = invitation.id;
  perform public.append_team_audit(invitation.team_category_id, 'invite_accepted', invitation.invitee_email, '{}'::jsonb);
  select * into membership from public.team_members
  where team_category_id = invitation.team_category_id and member_id = auth.uid();
  return to_json(membership);
end
$$;

-- What the invitation page shows before its visitor signs in: the team's name, the invited
-- address and whether the invitation can still be accepted. The token is the secret of the
-- link; nothing else of the team (no key, no member) is told.
create function public.team_invitation_preview(p_token text)
returns json
language sql stable security definer
set search_path = public, pg_temp
as $$
  select json_build_object('category_name', c.name, 'invitee_email', i.invitee_email,
                           'acceptable', i.status = 'pending' and i.created_at >= now() - public.team_invitation_lifetime())
  from public.team_invitations i join public.team_categories c on c.id = i.team_category_id
  where i.token = p_token
$$;

-- Leaving: the membership trigger records member_left.
create or replace function public.leave_team_category(p_category_id uuid)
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
  return found;
end
$$;

-- Invitations are the managers' affair: plain members read the rest of the trail, not whom the
-- managers invited or uninvited.
drop policy team_audit_log_read on public.team_audit_log;
create policy team_audit_log_read on public.team_audit_log
  for select to authenticated
  using (public.team_role(team_category_id) is not null
         and (action not in ('member_invited', 'invite_revoked') or public.is_team_manager(team_category_id)));

revoke execute on function public.team_account_label(uuid) from public, anon, authenticated;
revoke execute on function public.audit_team_category() from public, anon, authenticated;
revoke execute on function public.audit_team_entry() from public, anon, authenticated;
revoke execute on function public.keep_team_entry_origin() from public, anon, authenticated;
revoke execute on function public.end_team_membership() from public, anon, authenticated;
revoke execute on function public.audit_team_role() from public, anon, authenticated;
revoke execute on function public.stamp_team_invitation() from public, anon, authenticated;
revoke execute on function public.team_address_is_member(uuid, text) from public, anon, authenticated;
grant execute on function public.team_address_is_member(uuid, text) to authenticated, service_role;
revoke execute on function public.guard_team_invitation() from public, anon, authenticated;
revoke execute on function public.audit_team_invitation() from public, anon, authenticated;
revoke execute on function public.team_invitation_lifetime() from public, anon, authenticated;
revoke execute on function public.team_invitation_preview(text) from public, anon, authenticated;
grant execute on function public.team_invitation_preview(text) to anon, authenticated, service_role;
