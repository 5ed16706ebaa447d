-- Recovery codes that a stranger can neither block nor tell apart, made only under the account's
-- current key, and whose every change the account's devices notice.
--
-- Codes wrap the master password of one key epoch (0014). A device still under an older key
-- would otherwise replace the account's good codes with codes that recover a password that signs
-- in nowhere: store_recovery_codes now names the epoch the codes wrap and is refused unless it is
-- the account's current one, compared under a lock on the account's key row, so a change of the
-- master password cannot slip in between. A code made under an older epoch than the account's
-- current one is retired whether or not its retirement reached the backend.
--
-- Guessing. A code is 24 symbols of a 31-symbol alphabet: 31^24, about 2^118.9 values, of which an
-- account has at most 8 live, so one guess succeeds with probability about 2^-116. A stranger
-- sending a thousand guesses a second for a year (about 2^35 guesses) still has about 2^-81: no
-- bound is needed to keep guessing hopeless, and none may cost the owner anything. So a right code
-- is judged first and always opens, however many wrong ones came before. Wrong tries are bounded
-- per address (not per account: an address without an account or without codes is counted and
-- answered exactly alike, so the answer says nothing about the address), at 10 per hour; past the
-- bound a wrong try is answered "too_many" instead of "wrong", which only the stranger meets. The count is one row per
-- address, moved by a single insert ... on conflict do update, which takes the row's lock: of any
-- number of concurrent wrong tries at most 10 per hour are answered "wrong".
--
-- Every insert, spend and retirement of a code moves the account's revision stamp (0011), so the
-- pass after it on each device reads the account again, the count of codes left included.
--
-- The profile's copy of the records (column recovery_codes_json of user_profiles, from before
-- codes were kept here) is cleared by each device when it next opens the account; no function
-- reads it by address any more.

alter table public.recovery_codes add column key_epoch bigint check (key_epoch >= 0);

drop table public.recovery_code_attempts;

-- Wrong tries per address, keyed by the SHA-256 of the trimmed, lower-cased address so that the
-- table names no one.
create table public.recovery_code_wrong_tries (
  address_hash text primary key,
  window_started_at timestamptz not null default now(),
  tries integer not null default 1 check (tries >= 1)
);
create index recovery_code_wrong_tries_by_window on public.recovery_code_wrong_tries (window_started_at);
alter table public.recovery_code_wrong_tries enable row level security;
revoke all on public.recovery_code_wrong_tries from anon, authenticated;

-- The account's current key epoch; 0 for an account that has no key check yet.
create function public.account_key_epoch(p_user uuid) returns bigint
language sql stable security definer
set search_path = public, pg_temp
as $$
  select coalesce((select epoch from public.vault_key_checks where user_id = p_user), 0);
$$;
revoke all on function public.account_key_epoch(uuid) from public, anon, authenticated;

drop function public.store_recovery_codes(jsonb);

-- Replaces the caller's live codes with p_codes, an array of {"code_hash", "sealed"} made under key
-- epoch p_key_epoch; the earlier ones are retired. An empty array retires them all (codes
-- cleared, password changed) and takes any epoch. Codes for another epoch than the account's
-- current one are refused with the message 'stale key epoch' (SQLSTATE P0001) and change nothing.
create function public.store_recovery_codes(p_codes jsonb, p_key_epoch bigint) returns void
language plpgsql security definer
set search_path = public, pg_temp
as $$
declare
  v_user uuid := auth.uid();
  v_epoch bigint;
begin
  perform public.require_account_assurance();
  if v_user is null then
    raise exception 'not signed in' using errcode = 'insufficient_privilege';
  end if;
  if jsonb_typeof(p_codes) is distinct from 'array' then
    raise exception 'p_codes must be an array' using errcode = 'invalid_parameter_value';
  end if;
  -- The key row is locked, so a change of the master password waits until these codes are in
  -- (and then retires them) or has already moved the epoch (and these are refused).
  perform 1 from public.vault_key_checks where user_id = v_user for share;
  v_epoch := public.account_key_epoch(v_user);
  if jsonb_array_length(p_codes) > 0 and p_key_epoch is distinct from v_epoch then
    raise exception 'stale key epoch' using errcode = 'P0001',
      detail = format('the codes wrap epoch %s, the account is at epoch %s', p_key_epoch, v_epoch);
  end if;
  update public.recovery_codes set retired_at = now()
   where user_id = v_user and retired_at is null;
  insert into public.recovery_codes (user_id, code_hash, sealed, key_epoch)
  select v_user, c ->> 'code_hash', c -> 'sealed', v_epoch
    from jsonb_array_elements(p_codes) c
  on conflict (user_id, code_hash) do update
    set sealed = excluded.sealed, key_epoch = excluded.key_epoch, created_at = now(), spent_at = null,
        retired_at = null;
end
$$;

drop function public.spend_recovery_code(text, text);

-- Spends the code of the account p_email whose hash is p_code_hash. Answers {"status": "ok",
-- "sealed": record} to the one use that spent it; {"status": "spent"} or "retired" (replaced by
-- newer codes, or made under an older key than the account's) to whoever holds that code; to
-- anything else "wrong", or "too_many" past 10 wrong tries within the hour for that address,
-- whether or not the address has an account or codes. Callable without a session: the person
-- has lost the password.
create function public.spend_recovery_code(p_email text, p_code_hash text) returns jsonb
language plpgsql volatile security definer
set search_path = public, pg_temp
as $$
declare
  v_address text := lower(btrim(coalesce(p_email, '')));
  v_user uuid;
  v_epoch bigint;
  v_sealed jsonb;
  v_tries integer;
begin
  select id into v_user from auth.users where lower(email) = v_address limit 1;
  if v_user is not null then
    v_epoch := public.account_key_epoch(v_user);
    -- A right code first: no number of wrong tries before it refuses it.
    update public.recovery_codes set spent_at = now()
     where user_id = v_user and code_hash = p_code_hash and spent_at is null and retired_at is null
       and (key_epoch is null or key_epoch >= v_epoch)
    returning sealed into v_sealed;
    if v_sealed is not null then
      return jsonb_build_object('status', 'ok', 'sealed', v_sealed);
    end if;
    if exists (select 1 from public.recovery_codes
                where user_id = v_user and code_hash = p_code_hash and spent_at is not null) then
      return jsonb_build_object('status', 'spent');
    end if;
    if exists (select 1 from public.recovery_codes where user_id = v_user and code_hash = p_code_hash) then
      return jsonb_build_object('status', 'retired');
    end if;
  end if;
  -- Anyone may name any address, so every wrong try also takes away a few counts whose hour is
  -- over: the table holds about one hour of addresses, however many are made up.
  delete from public.recovery_code_wrong_tries
   where address_hash in (select address_hash from public.recovery_code_wrong_tries
                           where window_started_at < now() - interval '1 hour'
                           order by window_started_at limit 4
                           for update skip locked);
  -- One statement, holding the address's row lock: concurrent wrong tries are counted one by one.
  insert into public.recovery_code_wrong_tries as w (address_hash)
    values (encode(sha256(convert_to(v_address, 'UTF8')), 'hex'))
  on conflict (address_hash) do update
    set tries = case when w.window_started_at > now() - interval '1 hour' then w.tries + 1 else 1 end,
        window_started_at = case when w.window_started_at > now() - interval '1 hour' then w.window_started_at
                                 else now() end
  returning tries into v_tries;
  if v_tries > 10 then
    return jsonb_build_object('status', 'too_many');
  end if;
  return jsonb_build_object('status', 'wrong');
end
$$;

-- How many of the caller's live codes are still unspent (the security tab's count).
create or replace function public.unspent_recovery_codes() returns integer
language sql stable security definer
set search_path = public, pg_temp
as $$
  select count(*)::integer from public.recovery_codes
   where user_id = auth.uid() and spent_at is null and retired_at is null
     and (key_epoch is null or key_epoch >= public.account_key_epoch(auth.uid()))
     and public.session_meets_account_assurance();
$$;

revoke all on function public.store_recovery_codes(jsonb, bigint) from public, anon, authenticated;
revoke all on function public.spend_recovery_code(text, text) from public, anon, authenticated;
grant execute on function public.store_recovery_codes(jsonb, bigint) to authenticated, service_role;
grant execute on function public.spend_recovery_code(text, text) to anon, authenticated, service_role;

create trigger recovery_codes_bump_account_revision
  after insert or update or delete on public.recovery_codes
  for each row execute function public.bump_account_revision();
