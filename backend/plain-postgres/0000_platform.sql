-- What the hosted service already provides and a plain PostgreSQL lacks: the API roles, the
-- account table the functions read e-mail addresses from, and auth.uid(), which reads the
-- account id from the verified token's claims that the table API sets for every request.
-- Apply this before the migrations, and only on a plain PostgreSQL (never on the hosted project).

do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'anon') then
    create role anon nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticated') then
    create role authenticated nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'service_role') then
    create role service_role nologin noinherit bypassrls;
  end if;
end
$$;

create schema if not exists auth;
grant usage on schema auth to anon, authenticated, service_role;

-- The accounts. The account service owns this table; only its id and e-mail are read here.
create table if not exists auth.users (
  id uuid primary key,
  email text unique
);

-- The signed-in account: the "sub" claim of the request's token, or null for the anonymous key.
create or replace function auth.uid() returns uuid
language sql stable
as $$
  select coalesce(
    nullif(current_setting('request.jwt.claim.sub', true), ''),
    nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub'
  )::uuid
$$;

-- The request's role claim ("anon", "authenticated" or "service_role").
create or replace function auth.role() returns text
language sql stable
as $$
  select coalesce(
    nullif(current_setting('request.jwt.claim.role', true), ''),
    nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'role'
  )
$$;

-- As on the hosted service, what is made in the public schema is open to the API roles unless a
-- migration takes it back: the migrations must (and do) revoke what clients may not call.
alter default privileges in schema public grant all on tables to anon, authenticated, service_role;
alter default privileges in schema public grant all on sequences to anon, authenticated, service_role;
alter default privileges in schema public grant execute on functions to anon, authenticated, service_role;
