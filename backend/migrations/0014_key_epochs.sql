-- Each account's vault key gets an epoch, and the key check row moves only forward, one epoch at
-- a time, through one function that compares before it swaps. Two devices changing the master
-- password at the same moment both name the epoch and check they started from; only the first
-- finds them still current, the second is told that the key moved, before it touches anything
-- else of the account.
--
-- With every new epoch the changing device leaves the previous vault key sealed (AES-256-GCM,
-- the field cipher's format) under the new key, in vault_key_chain. Whoever holds the new key can
-- open the previous one, and from it the one before: a device that was offline or stale during a
-- change, or a row another device wrote under an older key, is never lost. The chain gives
-- nothing to anyone without the newest key, and an old key opens nothing newer.
--
-- Publishing moves the account's revision stamp (0011), so an idle device's next gated pass sees
-- the change at once.

alter table public.vault_key_checks
  add column epoch bigint not null default 1 check (epoch >= 1);

create table public.vault_key_chain (
  user_id uuid not null references auth.users (id) on delete cascade,
  -- The epoch whose key seals the previous one; null when the previous key was not known to the
  -- device that moved the epoch (a password reset starts the account's key afresh).
  epoch bigint not null check (epoch >= 1),
  previous_key_sealed text check (length(previous_key_sealed) between 1 and 200),
  created_at timestamptz not null default now(),
  primary key (user_id, epoch)
);

alter table public.vault_key_chain enable row level security;

create policy vault_key_chain_read_own on public.vault_key_chain
  for select to authenticated using (user_id = auth.uid());

revoke all on public.vault_key_chain from anon;
revoke insert, update, delete, truncate on public.vault_key_chain from authenticated;
grant select on public.vault_key_chain to authenticated;

-- Like the key check row (0012): a first-step session of an account with a verified second
-- factor does not reach it.
create policy vault_key_chain_second_factor on public.vault_key_chain
  as restrictive for all to authenticated
  using (public.session_meets_account_assurance()) with check (public.session_meets_account_assurance());

-- The owner still reads its row and may write the first one (a device that finds none adopts its
-- own key at epoch 1), but no client replaces or deletes it any more: only the function below
-- moves it, so a stale device can never put its key back over a newer one.
drop policy vault_key_checks_own on public.vault_key_checks;

create policy vault_key_checks_read_own on public.vault_key_checks
  for select to authenticated using (user_id = auth.uid());

create policy vault_key_checks_insert_first on public.vault_key_checks
  for insert to authenticated with check (user_id = auth.uid() and epoch = 1);

revoke update, delete, truncate on public.vault_key_checks from anon, authenticated;

-- Publishes the next epoch of the caller's key: `p_key_check` becomes the account's check and
-- `p_previous_key_sealed` the chain's link to the key it replaces, only when the account is
-- still at `p_expected_epoch` with `p_expected_check` (epoch 0 and no check: an account without a
-- row yet). Answers {"published": true, "epoch": n} or, when the account moved meanwhile,
-- {"published": false, "epoch": current, "key_check": current}, changing nothing.
create function public.publish_vault_key_check(p_expected_epoch bigint, p_expected_check text, p_key_check text,
                                               p_previous_key_sealed text default null)
returns jsonb
language plpgsql security definer
set search_path = public, pg_temp
as $$
declare
  v_user uuid := auth.uid();
  v_epoch bigint;
  v_check text;
begin
  if v_user is null then
    raise exception 'not signed in' using errcode = '42501';
  end if;
  perform public.require_account_assurance();
  if p_key_check is null or length(p_key_check) not between 1 and 200 then
    raise exception 'invalid key check' using errcode = '22023';
  end if;
  if p_previous_key_sealed is not null and length(p_previous_key_sealed) not between 1 and 200 then
    raise exception 'invalid sealed key' using errcode = '22023';
  end if;

  -- The row is locked for the comparison, so a second call waits and then compares with what
  -- the first one left.
  select epoch, key_check into v_epoch, v_check from public.vault_key_checks where user_id = v_user for update;
  if not found then
    if p_expected_epoch is distinct from 0 or p_expected_check is not null then
      return jsonb_build_object('published', false, 'epoch', 0, 'key_check', null);
    end if;
    insert into public.vault_key_checks (user_id, key_check, epoch) values (v_user, p_key_check, 1)
      on conflict (user_id) do nothing;
    if not found then
      select epoch, key_check into v_epoch, v_check from public.vault_key_checks where user_id = v_user;
      return jsonb_build_object('published', false, 'epoch', v_epoch, 'key_check', v_check);
    end if;
    v_epoch := 1;
  else
    if v_epoch is distinct from p_expected_epoch or v_check is distinct from p_expected_check then
      return jsonb_build_object('published', false, 'epoch', v_epoch, 'key_check', v_check);
    end if;
    v_epoch := v_epoch + 1;
    update public.vault_key_checks set key_check = p_key_check, epoch = v_epoch, updated_at = now()
      where user_id = v_user;
  end if;
  insert into public.vault_key_chain (user_id, epoch, previous_key_sealed)
    values (v_user, v_epoch, p_previous_key_sealed)
    on conflict (user_id, epoch) do update set previous_key_sealed = excluded.previous_key_sealed,
                                               created_at = now();
  return jsonb_build_object('published', true, 'epoch', v_epoch);
end
$$;
revoke all on function public.publish_vault_key_check(bigint, text, text, text) from public, anon, authenticated;
grant execute on function public.publish_vault_key_check(bigint, text, text, text) to authenticated;

create trigger vault_key_checks_bump_account_revision
  after insert or update or delete on public.vault_key_checks
  for each row execute function public.bump_account_revision();
