#!/usr/bin/env python3
"""Turns data/message_sets.tab into the C++ tables of the message sets."""

import sys

FAMILIES = {
    "l3-nsd": "kLayer3Nsd",
    "l3": "kLayer3",
    "plen": "kPseudoLength",
    "xtid": "kXtid",
    "rp": "kRp",
    "shortpd": "kShortPd",
    "tpdu": "kTpdu",
    "none": "kNone",
}


def fail(path, line_no, text):
    sys.exit(f"{path}:{line_no}: {text}")


def read_sets(path):
    sets = []
    with open(path, encoding="utf-8") as f:
        for line_no, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            parts = line.split()
            if parts[0] == "set":
                if len(parts) != 3 or parts[2] not in FAMILIES:
                    fail(path, line_no, "expected: set <Name> <family>")
                sets.append({"name": parts[1], "family": parts[2], "messages": []})
                continue
            if not sets or len(parts) != 3:
                fail(path, line_no, "expected: <kind> <key> <MESSAGE>")
            cur = sets[-1]
            kind = int(parts[0])
            if kind != len(cur["messages"]) + 1:
                fail(path, line_no, f"kind {kind} out of order")
            if parts[1] == "-":
                if cur["family"] != "none":
                    fail(path, line_no, "a decoded set needs a key")
                key = -1
            else:
                key = int(parts[1], 0)
                if any(m[1] == key for m in cur["messages"]):
                    fail(path, line_no, f"key {parts[1]} twice in {cur['name']}")
            cur["messages"].append((kind, key, parts[2]))
    return sets


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: message_sets.py <message_sets.tab> <out.cpp>")
    sets = read_sets(sys.argv[1])
    out = [
        "// Generated from message_sets.tab; do not edit.",
        '#include "nas/message_set.h"',
        "",
        "namespace nas {",
        "namespace {",
    ]
    for s in sets:
        if not s["messages"]:
            continue
        out.append(f"constexpr MessageSetMessage k{s['name']}[] = {{")
        for kind, key, name in s["messages"]:
            key_text = "-1" if key < 0 else f"0x{key:X}"
            out.append(f'    {{{kind}, {key_text}, "{name}"}},')
        out.append("};")
    out.append("}  // namespace")
    out.append("")
    out.append(f"extern const MessageSetInfo kMessageSets[{len(sets)}];")
    out.append(f"const MessageSetInfo kMessageSets[{len(sets)}] = {{")
    for s in sets:
        msgs = f"k{s['name']}" if s["messages"] else "nullptr"
        out.append(
            f'    {{"{s["name"]}", "Message_set_{s["name"]}", '
            f'MessageSetFamily::{FAMILIES[s["family"]]}, {msgs}, {len(s["messages"])}}},'
        )
    out.append("};")
    out.append("")
    # The kind of every key below 0x1000 (a protocol discriminator and a type
    # octet) as constant data: per set and discriminator the row of its type
    # octets, -1 for none. The first message listed of a key wins, as in a
    # scan of the set.
    rows, row_of = [], []
    for s in sets:
        pages = [-1] * 16
        for kind, key, _ in s["messages"]:
            if not 0 <= key < 0x1000:
                continue
            if pages[key >> 8] < 0:
                pages[key >> 8] = len(rows)
                rows.append([0] * 256)
            row = rows[pages[key >> 8]]
            if row[key & 0xFF] == 0:
                row[key & 0xFF] = kind
        row_of.append(pages)
    if any(m[0] > 0xFFFF for s in sets for m in s["messages"]):
        sys.exit("message_sets.py: a kind above 0xFFFF")
    if len(rows) > 0x7FFF:
        sys.exit("message_sets.py: too many kind rows")
    rows = rows or [[0] * 256]
    out.append(f"extern const int16_t kKindRowOf[{len(sets)}][16];")
    out.append(f"const int16_t kKindRowOf[{len(sets)}][16] = {{")
    for pages in row_of:
        out.append("    {" + ", ".join(str(p) for p in pages) + "},")
    out.append("};")
    out.append(f"extern const uint16_t kKindRows[{len(rows)}][256];")
    out.append(f"const uint16_t kKindRows[{len(rows)}][256] = {{")
    for row in rows:
        out.append("    {" + ", ".join(str(k) for k in row) + "},")
    out.append("};")
    out.append("")
    out.append("}  // namespace nas")
    text = "\n".join(out) + "\n"
    try:
        with open(sys.argv[2], encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
