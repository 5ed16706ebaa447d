-- The tables the program reads and writes. Ids and creation times are chosen here (column
-- defaults); the account columns reference the account service's auth.users.

create table public.user_profiles (
  id uuid primary key references auth.users (id) on delete cascade,
  enc_salt text,
  display_name text,
  avatar_url text,
  -- The cloud copy of the recovery records: the JSON text of the list, or null once cleared.
  recovery_codes_json text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table public.vault_entries (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  title_enc text not null,
  username_enc text not null,
  password_enc text not null,
  url_enc text not null,
  notes_enc text not null,
  custom_fields_enc text,
  tags_enc text,
  totp_secret_enc text,
  entry_type text default 'password',
  category text,
  -- Text, not a timestamp: devices compare it with their own copy to the nanosecond, and a
  -- timestamp column would round it to microseconds and make every device think the other newer.
  client_updated_at text,
  is_deleted boolean not null default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index vault_entries_user_id_idx on public.vault_entries (user_id);

create table public.password_sends (
  id uuid primary key default gen_random_uuid(),
  creator_id uuid not null references auth.users (id) on delete cascade,
  name text,
  data_enc text not null,
  expires_at timestamptz,
  max_views integer check (max_views is null or max_views >= 1),
  view_count integer not null default 0,
  created_at timestamptz not null default now()
);
create index password_sends_creator_created_idx on public.password_sends (creator_id, created_at desc);

-- Written by the linking service when a Discord linking completes; one link per account.
create table public.discord_links (
  user_id uuid primary key references auth.users (id) on delete cascade,
  discord_user_id text not null,
  discord_username text,
  created_at timestamptz not null default now()
);

create table public.team_categories (
  id uuid primary key default gen_random_uuid(),
  owner_id uuid not null references auth.users (id) on delete cascade,
  name text not null,
  -- The category key as the creating device made it (Base64 of 32 bytes); the backend never
  -- reads it.
  enc_key text not null,
  created_at timestamptz not null default now()
);
create index team_categories_owner_idx on public.team_categories (owner_id);

create table public.team_members (
  id uuid primary key default gen_random_uuid(),
  team_category_id uuid not null references public.team_categories (id) on delete cascade,
  member_id uuid not null references auth.users (id) on delete cascade,
  role text not null default 'member' check (role in ('owner', 'admin', 'member')),
  joined_at timestamptz not null default now(),
  unique (team_category_id, member_id)
);
create index team_members_member_idx on public.team_members (member_id);
-- One owner per category.
create unique index team_members_one_owner_idx on public.team_members (team_category_id) where role = 'owner';

create table public.team_entries (
  id uuid primary key default gen_random_uuid(),
  team_category_id uuid not null references public.team_categories (id) on delete cascade,
  -- Who added the entry; kept when that account goes, so no reference.
  created_by uuid not null,
  title text,
  data_enc text not null,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index team_entries_category_created_idx on public.team_entries (team_category_id, created_at);

create table public.team_invitations (
  id uuid primary key default gen_random_uuid(),
  team_category_id uuid not null references public.team_categories (id) on delete cascade,
  invitee_email text not null,
  token text not null,
  status text not null default 'pending',
  invited_by uuid default auth.uid(),
  created_at timestamptz not null default now(),
  unique (team_category_id, invitee_email)
);
create unique index team_invitations_token_idx on public.team_invitations (token);

create table public.team_audit_log (
  id uuid primary key default gen_random_uuid(),
  team_category_id uuid not null references public.team_categories (id) on delete cascade,
  actor_id uuid,
  actor_label text,
  action text not null,
  target_label text,
  details jsonb default '{}'::jsonb,
  created_at timestamptz not null default now()
);
create index team_audit_log_category_created_idx on public.team_audit_log (team_category_id, created_at desc);
