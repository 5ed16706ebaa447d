# The passphrase word lists, built into the core so the generator needs no files at run time.
tolvarium_embed(TARGET tolvarium_core SYMBOL wordlist_english FILE ${CMAKE_SOURCE_DIR}/data/wordlists/english_eff.txt)
tolvarium_embed(TARGET tolvarium_core SYMBOL wordlist_spanish FILE ${CMAKE_SOURCE_DIR}/data/wordlists/spanish.txt)
