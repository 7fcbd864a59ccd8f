#!/usr/bin/env python3
"""Packs files into one multi-file fuzz input (the layout fuzz/common/files.h
reads): pack.py OUT FILE... puts the files in that order, the first being the
one the target opens. A FILE of the form hex:PATH:NAME takes the block headed
"# NAME" from a hex listing (blocks of hex digits under "# name ..." lines)."""
import struct
import sys


def hex_block(path, name):
    blocks, current = {}, None
    with open(path, encoding="ascii") as f:
        for line in f:
            line = line.strip()
            if line.startswith("#"):
                current = line[1:].split()[0].rstrip(":")
                blocks[current] = ""
            elif line and current is not None:
                blocks[current] += line
    if name not in blocks:
        sys.exit(f"{path}: no block named {name}")
    return bytes.fromhex(blocks[name])


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    out = bytearray()
    for spec in argv[2:]:
        if spec.startswith("hex:"):
            _, path, name = spec.split(":", 2)
            data = hex_block(path, name)
        else:
            name = spec.rsplit("/", 1)[-1]
            with open(spec, "rb") as f:
                data = f.read()
        raw = name.encode("ascii")
        out += bytes([len(raw)]) + raw + struct.pack("<I", len(data)) + data
    with open(argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv)
