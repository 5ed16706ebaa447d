-- The account service's second factors, as the hosted service keeps them next to its accounts:
-- one row per factor, "verified" once its enrolment was completed with a code. Only the account
-- id and the status are read here. Apply after 0000_platform.sql, and only on a plain
-- PostgreSQL (never on the hosted project).

create table if not exists auth.mfa_factors (
  id uuid primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  status text not null default 'unverified'
);
