#!/usr/bin/env python3
"""The training run of a profile-feedback build: the instrumented decoders
decode the repository's own sample messages, as a user runs them, and record
which code those messages take.

    profile_training.py <repository> <folder of the built programs>

nasdecode gets the NAS catalogue's golden messages and the NAS corpus, one
run a mode as it is run on a capture's lines; asn1dec gets the ASN.1
fixtures in one batch. Each set is repeated: the counts only weigh one path
against another, and a few thousand messages weigh them steadily. A program
that crashes, or cannot be run, ends the training with an error; one that
reports a message it could not decode does not (the record is still good)."""

import os
import re
import subprocess
import sys
import tempfile

ROUNDS = 20

# {"05 14 11 22", 0, ... at a line's start: the octets and the mode.
GOLDEN = re.compile(r'^\{"([0-9A-Fa-f ]+)",\s*(\d+)\s*,', re.MULTILINE)


def nas_messages(root):
    """(mode, hex) pairs from the catalogue's goldens and the NAS corpus."""
    out = []
    tests = os.path.join(root, "nas", "catalogue", "tests")
    for name in sorted(os.listdir(tests)):
        if not name.endswith("_goldens.inc"):
            continue
        with open(os.path.join(tests, name), encoding="utf-8") as f:
            for hex_, mode in GOLDEN.findall(f.read()):
                out.append((int(mode), hex_))
                # The pseudo-length messages as they come off the channel.
                if int(mode) == 2:
                    out.append((111, hex_))
    with open(os.path.join(root, "bench", "nas_corpus.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.split("#", 1)[0].split(None, 3)
            if len(fields) == 4 and fields[1].isdigit():
                out.append((int(fields[1]), fields[3].strip()))
    return out


def asn1_lines(root):
    """'<set> <Type> <hex>' lines from the ASN.1 fixtures."""
    out = []
    with open(os.path.join(root, "asn1", "tests", "fixtures.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.split("#", 1)[0].split()
            if len(fields) == 4:
                out.append(f"{fields[0]} {fields[1]} {fields[3]}")
    return out


def run(argv, lines, scratch):
    """Runs argv over the lines (ROUNDS times over); False when it crashed."""
    path = os.path.join(scratch, "in.txt")
    with open(path, "w", encoding="utf-8") as f:
        for _ in range(ROUNDS):
            f.write("\n".join(lines) + "\n")
    with open(path, "rb") as stdin:
        result = subprocess.run(argv, stdin=stdin, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, check=False)
    if result.returncode < 0 or result.returncode > 1:
        print(f"profile training: {' '.join(argv)} ended with status {result.returncode}",
              file=sys.stderr)
        return False
    return True


def main():
    if len(sys.argv) != 3:
        print(__doc__.split("\n\n")[1].strip(), file=sys.stderr)
        return 2
    root, bin_dir = sys.argv[1], sys.argv[2]
    nasdecode = os.path.join(bin_dir, "nasdecode")
    asn1dec = os.path.join(bin_dir, "asn1dec")
    for program in (nasdecode, asn1dec):
        if not os.path.isfile(program) or not os.access(program, os.X_OK):
            print(f"profile training: no program {program}", file=sys.stderr)
            return 1
    by_mode = {}
    try:
        for mode, hex_ in nas_messages(root):
            by_mode.setdefault(mode, []).append(hex_)
        asn1 = asn1_lines(root)
    except OSError as e:
        print(f"profile training: cannot read the sample messages: {e}", file=sys.stderr)
        return 1
    # Sample files moved or reshaped would otherwise train nothing, and the
    # build would quietly lose its optimisation.
    if not by_mode or not asn1:
        print("profile training: no sample messages found under " + root, file=sys.stderr)
        return 1
    ok = True
    try:
        with tempfile.TemporaryDirectory(prefix="profile-training-") as scratch:
            for mode in sorted(by_mode):
                ok = run([nasdecode, "--mode", str(mode)], by_mode[mode], scratch) and ok
            ok = run([asn1dec, "-o", "--batch"], asn1, scratch) and ok
    except OSError as e:
        print(f"profile training: cannot run the training: {e}", file=sys.stderr)
        return 1
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
