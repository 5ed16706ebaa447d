#!/usr/bin/env python3
"""Packs the front end's build output into one asset archive for the executables.

Usage: pack_assets.py DIST_DIR OUT_FILE

Archive layout (little endian): "TVA1", u32 count, then per file: u16 path length, the path
("/index.html", UTF-8), u32 size when served, u32 stored size, the stored bytes (one zlib
stream). A missing DIST_DIR gives an archive with no files, so the build works without the
front end and the program serves a plain placeholder page.
"""
import pathlib
import struct
import sys
import zlib


def pack(dist: pathlib.Path) -> bytes:
    files = sorted(p for p in dist.rglob("*") if p.is_file()) if dist.is_dir() else []
    out = bytearray(b"TVA1" + struct.pack("<I", len(files)))
    for f in files:
        path = ("/" + f.relative_to(dist).as_posix()).encode("utf-8")
        raw = f.read_bytes()
        stored = zlib.compress(raw, 9)
        out += struct.pack("<H", len(path)) + path + struct.pack("<II", len(raw), len(stored)) + stored
    return bytes(out)


def main() -> None:
    dist, target = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    data = pack(dist)
    target.parent.mkdir(parents=True, exist_ok=True)
    # Rewrite only on change, so an unchanged front end rebuilds nothing downstream.
    if not target.exists() or target.read_bytes() != data:
        target.write_bytes(data)


if __name__ == "__main__":
    main()
