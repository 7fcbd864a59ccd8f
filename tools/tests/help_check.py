"""Every command-line tool answers --help with its usage on standard output
and success."""

import subprocess
import sys


def main() -> int:
    failed = []
    for tool in sys.argv[1:]:
        r = subprocess.run([tool, "--help"], capture_output=True, text=True, timeout=60,
                           stdin=subprocess.DEVNULL)
        if r.returncode != 0 or not r.stdout.startswith("usage: ") or r.stderr:
            failed.append(f"{tool} --help: exit {r.returncode}, "
                          f"out {r.stdout[:60]!r}, err {r.stderr[:60]!r}")
    for f in failed:
        print(f)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
