"""Installs the build tree into a scratch folder (DESTDIR) and checks what it
holds: exactly the programs, libraries and data that ship; every library
each of them needs found inside the installed folder or on the system, never
in the build tree; every program answering --help when started through the
search path from bin/; an RRC decoder loading the NAS library under its
second name from its own folder; an ordinary user's options kept in the
user's own folders, where the console reads them too, and the true reason
said when that folder cannot be made; and, given the stand-in worker and
uploader, one report run end to end by an ordinary user through the
installed launcher and server in a working folder of the user's own.

usage: install_check.py CMAKE BUILD_DIR BINDIR PROGRAM_DIR DATAROOTDIR [WORKER UPLOADER]
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PREFIX = "/opt/tovan"

PROGRAMS = [
    "Server.exe", "TovanServerLauncher", "TovanStudio", "Velk-Report_Auto",
    "Velk-Report-Console", "cfgunpack", "nasdecode", "rrcdecode", "asn1dec", "rstool",
    "dmclient",
]
LIBRARIES = [
    "libbaselib.so", "libbaselib.so.22", "libbaselib.so.22.0.0",
    "libbaselib_ui.so", "libbaselib_ui.so.22", "libbaselib_ui.so.22.0.0",
    "librowset32.so", "librowset32.so.22", "librowset32.so.22.0.0",
    "libvelk.Common.MaintreeManager.so", "libcfgunpack.so", "libhoststub.so",
    "libLumivor_TS_Others.so", "libLumivor_TS_Others_970.so",
    "libSigvaneRA.so", "libsigvaneR6.so", "libSigvaneR8.so", "libSigvaneR9.so",
    "libSigvane36331_RA90.so", "libSigvane36331_RB50.so", "libSigvane36413_R860.so",
    "libSigvane38331_F90.so",
]

# A WCDMA downlink direct transfer whose NAS message the WCDMA library hands
# to the NAS library it loads beside itself as libLumivor_TS_Others_970.so.
UMTS_WITH_NAS = "1400040a4422"
NAS_TEXT = "CM_SERVICE_REJECT_DN"


def installed_entries(root):
    found = set()
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            if os.path.isdir(path) and not os.path.islink(path):
                continue
            found.add(os.path.relpath(path, root))
    return found


def is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


def check_user_options(scratch, program_folder):
    """An ordinary user runs the installed automatic runner, whose folder it
    cannot write: its options go to the user's configuration folder, new
    models to a folder of the user's, and a change the user makes there is
    kept by the next run. As nobody when this runs as root; otherwise the
    program folder is made read-only."""
    problems = []
    home = os.path.join(scratch, "home")
    os.mkdir(home)
    os.chmod(scratch, 0o755)
    os.chmod(home, 0o777)
    os.chmod(program_folder, 0o555)
    as_user = []
    if os.geteuid() == 0:
        setpriv = shutil.which("setpriv")
        if setpriv is None:
            print("install_check.py: setpriv is missing; the run as an ordinary user is "
                  "skipped")
            return problems
        as_user = [setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"]
    env = {"PATH": os.path.dirname(program_folder) + ":/usr/bin:/bin", "HOME": home,
           "ASAN_OPTIONS": "detect_leaks=0", "QT_QPA_PLATFORM": "offscreen"}
    program = os.path.join(program_folder, "Velk-Report_Auto")
    options = os.path.join(home, ".config", "tovan", "Settings", "velkMainOption.xml")
    mine = os.path.join(home, "my models")

    def run_as_user(path, args=(), extra=None, stdin_text=None):
        return subprocess.run(as_user + ["/usr/bin/env", "-i"] +
                              [f"{k}={v}" for k, v in dict(env, **(extra or {})).items()] +
                              [path, *args], cwd=home, capture_output=True, text=True,
                              timeout=60, input=stdin_text,
                              stdin=subprocess.DEVNULL if stdin_text is None else None)

    def run(what):
        r = run_as_user(program, ["--headless"])
        if "cannot be written" in r.stderr or r.returncode not in (0, 1, 2):
            problems.append(f"Velk-Report_Auto as a user, {what}: exit {r.returncode}, "
                            f"err {r.stderr[:300]!r}")
        try:
            with open(options, encoding="utf-8") as f:
                return f.read()
        except OSError as e:
            problems.append(f"Velk-Report_Auto as a user, {what}: no options kept: {e}")
            return ""

    first = run("first run")
    if f"<strModelFolder>{home}/Tovan/Model</strModelFolder>" not in first:
        problems.append(f"the first run's model folder is not the user's: {first[:400]!r}")
    if first:
        with open(options, "w", encoding="utf-8") as f:
            f.write(first.replace(f"{home}/Tovan/Model", mine))
        second = run("second run")
        if f"<strModelFolder>{mine}</strModelFolder>" not in second:
            problems.append(f"the user's model folder was not kept: {second[:400]!r}")
    # The console reads its batch files named without a folder where the
    # desktop keeps its options.
    with open(os.path.join(os.path.dirname(options), "mine.txt"), "w", encoding="utf-8") as f:
        f.write("help\n")
    r = run_as_user(os.path.join(program_folder, "Velk-Report-Console"),
                    stdin_text="batch mine.txt\nexit\n")
    if r.returncode != 0 or "Velk-Report Help" not in r.stdout:
        problems.append(f"Velk-Report-Console as a user does not read the user's options: exit "
                        f"{r.returncode}, out {r.stdout[-300:]!r}, err {r.stderr[:300]!r}")
    # A configuration folder the user cannot make is said with its true reason.
    locked = os.path.join(scratch, "locked")
    os.mkdir(locked)
    os.chmod(locked, 0o555)
    r = run_as_user(program, ["--headless"], {"XDG_CONFIG_HOME": os.path.join(locked, "conf")})
    if f"{locked}/conf: Permission denied" not in r.stderr:
        problems.append(f"Velk-Report_Auto with a configuration folder it cannot make does not "
                        f"say why: exit {r.returncode}, err {r.stderr[:400]!r}")
    if os.path.exists(os.path.join(program_folder, "Settings")):
        problems.append("the program folder got a Settings folder")
    return problems


def as_ordinary_user():
    """The command prefix that runs a program as nobody when this runs as root;
    None when setpriv is missing."""
    if os.geteuid() != 0:
        return []
    setpriv = shutil.which("setpriv")
    if setpriv is None:
        return None
    return [setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"]


def check_server_as_user(scratch, root, bindir, program_folder, worker, uploader):
    """An ordinary user runs the installed server, whose folder the user
    cannot write: started there it refuses and says what to do; started
    through the installed launcher from a folder of the user's own, it runs
    one report to its upload with the stand-in worker and uploader (which the
    operator would have put beside Server.exe)."""
    problems = []
    as_user = as_ordinary_user()
    if as_user is None:
        print("install_check.py: setpriv is missing; the server run as an ordinary user is "
              "skipped")
        return problems
    shutil.copy2(uploader, os.path.join(program_folder, "Logferry.exe"))
    shutil.copy2(worker, os.path.join(program_folder, "tovanwork.exe"))
    user = os.path.join(scratch, "server-user")
    work = os.path.join(user, "work")
    docs = os.path.join(user, "Documents")
    ftp = os.path.join(user, "ftp")
    for d in (work, os.path.join(docs, "Quenby", "Tovan", "Settings"), ftp):
        os.makedirs(d)
    os.symlink(os.path.join(program_folder, "tovanwork.exe"),
               os.path.join(work, "tovanwork.exe"))
    client_port = 20000 + (os.getpid() % 2000) * 10
    with open(os.path.join(docs, "Quenby", "Tovan", "Settings", "TovanServer.ini"), "w",
              encoding="utf-8") as f:
        f.write(f"[CONFIG]\nServerPort=0\nCientPort={client_port}\nDrive={work}\n")
    if os.geteuid() == 0:
        for folder, dirs, files in os.walk(user):
            for name in [folder] + [os.path.join(folder, n) for n in dirs + files]:
                os.lchown(name, 65534, 65534)
    os.chmod(scratch, 0o755)
    os.chmod(program_folder, 0o555)
    env = {"PATH": os.path.join(root, bindir) + ":/usr/bin:/bin", "HOME": user,
           "TOVAN_DOCUMENTS_DIR": docs, "TOVAN_RUNTIME_DIR": os.path.join(user, "run"),
           "LOGFERRY_FTP_ROOT": ftp, "TOVANWORK_MODEL_DIR": "Model/R7",
           "TOVAN_TIME_SCALE": "0.5", "ASAN_OPTIONS": "detect_leaks=0"}
    env_args = ["/usr/bin/env", "-i"] + [f"{k}={v}" for k, v in env.items()]

    r = subprocess.run(as_user + env_args + ["Server.exe", "--headless"], cwd=program_folder,
                       capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)
    if r.returncode != 1 or "start it (or TovanServerLauncher) in a folder of your own" \
            not in r.stderr:
        problems.append(f"Server.exe as a user in {program_folder}: exit {r.returncode}, "
                        f"err {r.stderr[:400]!r}")

    out_path = os.path.join(scratch, "launcher.out")
    err_path = os.path.join(scratch, "launcher.err")
    with open(out_path, "w") as out, open(err_path, "w") as err:
        launcher = subprocess.Popen(as_user + env_args + ["TovanServerLauncher"], cwd=work,
                                    stdout=out, stderr=err, stdin=subprocess.DEVNULL)
    try:
        port = 0
        deadline = time.monotonic() + 60
        while port == 0 and launcher.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
            with open(out_path, encoding="utf-8", errors="replace") as f:
                for line in f:
                    if line.startswith("Listening on port "):
                        port = int(line.split()[-1])
        if port == 0:
            with open(err_path, encoding="utf-8", errors="replace") as f:
                problems.append(f"the launcher's server did not listen: {f.read()[:600]!r}")
            return problems
        r = subprocess.run(
            as_user + env_args + [
                "dmclient", "--port", str(port), "auto-start 7",
                "ftp 1 7 1 1 127.0.0.1 21 user secret-pw reports 1",
                "start 1 7 1 D:\\logs\\r7.drm 1 26 12 14", "msg 1 7 1 7 1 0 first",
                "end 1 7 1", "auto-stop 7 1", "replies 5 60"],
            cwd=user, capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL)
        if not any(line.startswith("reply command=0x18 ") for line in r.stdout.splitlines()):
            problems.append(f"no final reply: {r.stdout[-600:]!r} {r.stderr[-300:]!r}")
        if " status=10 text=" not in r.stdout:
            problems.append(f"the report was not uploaded: {r.stdout[-600:]!r}")
        zips = [n for _, _, files in os.walk(ftp) for n in files if n.endswith(".zip")]
        if len(zips) != 1:
            problems.append(f"uploaded zips: {zips}")
    finally:
        if launcher.poll() is None:
            launcher.send_signal(signal.SIGTERM)
        try:
            launcher.wait(timeout=60)
        except subprocess.TimeoutExpired:
            launcher.kill()
            launcher.wait()
    if launcher.returncode != -signal.SIGTERM:
        with open(err_path, encoding="utf-8", errors="replace") as f:
            problems.append(f"the launcher ended with {launcher.returncode}: {f.read()[:600]!r}")
    if os.path.exists(os.path.join(work, "Model", "R7")):
        problems.append("the report's model folder was not removed")
    for name in ("Settings", "TEMP"):
        if not os.path.isdir(os.path.join(work, name)):
            problems.append(f"the working folder got no {name}")
        if os.path.exists(os.path.join(program_folder, name)):
            problems.append(f"the program folder got {name}")
    return problems


def main():
    cmake, build, bindir, progdir, dataroot = sys.argv[1:6]
    standins = sys.argv[6:8]
    build = os.path.realpath(build)
    problems = []
    scratch = tempfile.mkdtemp(prefix="tovan-install-")
    try:
        env = dict(os.environ, DESTDIR=scratch)
        r = subprocess.run([cmake, "--install", build, "--prefix", PREFIX], env=env,
                           capture_output=True, text=True, timeout=240)
        if r.returncode != 0:
            print(r.stdout[-2000:], r.stderr[-2000:])
            print("cmake --install failed")
            return 1
        root = scratch + PREFIX

        expected = {os.path.join(bindir, p) for p in PROGRAMS}
        expected |= {os.path.join(progdir, p) for p in PROGRAMS + LIBRARIES}
        expected.add(os.path.join(dataroot, "tovan", "samples", "ReportConfig.cfg"))
        expected.add(os.path.join(dataroot, "doc", "tovan", "README.md"))
        got = installed_entries(root)
        for e in sorted(expected - got):
            problems.append(f"missing: {e}")
        for e in sorted(got - expected):
            problems.append(f"installed but not shipped: {e}")

        # bin/ holds relative links into the program folder.
        for p in PROGRAMS:
            link = os.path.join(root, bindir, p)
            if not os.path.islink(link) or os.path.isabs(os.readlink(link)):
                problems.append(f"{bindir}/{p} is not a relative link")
            elif os.path.realpath(link) != os.path.realpath(os.path.join(root, progdir, p)):
                problems.append(f"{bindir}/{p} does not lead to {progdir}/{p}")

        # Every needed library resolves, and none from the build tree.
        folder = os.path.join(root, progdir)
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if os.path.islink(path) or not is_elf(path):
                continue
            r = subprocess.run(["ldd", path], capture_output=True, text=True, timeout=60)
            for line in r.stdout.splitlines():
                if "not found" in line:
                    problems.append(f"{name}: {line.strip()}")
                elif build in line:
                    problems.append(f"{name} loads from the build tree: {line.strip()}")
            r = subprocess.run(["readelf", "-d", path], capture_output=True, text=True,
                               timeout=60)
            if build in r.stdout:
                problems.append(f"{name} names the build tree in its dynamic section")

        # Started by name through the search path, from an unrelated folder.
        run_env = dict(os.environ, PATH=os.path.join(root, bindir) + ":/usr/bin:/bin")
        work = os.path.join(scratch, "work")
        os.mkdir(work)
        for p in PROGRAMS:
            r = subprocess.run([p, "--help"], cwd=work, env=run_env, capture_output=True,
                               text=True, timeout=60, stdin=subprocess.DEVNULL)
            if r.returncode != 0 or not r.stdout.startswith("usage: "):
                problems.append(f"{p} --help: exit {r.returncode}, out {r.stdout[:80]!r}, "
                                f"err {r.stderr[:200]!r}")
        r = subprocess.run(["rrcdecode", "umts", "--channel", "3", UMTS_WITH_NAS], cwd=work,
                           env=run_env, capture_output=True, text=True, timeout=60)
        if r.returncode != 0 or NAS_TEXT not in r.stdout:
            problems.append(f"rrcdecode umts: exit {r.returncode}, no {NAS_TEXT} in "
                            f"{r.stdout[-300:]!r}, err {r.stderr[:300]!r}")
        problems += check_user_options(scratch, os.path.join(root, progdir))
        if len(standins) == 2:
            os.chmod(os.path.join(root, progdir), 0o755)
            problems += check_server_as_user(scratch, root, bindir, os.path.join(root, progdir),
                                             *standins)
    finally:
        for folder, dirs, _ in os.walk(scratch):
            for d in dirs:
                os.chmod(os.path.join(folder, d), 0o755)
        shutil.rmtree(scratch, ignore_errors=True)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
