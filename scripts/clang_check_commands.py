"""Turns a compile_commands.json into NUL-separated clang syntax-only commands.

Flags only GCC knows are dropped; ccache in front of the compiler is dropped;
the object output is replaced by -fsyntax-only.
"""

import json
import shlex
import sys

# These come from the GCC branch of the build rules, or from flags the build
# checks GCC for (the TLS dialect only changes code generation); a clang build
# has none.
GCC_ONLY_PREFIXES = (
    "-Wno-error=stringop-",
    "-Wno-error=restrict",
    "-Wno-error=array-bounds",
    "-mtls-dialect=",
)


def main() -> int:
    db_path, clang, root = sys.argv[1:4]
    with open(db_path, encoding="utf-8") as f:
        entries = json.load(f)
    out = sys.stdout.buffer
    for e in entries:
        args = e.get("arguments") or shlex.split(e["command"])
        # The compiler may sit behind a launcher (ccache).
        while args and not args[0].endswith(("g++", "c++", "gcc", "cc", "clang++", "clang")):
            args = args[1:]
        if not args:
            continue
        is_c = args[0].endswith(("gcc", "cc", "clang")) and not args[0].endswith(("g++", "c++"))
        compiler = clang[:-2] if is_c and clang.endswith("++") else clang
        kept = [compiler, "-fsyntax-only", "-Wno-unknown-warning-option"]
        skip = False
        for a in args[1:]:
            if skip:
                skip = False
                continue
            if a in ("-o", "-MF", "-MT", "-MQ"):
                skip = True
                continue
            if a in ("-c", "-MD", "-MMD") or a.startswith(GCC_ONLY_PREFIXES):
                continue
            kept.append(a)
        cmd = "cd " + shlex.quote(e["directory"]) + " && " + shlex.join(kept)
        out.write(cmd.encode() + b"\0")
    return 0


if __name__ == "__main__":
    sys.exit(main())
