-- The share page opens a send with only its id (the key stays in the link's fragment): each
-- opening counts one view, and a send past its expiry or its view limit no longer opens.
create function public.open_password_send(p_id uuid)
returns json
language plpgsql security definer
set search_path = public, pg_temp
as $$
declare
  opened json;
begin
  update public.password_sends s set view_count = s.view_count + 1
  where s.id = p_id
    and (s.expires_at is null or s.expires_at > now())
    and (s.max_views is null or s.view_count < s.max_views)
  returning json_build_object('id', s.id, 'name', s.name, 'data_enc', s.data_enc, 'expires_at', s.expires_at,
                              'max_views', s.max_views, 'view_count', s.view_count)
  into opened;
  if opened is null then
    raise exception 'El envío no existe, ha caducado o ya no admite más visitas' using errcode = 'P0002';
  end if;
  return opened;
end
$$;

revoke execute on function public.open_password_send(uuid) from public, anon, authenticated;
grant execute on function public.open_password_send(uuid) to anon, authenticated, service_role;
