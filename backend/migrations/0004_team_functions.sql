-- The functions the program calls over the table API (POST /rest/v1/rpc/{name}) and the
-- trigger that makes a category's creator its owner. They run with the definer's rights and
-- check the caller's role themselves; the caller is always auth.uid().

-- A new category's creator becomes its owner.
create function public.add_category_owner() returns trigger
language plpgsql security definer
set search_path = public, pg_temp
as $$
begin
  insert into public.team_members (team_category_id, member_id, role)
  values (new.id, new.owner_id, 'owner');
  return new;
end
$$;
create trigger team_categories_add_owner
  after insert on public.team_categories
  for each row execute function public.add_category_owner();

-- Appends an audit row for the caller, labelled with its display name or else its e-mail.
-- Internal: clients reach it only through log_team_action and the other functions.
create function public.append_team_audit(p_category_id uuid, p_action text, p_target_label text, p_details jsonb)
returns void
language sql security definer
set search_path = public, pg_temp
as $$
  insert into public.team_audit_log (team_category_id, actor_id, actor_label, action, target_label, details)
  select p_category_id, auth.uid(),
         coalesce((select nullif(display_name, '') from public.user_profiles where id = auth.uid()),
                  (select email from auth.users where id = auth.uid())),
         p_action, p_target_label, coalesce(p_details, '{}'::jsonb)
$$;

-- Any member records what it did in its category.
create function public.log_team_action(p_category_id uuid, p_action text, p_target_label text default null,
                                       p_details jsonb default '{}'::jsonb)
returns void
language plpgsql security definer
set search_path = public, pg_temp
as $$
begin
  if public.team_role(p_category_id) is null then
    raise exception 'not a member of this team category' using errcode = '42501';
  end if;
  perform public.append_team_audit(p_category_id, p_action, p_target_label, p_details);
end
$$;

-- The members of a category with their e-mail address and profile, the owner first; nothing
-- for a caller that is no member.
create function public.list_team_members(p_category_id uuid)
returns table (id uuid, team_category_id uuid, member_id uuid, member_email text, display_name text,
               avatar_url text, joined_at timestamptz, role text)
language sql stable security definer
set search_path = public, pg_temp
as $$
  select m.id, m.team_category_id, m.member_id, u.email, p.display_name, p.avatar_url, m.joined_at, m.role
  from public.team_members m
  left join auth.users u on u.id = m.member_id
  left join public.user_profiles p on p.id = m.member_id
  where m.team_category_id = p_category_id and public.team_role(p_category_id) is not null
  order by m.role = 'owner' desc, m.joined_at, m.id
$$;

-- The owner makes a member an admin or a member again. Refusals are answered as
-- {"error": text} with success status, which the program shows as they are.
create function public.set_team_member_role(p_category_id uuid, p_member_id uuid, p_role text)
returns json
language plpgsql security definer
set search_path = public, pg_temp
as $$
declare
  current_role_of_target text;
begin
  if public.team_role(p_category_id) is distinct from 'owner' then
    return json_build_object('error', 'Solo el propietario puede cambiar roles');
  end if;
  if p_role is null or p_role not in ('admin', 'member') then
    return json_build_object('error', 'Rol no válido');
  end if;
  select m.role into current_role_of_target from public.team_members m
  where m.team_category_id = p_category_id and m.member_id = p_member_id
  for update;
  if not found then
    return json_build_object('error', 'El usuario no es miembro de esta categoría');
  end if;
  if current_role_of_target = 'owner' then
    return json_build_object('error', 'No se puede cambiar el rol del propietario');
  end if;
  update public.team_members m set role = p_role
  where m.team_category_id = p_category_id and m.member_id = p_member_id;
  return json_build_object('success', true);
end
$$;

-- The invitation page: the signed-in account whose e-mail address the pending invitation names
-- joins the category as a member. Answers the membership.
create function public.accept_team_invitation(p_token text)
returns json
language plpgsql security definer
set search_path = public, pg_temp
as $$
declare
  invitation public.team_invitations;
  caller_email text;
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
  select email into caller_email from auth.users where id = auth.uid();
  if caller_email is null or lower(trim(caller_email)) <> lower(trim(invitation.invitee_email)) then
    raise exception 'La invitación es para otra dirección de e-mail' using errcode = '42501';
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

-- Functions are revoked from everybody first: a hosted project also grants new functions to
-- the API roles by default, and the internal ones must stay out of the clients' reach.
revoke execute on function public.add_category_owner() from public, anon, authenticated;
revoke execute on function public.append_team_audit(uuid, text, text, jsonb) from public, anon, authenticated;
revoke execute on function public.log_team_action(uuid, text, text, jsonb) from public, anon, authenticated;
revoke execute on function public.list_team_members(uuid) from public, anon, authenticated;
revoke execute on function public.set_team_member_role(uuid, uuid, text) from public, anon, authenticated;
revoke execute on function public.accept_team_invitation(text) from public, anon, authenticated;
grant execute on function public.log_team_action(uuid, text, text, jsonb) to authenticated, service_role;
grant execute on function public.list_team_members(uuid) to authenticated, service_role;
grant execute on function public.set_team_member_role(uuid, uuid, text) to authenticated, service_role;
grant execute on function public.accept_team_invitation(text) to authenticated, service_role;
