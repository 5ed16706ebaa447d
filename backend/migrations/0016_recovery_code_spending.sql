-- Recovery codes are spent once, on the backend, whichever device uses them. A code that only
-- left a device's own list stayed good everywhere else: a crossed-out recovery sheet was still a
-- sheet of master passwords.
--
-- Each code is kept as the hash of the code (never the code) next to its sealed record (the
-- master password wrapped under a key derived from the code). spend_recovery_code marks the code
-- spent and hands back its record in one statement, so of any number of concurrent uses exactly
-- one gets the record. Replaced codes are kept as retired, so a code made before the last
-- change of the master password is told apart from a code that never existed.
--
-- The table has row-level security and no policy: it is reached only through these functions.

create table public.recovery_codes (
  user_id uuid not null references auth.users(id) on delete cascade,
  code_hash text not null,
  sealed jsonb not null,
  created_at timestamptz not null default now(),
  spent_at timestamptz,
  retired_at timestamptz,
  primary key (user_id, code_hash)
);
alter table public.recovery_codes enable row level security;

-- Failed attempts per account, to bound guessing by anyone who knows an address.
create table public.recovery_code_attempts (
  user_id uuid not null references auth.users(id) on delete cascade,
  attempted_at timestamptz not null default now()
);
create index recovery_code_attempts_recent on public.recovery_code_attempts (user_id, attempted_at desc);
alter table public.recovery_code_attempts enable row level security;

-- Replaces the caller's live codes with p_codes, an array of {"code_hash", "sealed"}; the
-- earlier ones are retired. An empty array retires them all (codes cleared, password changed).
create function public.store_recovery_codes(p_codes jsonb) returns void
language plpgsql security definer
set search_path = public, pg_temp
as $$
begin
  perform public.require_account_assurance();
  if auth.uid() is null then
    raise exception 'not signed in' using errcode = 'insufficient_privilege';
  end if;
  if jsonb_typeof(p_codes) <> 'array' then
    raise exception 'p_codes must be an array' using errcode = 'invalid_parameter_value';
  end if;
  update public.recovery_codes set retired_at = now()
   where user_id = auth.uid() and retired_at is null;
  insert into public.recovery_codes (user_id, code_hash, sealed)
  select auth.uid(), c ->> 'code_hash', c -> 'sealed'
    from jsonb_array_elements(p_codes) c
  on conflict (user_id, code_hash) do update
    set sealed = excluded.sealed, created_at = now(), spent_at = null, retired_at = null;
end
$$;

-- Spends the code of the account p_email whose hash is p_code_hash. Answers {"status": "ok",
-- "sealed": record} to the one use that spent it; otherwise {"status": "spent"}, "retired"
-- (replaced by newer codes or by a change of the master password), "wrong" (no such code),
-- "none" (no codes were ever stored for that address, or no such account: the answer names no
-- account) or "too_many" (10 wrong attempts within the hour for that account). Callable without a session: the person has lost the password.
create function public.spend_recovery_code(p_email text, p_code_hash text) returns jsonb
language plpgsql volatile security definer
set search_path = public, pg_temp
as $$
declare
  v_user uuid;
  v_sealed jsonb;
begin
  select id into v_user from auth.users where lower(email) = lower(btrim(p_email)) limit 1;
  if v_user is null or not exists (select 1 from public.recovery_codes where user_id = v_user) then
    return jsonb_build_object('status', 'none');
  end if;
  if (select count(*) from public.recovery_code_attempts
       where user_id = v_user and attempted_at > now() - interval '1 hour') >= 10 then
    return jsonb_build_object('status', 'too_many');
  end if;
  update public.recovery_codes set spent_at = now()
   where user_id = v_user and code_hash = p_code_hash and spent_at is null and retired_at is null
  returning sealed into v_sealed;
  if v_sealed is not null then
    return jsonb_build_object('status', 'ok', 'sealed', v_sealed);
  end if;
  if exists (select 1 from public.recovery_codes
              where user_id = v_user and code_hash = p_code_hash and spent_at is not null) then
    return jsonb_build_object('status', 'spent');
  end if;
  if exists (select 1 from public.recovery_codes
              where user_id = v_user and code_hash = p_code_hash and retired_at is not null) then
    return jsonb_build_object('status', 'retired');
  end if;
  insert into public.recovery_code_attempts (user_id) values (v_user);
  return jsonb_build_object('status', 'wrong');
end
$$;

-- How many of the caller's live codes are still unspent (for the security tab's badge).
create function public.unspent_recovery_codes() returns integer
language sql stable security definer
set search_path = public, pg_temp
as $$
  select count(*)::integer from public.recovery_codes
   where user_id = auth.uid() and spent_at is null and retired_at is null
     and public.session_meets_account_assurance();
$$;

revoke all on function public.store_recovery_codes(jsonb) from public, anon, authenticated;
revoke all on function public.spend_recovery_code(text, text) from public, anon, authenticated;
revoke all on function public.unspent_recovery_codes() from public, anon, authenticated;
grant execute on function public.store_recovery_codes(jsonb) to authenticated, service_role;
grant execute on function public.spend_recovery_code(text, text) to anon, authenticated, service_role;
grant execute on function public.unspent_recovery_codes() to authenticated, service_role;
