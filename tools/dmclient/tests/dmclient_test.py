"""dmclient reads every argument before it connects, and says on standard
error why it exits whenever it fails.

usage: dmclient_test.py DMCLIENT"""

import random
import socket
import struct
import subprocess
import sys
import threading

TOOL = sys.argv[1]
failures = []


def listener():
    """A listening socket on a free loopback port above 20000."""
    for _ in range(200):
        s = socket.socket()
        try:
            s.bind(("127.0.0.1", random.randint(20001, 60000)))
        except OSError:
            s.close()
            continue
        s.listen(8)
        return s
    raise RuntimeError("no free loopback port")


def run(port, *commands, host=None):
    where = ["--host", host] if host else []
    r = subprocess.run([TOOL, *where, "--port", str(port), *commands], capture_output=True,
                       text=True, timeout=60, stdin=subprocess.DEVNULL)
    return r.returncode, r.stdout, r.stderr


def expect(what, cond, detail=""):
    if not cond:
        failures.append(f"{what}: {detail}")


def refusals(srv):
    port = srv.getsockname()[1]
    # (arguments, what the one line of standard error says)
    cases = [
        (["--port", "abc", "keepalive"], '--port "abc" is not a whole number from 1 to 65535'),
        (["--port", "70000", "keepalive"], '--port "70000" is not a whole number'),
        (["--port"], "--port needs a value"),
        (["start a b c /x"], '"start a b c /x": MOBILE "a" is not a whole number'),
        (["start 1 2 70000 /x"], 'INDEX "70000" is not a whole number from 0 to 65535'),
        (["start 1 2 3"], '"start 1 2 3": needs MOBILE REPORT INDEX PATH'),
        (["start 1 2 3 /x 2 24 3"], "needs MOBILE REPORT INDEX PATH, then SIMS"),
        (["start 1 2 3 /x 2 24 3 9x"], 'DAY "9x" is not a whole number from 0 to 255'),
        (["start 1 2 3 " + "p" * 255], "PATH is longer than its 254 bytes"),
        (["msg 1 2 3 300 0 0 t"], 'TYPE "300" is not a whole number from 0 to 255'),
        (["msg 1 2 3 7 1 0 a b"], "needs MOBILE REPORT INDEX TYPE SLOT FLAG TEXT"),
        (["ftp 1 2 3 1 127.0.0.1 21 u p x 2"], 'PASSIVE "2" is not 0 or 1'),
        (["auto-stop 7 x"], 'STOPREPORTING "x" is not a whole number'),
        (["keepalive bogus"], '"keepalive bogus": takes no more words'),
        (["keepalive", "bogus"], '"bogus": is no command'),
        (["keepalive", "sleep 1.5"], 'MILLISECONDS "1.5" is not a whole number'),
        (["keepalive", "replies 1 -1"], 'SECONDS "-1" is not a whole number'),
    ]
    for args, says in cases:
        r = subprocess.run([TOOL, *(args if args[0].startswith("--") else
                                    ["--port", str(port), *args])],
                           capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)
        expect(f"{args} exit status", r.returncode == 2, r.returncode)
        expect(f"{args} message", says in r.stderr and r.stderr.count("\n") == 1
               and r.stderr.startswith("dmclient: "), repr(r.stderr))
        # Nothing was sent: not even a connection was made.
        srv.setblocking(False)
        try:
            conn, _ = srv.accept()
            conn.close()
            expect(f"{args} connected", False, "the tool connected before refusing")
        except BlockingIOError:
            pass
        srv.setblocking(True)


def serve_once(srv, handle):
    """Accepts one connection on a thread and hands it to handle."""
    got = {}

    def body():
        conn, _ = srv.accept()
        with conn:
            got["data"] = handle(conn)

    t = threading.Thread(target=body)
    t.start()
    return t, got


def read_all(conn):
    data = b""
    while chunk := conn.recv(4096):
        data += chunk
    return data


def failures_after_connect(srv):
    port = srv.getsockname()[1]
    # A server that sends nothing: no reply in time.
    t, got = serve_once(srv, read_all)
    rc, out, err = run(port, "keepalive", "replies 2 0")
    t.join()
    expect("time-out status", rc == 1, rc)
    expect("time-out message",
           err == 'dmclient: "replies 2 0": no reply came in time (0 of 2 replies read)\n',
           repr(err))
    expect("keep-alive sent", len(got.get("data", b"")) == 18, got)

    # A server that hangs up.
    t, _ = serve_once(srv, lambda conn: None)
    rc, out, err = run(port, "replies 1 30")
    t.join()
    expect("closed status", rc == 1, rc)
    expect("closed message", "the server closed the connection (0 of 1 replies read)" in err,
           repr(err))

    # A server that answers with a header whose length cannot be.
    t, _ = serve_once(srv, lambda conn: conn.sendall(struct.pack("<iB13x", 5, 0x18)))
    rc, out, err = run(port, "replies 1 30")
    t.join()
    expect("bad length status", rc == 1, rc)
    expect("bad length message", "packet of impossible length" in err, repr(err))

    # Good commands go through.
    t, got = serve_once(srv, read_all)
    rc, out, err = run(port, "keepalive", "end 1 5 0")
    t.join()
    data = got.get("data", b"")
    expect("good run", rc == 0 and err == "", (rc, err))
    expect("good packets", len(data) == 36 and data[4] == 0x19 and data[22] == 0x12, data)

    # A host name is resolved; the loopback listener takes the connection.
    t, got = serve_once(srv, read_all)
    rc, out, err = run(port, "keepalive", host="localhost")
    if rc != 0:
        # Nothing connected: free the waiting thread.
        socket.create_connection(("127.0.0.1", port)).close()
    t.join()
    expect("host name", rc == 0 and err == "" and len(got.get("data", b"")) == 18, (rc, err))


def main():
    srv = listener()
    with srv:
        refusals(srv)
        failures_after_connect(srv)
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
