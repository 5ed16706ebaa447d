-- Every device refuses a listing in which one of these columns is null, so a single such row
-- (written by an older client, or by hand) stopped synchronisation for the whole account. Rows
-- that exist keep their content: a null becomes the value a device reads for an absent member.
update public.vault_entries set custom_fields_enc = '' where custom_fields_enc is null;
update public.vault_entries set tags_enc = '' where tags_enc is null;
update public.vault_entries set totp_secret_enc = '' where totp_secret_enc is null;
update public.vault_entries set entry_type = 'password' where entry_type is null;
update public.vault_entries set category = 'General' where category is null;

alter table public.vault_entries
  alter column custom_fields_enc set default '',
  alter column custom_fields_enc set not null,
  alter column tags_enc set default '',
  alter column tags_enc set not null,
  alter column totp_secret_enc set default '',
  alter column totp_secret_enc set not null,
  alter column entry_type set default 'password',
  alter column entry_type set not null,
  alter column category set default 'General',
  alter column category set not null;
