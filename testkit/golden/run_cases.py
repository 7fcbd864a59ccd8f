"""Golden cases of a command-line tool: runs each case and compares what the
tool printed and its exit status with what the case expects, showing a diff
on a mismatch.

    run_cases.py TOOL CASE_FOLDER [--env=NAME=VALUE]... [--update]

--update writes what the tool did into each case (status, stdout, stderr),
for a new case or a deliberate change; read the result before committing.

A case is a file NAME.case in the folder:

    # what the case shows (comment lines at the top)
    args: --batch lte-rrc BCCH-BCH-Message
    status: 1
    stdin: closed | folder | zero          (instead of a stdin section)
    stdout: full | closed | broken-pipe    (instead of a stdout section)
    --- stdin
    lines handed to the tool
    --- stdout
    what it must print
    --- stderr
    what it must say

`args` is split as a shell would split it (no expansion); {case} stands for
the case folder, {tmp} for a fresh folder removed after the case; both are
written so in what the tool prints too. A section
holds its lines up to the next section; "--- stdin escaped" reads Python
string escapes (\\x00, \\t) in its text, and a section name followed by
"without final newline" drops the last line end. A missing stdout or stderr
section expects nothing on it; standard input is empty unless given.
"broken-pipe" runs the tool with SIGPIPE ignored and standard output a pipe
that nobody reads.
"""

import difflib
import os
import shlex
import signal
import subprocess
import sys
import tempfile

TIMEOUT = 60


class CaseError(Exception):
    pass


def parse(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    case = {"args": [], "status": None, "sections": {}, "stdin": None, "stdout": None}
    section = None
    for number, line in enumerate(lines, 1):
        if line.startswith("--- "):
            words = line[4:].split(None, 1)
            name = words[0]
            flags = words[1] if len(words) > 1 else ""
            if name not in ("stdin", "stdout", "stderr"):
                raise CaseError(f"{path}:{number}: unknown section {name}")
            if flags not in ("", "escaped", "without final newline",
                             "escaped without final newline"):
                raise CaseError(f"{path}:{number}: unknown section flags {flags!r}")
            section = [name, flags, []]
            case["sections"][name] = section
            continue
        if section is not None:
            section[2].append(line)
            continue
        if not line.strip() or line.startswith("#"):
            continue
        key, _, value = line.partition(":")
        value = value.strip()
        if key == "args":
            case["args"] = shlex.split(value)
        elif key == "status":
            case["status"] = int(value)
        elif key == "stdin" and value in ("closed", "folder", "zero"):
            case["stdin"] = value
        elif key == "stdout" and value in ("full", "closed", "broken-pipe"):
            case["stdout"] = value
        else:
            raise CaseError(f"{path}:{number}: unknown line {line!r}")
    if case["status"] is None:
        raise CaseError(f"{path}: no status line")
    texts = {}
    for name, (_, flags, body) in case["sections"].items():
        # The file's own last line end is not part of the last section.
        if body and body[-1] == "" and name == list(case["sections"])[-1]:
            body = body[:-1]
        text = "".join(b + "\n" for b in body)
        if "without final newline" in flags and text.endswith("\n"):
            text = text[:-1]
        data = text.encode("utf-8")
        if "escaped" in flags:
            data = text.encode("latin-1", "backslashreplace").decode("unicode_escape").encode(
                "latin-1")
        texts[name] = data
    case["texts"] = texts
    return case


def run(tool, case, folder, env):
    with tempfile.TemporaryDirectory(prefix="golden") as tmp:
        args = [a.replace("{case}", folder).replace("{tmp}", tmp) for a in case["args"]]
        stdin_data = case["texts"].get("stdin", b"")
        stdin = subprocess.PIPE
        to_close = []
        if case["stdin"] == "folder":
            stdin = os.open("/", os.O_RDONLY)
            to_close.append(stdin)
        elif case["stdin"] == "zero":
            stdin = os.open("/dev/zero", os.O_RDONLY)
            to_close.append(stdin)
        stdout = subprocess.PIPE
        ignore_pipe = False
        if case["stdout"] == "full":
            stdout = os.open("/dev/full", os.O_WRONLY)
            to_close.append(stdout)
        elif case["stdout"] == "broken-pipe":
            r, w = os.pipe()
            os.close(r)
            stdout = w
            to_close.append(w)
            ignore_pipe = True

        def child():
            if ignore_pipe:
                signal.signal(signal.SIGPIPE, signal.SIG_IGN)
            if case["stdin"] == "closed":
                os.close(0)
            if case["stdout"] == "closed":
                os.close(1)

        try:
            p = subprocess.Popen([tool] + args, stdin=stdin, stdout=stdout,
                                 stderr=subprocess.PIPE, env=env, preexec_fn=child)
        finally:
            for fd in to_close:
                os.close(fd)
        try:
            out, err = p.communicate(stdin_data if stdin == subprocess.PIPE else None,
                                     timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            p.kill()
            p.communicate()
            return None, b"", b"(no end within %d s)" % TIMEOUT
        except BrokenPipeError:
            out, err = p.stdout.read() if p.stdout else b"", p.stderr.read()
            p.wait()
        def plain(data):
            return data.replace(tmp.encode(), b"{tmp}").replace(folder.encode(), b"{case}")

        return p.returncode, plain(out or b""), plain(err)


def section(name, data):
    text = data.decode("utf-8", "backslashreplace")
    flags = ""
    if text and not text.endswith("\n"):
        text += "\n"
        flags = " without final newline"
    return f"--- {name}{flags}\n{text}"


def update(path, case, status, out, err):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    head = []
    for line in text.split("\n"):
        if line.startswith("--- "):
            break
        if not line.startswith("status:"):
            head.append(line)
    while head and not head[-1].strip():
        head.pop()
    head.append(f"status: {status}")
    parts = ["\n".join(head) + "\n"]
    if "stdin" in case["sections"]:
        start = text.index("--- stdin")
        end = min([text.index(f"--- {n}", start + 1) for n in ("stdout", "stderr")
                   if f"--- {n}" in text[start + 1:]] or [len(text)])
        parts.append(text[start:end])
    if out and not case["stdout"]:
        parts.append(section("stdout", out))
    if err:
        parts.append(section("stderr", err))
    with open(path, "w", encoding="utf-8") as f:
        f.write("".join(parts))


def show(name, expected, got):
    e = expected.decode("utf-8", "backslashreplace").splitlines(keepends=True)
    g = got.decode("utf-8", "backslashreplace").splitlines(keepends=True)
    return "".join(difflib.unified_diff(e, g, f"expected {name}", f"got {name}"))


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    tool, folder = sys.argv[1], os.path.abspath(sys.argv[2])
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
    updating = "--update" in sys.argv[3:]
    for extra in sys.argv[3:]:
        if extra.startswith("--env="):
            k, _, v = extra[6:].partition("=")
            env[k] = v
    names = sorted(n for n in os.listdir(folder) if n.endswith(".case"))
    if not names:
        print(f"no cases in {folder}")
        return 1
    failed = 0
    for name in names:
        path = os.path.join(folder, name)
        try:
            case = parse(path)
        except (CaseError, ValueError, UnicodeDecodeError) as e:
            print(f"BAD CASE {e}")
            failed += 1
            continue
        status, out, err = run(tool, case, folder, env)
        if updating:
            update(path, case, status, out, err)
            continue
        report = []
        if status != case["status"]:
            report.append(f"exit status {status}, expected {case['status']}\n")
        for stream, got in (("stdout", out), ("stderr", err)):
            if stream == "stdout" and case["stdout"]:
                continue
            expected = case["texts"].get(stream, b"")
            if got != expected:
                report.append(show(stream, expected, got) or f"{stream} differs\n")
        if report:
            failed += 1
            print(f"FAIL {name}: {' '.join(shlex.quote(a) for a in case['args'])}")
            print("".join(report))
    print(f"{len(names) - failed} of {len(names)} cases as expected")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
