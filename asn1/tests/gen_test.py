#!/usr/bin/env python3
"""Generator checks over the module sets.

Every use of a parameterized type must resolve to what that use's own actual
parameters give: the memo that shares instances must never answer one use with
the instance of another (S1AP's E-RAB lists all take the IE container list
through two levels of parameters, each with its own object set).

usage: gen_test.py <modules root> [set ...]
"""

import os
import sys

sys.setrecursionlimit(20000)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gen"))
import asn1gen as G  # noqa: E402


def signature(t, named, seen, top=True):
    """The resolved type as nested tuples, down to named types."""
    if not top and id(t) in named:
        return ("named", t.module, t.name)
    if id(t) in seen:
        return ("cycle", t.name)
    seen = seen | {id(t)}
    members = tuple((m.name, m.opt, m.group, signature(m.type, named, seen, False))
                    for m in t.members)
    elem = signature(t.elem, named, seen, False) if t.elem is not None else None
    cont = signature(t.contained, named, seen, False) if t.contained is not None else None
    oset = None
    if t.oset:
        keyname, rows = t.oset
        oset = (keyname, tuple((k, signature(ty, named, seen, False)) for k, ty in rows))
    return (t.kind, t.lb, t.ub, t.ext, tuple(t.items), t.root, members, elem, cont, oset)


def check_set(root, setid):
    mods, r, errs = G.load(os.path.join(root, setid))
    if errs:
        return ["%s: %s" % (setid, e) for e in errs]
    named = {id(t) for k, t in r.memo.items() if k[0] == "named"}
    # Resolve every use again with no instance shared, and compare.
    uses = list(r.instances)
    shared = {k: v for k, v in r.memo.items() if k[0] != "inst"}
    problems = []
    checked = 0
    for (mod, m2, name, args, env, t) in uses:
        _, a = r.lookup(mod, name)
        saved = r.memo
        r.memo = dict(shared)
        try:
            fresh = r.resolve(m2, a["type"], r.bind(mod, m2, a["params"], args, env))
        finally:
            r.memo = saved
        checked += 1
        if signature(t, named, frozenset()) != signature(fresh, named, frozenset()):
            arg = " ".join(" ".join(tk.text for tk in x) for x in args)
            problems.append("%s: %s.%s {%s} (used in %s) resolves to another use's instance"
                            % (setid, m2, name, arg, mod))
    return problems, checked


def main():
    root = sys.argv[1]
    sets = sys.argv[2:] or ["rrc", "lte-rrc", "nr-rrc", "s1ap"]
    failed = 0
    for setid in sets:
        res = check_set(root, setid)
        if isinstance(res, list):
            print("\n".join(res))
            failed += 1
            continue
        problems, checked = res
        for p in problems:
            print(p)
        print("%s: %d uses of parameterized types checked, %d wrong"
              % (setid, checked, len(problems)))
        failed += bool(problems)
    print("%d passed, %d failed" % (len(sets) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
