#!/usr/bin/env python3
"""Builds data/wordlists/spanish.txt, the Spanish passphrase list, from Debian's `wspanish`.

The list has 7776 distinct entries (a five-dice list), one per line ended by CR LF, sorted by
their UTF-8 bytes. It holds a fixed set of names and acronyms, the two entries with a blank and an
underscore, the four words that close the list, and words of 3 to 8 letters drawn from the
dictionary. The draw is a stable hash order, so running the script again gives the same file.

Usage: scripts/make_spanish_wordlist.py [/usr/share/dict/spanish] [data/wordlists/spanish.txt]
"""
import hashlib
import pathlib
import re
import sys

TOTAL = 7776
ACCENTED_TOTAL = 1427
ACCENTED = set("áéíóúüñ")

# The only entries that begin with a capital. The first five open the list.
NAMES_AND_ACRONYMS = [
    "ADN", "Beatles", "Berlín", "Brasil", "CD",
    "Chile", "China", "Cuba", "DVD", "Dios", "Egipto", "España", "Europa", "Francia",
    "Grecia", "Holanda", "Italia", "Japón", "Londres", "Madrid", "México", "ONU", "París",
    "Perú", "Roma", "Rusia", "Suiza", "Venezuela",
]
SPECIAL = ["tal vez", "al_menos"]
# These close the list: no dictionary word may sort after the first of them.
LAST = ["último", "únicamente", "único", "útil"]

WORD = re.compile(r"[a-záéíóúüñ]{3,8}")


def key(word: str) -> bytes:
    return word.encode("utf-8")


def stable_order(word: str) -> bytes:
    return hashlib.sha256(key(word)).digest()


def main() -> None:
    source = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "/usr/share/dict/spanish")
    target = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else "data/wordlists/spanish.txt")

    fixed = NAMES_AND_ACRONYMS + SPECIAL + LAST
    fixed_set = set(fixed)
    dictionary = {line.strip() for line in source.read_text(encoding="utf-8").splitlines()}
    candidates = sorted(
        (w for w in dictionary
         if WORD.fullmatch(w) and w not in fixed_set and key(w) < key(LAST[0])),
        key=stable_order)

    accented_needed = ACCENTED_TOTAL - sum(1 for w in fixed if set(w) & ACCENTED)
    plain_needed = TOTAL - len(fixed) - accented_needed
    accented = [w for w in candidates if set(w) & ACCENTED][:accented_needed]
    plain = [w for w in candidates if not set(w) & ACCENTED][:plain_needed]
    if len(accented) != accented_needed or len(plain) != plain_needed:
        sys.exit("the dictionary has too few words of the wanted form")

    entries = sorted(fixed + accented + plain, key=key)
    assert len(entries) == len(set(entries)) == TOTAL
    assert entries[:5] == NAMES_AND_ACRONYMS[:5] and entries[-4:] == LAST
    target.write_bytes("".join(w + "\r\n" for w in entries).encode("utf-8"))


if __name__ == "__main__":
    main()
