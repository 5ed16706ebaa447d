#!/usr/bin/env python3
"""Writes a C++ source and header that hold one file's bytes, optionally zlib-compressed.

The bytes are pulled in with the assembler's .incbin, so large files cost no compile time.
"""
import sys, zlib, pathlib

src, symbol, out_dir, compress = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3]), sys.argv[4] == "1"
data = pathlib.Path(src).read_bytes()
if compress:
    data = zlib.compress(data, 9)
out_dir.mkdir(parents=True, exist_ok=True)
blob = out_dir / f"{symbol}.bin"
if not blob.exists() or blob.read_bytes() != data:
    blob.write_bytes(data)
(out_dir / f"{symbol}.hpp").write_text(
    "#pragma once\n#include <span>\n\n"
    f"extern const std::span<const unsigned char> {symbol};\n")
(out_dir / f"{symbol}.cpp").write_text(
    f'#include "embedded/{symbol}.hpp"\n\n'
    "__asm__(\".section .rodata\\n\"\n"
    f"        \".global {symbol}_start\\n\"\n"
    f"        \"{symbol}_start:\\n\"\n"
    f"        \".incbin \\\"{blob.resolve()}\\\"\\n\"\n"
    f"        \".global {symbol}_end\\n\"\n"
    f"        \"{symbol}_end:\\n\"\n"
    "        \".byte 0\\n\"\n"
    "        \".previous\\n\");\n\n"
    f'extern "C" const unsigned char {symbol}_start[];\n'
    f'extern "C" const unsigned char {symbol}_end[];\n'
    f"const std::span<const unsigned char> {symbol}({symbol}_start, {symbol}_end);\n")
