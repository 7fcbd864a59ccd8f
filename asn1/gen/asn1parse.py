"""Parser and resolver for the subset of ASN.1 that the 3GPP RRC and S1AP
modules use. Produces a flat list of resolved types that the table emitter
turns into C++ data. Standard library only: it runs at build time."""

import os
import re

# --------------------------------------------------------------------------
# Tokens


def node_text(x):
    """A parsed node as text, without token positions (a memo key)."""
    if isinstance(x, Tok):
        return x.text
    if isinstance(x, dict):
        return "{" + ",".join("%s=%s" % (k, node_text(x[k])) for k in sorted(x)) + "}"
    if isinstance(x, (list, tuple)):
        return "[" + ",".join(node_text(v) for v in x) + "]"
    return repr(x)


class Tok:
    __slots__ = ("kind", "text", "line", "file")

    def __init__(self, kind, text, line, file):
        self.kind, self.text, self.line, self.file = kind, text, line, file

    def __repr__(self):
        return "%s:%d %r" % (os.path.basename(self.file), self.line, self.text)


_PUNCT = ["::=", "...", "..", "[[", "]]", "{", "}", "(", ")", ",", ";", "|",
          ":", "@", ".", "!", "^", "<", ">", "[", "]", "-"]


def tokenize(text, fname):
    toks = []
    i, n, line = 0, len(text), 1
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
            continue
        if c in " \t\r\f\v":
            i += 1
            continue
        if text.startswith("--", i):
            j = i + 2
            while j < n and text[j] != "\n":
                if text.startswith("--", j):
                    j += 2
                    break
                j += 1
            else:
                pass
            i = j
            continue
        if text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            line += text.count("\n", i, j)
            i = j
            continue
        if c.isalpha() or (c == "&" and i + 1 < n and text[i + 1].isalpha()):
            j = i + 1
            while j < n and (text[j].isalnum() or (text[j] == "-" and j + 1 < n and text[j + 1] != "-"
                                                    and (text[j + 1].isalnum()))):
                j += 1
            toks.append(Tok("id", text[i:j], line, fname))
            i = j
            continue
        if c.isdigit():
            j = i
            while j < n and text[j].isdigit():
                j += 1
            toks.append(Tok("num", text[i:j], line, fname))
            i = j
            continue
        if c == "'":
            j = text.find("'", i + 1)
            if j < 0 or j + 1 >= n:
                raise SyntaxError("%s:%d: unterminated string" % (fname, line))
            body = re.sub(r"\s", "", text[i + 1:j])
            radix = text[j + 1]
            toks.append(Tok("bstr" if radix in "Bb" else "hstr", body, line, fname))
            i = j + 2
            continue
        if c == '"':
            j = text.find('"', i + 1)
            toks.append(Tok("cstr", text[i + 1:j], line, fname))
            line += text.count("\n", i, j)
            i = j + 1
            continue
        for p in _PUNCT:
            if text.startswith(p, i):
                toks.append(Tok("p", p, line, fname))
                i += len(p)
                break
        else:
            raise SyntaxError("%s:%d: unexpected character %r" % (fname, line, c))
    return toks


# --------------------------------------------------------------------------
# Syntax tree (plain dicts keep it short)
#
# type nodes: {"k": kind, ...}
#   kinds: SEQUENCE, SET, CHOICE (members list), SEQUENCE OF (elem), ENUMERATED
#   (items), INTEGER, BOOLEAN, NULL, BIT STRING, OCTET STRING, string types,
#   OBJECT IDENTIFIER, ref (name, args), field (cls, field), and every type
#   may carry "cons": a list of constraint dicts.
# members: {"name", "type", "opt", "default", "ext", "group"}

STRING_TYPES = {"UTCTime", "GeneralizedTime", "PrintableString", "IA5String", "VisibleString", "NumericString",
                "UTF8String", "BMPString", "GraphicString", "GeneralString",
                "TeletexString", "UniversalString"}


class ParseError(Exception):
    pass


class Parser:
    def __init__(self, toks):
        self.t = toks
        self.i = 0

    def peek(self, k=0):
        j = self.i + k
        return self.t[j] if j < len(self.t) else None

    def at(self, text, k=0):
        tk = self.peek(k)
        return tk is not None and tk.text == text and tk.kind in ("p", "id")

    def next(self):
        tk = self.peek()
        if tk is None:
            raise ParseError("unexpected end of input")
        self.i += 1
        return tk

    def expect(self, text):
        tk = self.next()
        if tk.text != text:
            raise ParseError("%r: expected %r" % (tk, text))
        return tk

    def accept(self, text):
        if self.at(text):
            self.i += 1
            return True
        return False

    def ident(self):
        tk = self.next()
        if tk.kind != "id":
            raise ParseError("%r: expected an identifier" % (tk,))
        return tk.text

    def err(self, msg):
        return ParseError("%r: %s" % (self.peek(), msg))

    # ---- modules
    def modules(self):
        mods = []
        while self.peek() is not None:
            mods.append(self.module())
        return mods

    def module(self):
        name = self.ident()
        if self.at("{"):
            self.skip_braced()
        self.expect("DEFINITIONS")
        while not self.at("::="):
            self.next()
        self.expect("::=")
        self.expect("BEGIN")
        mod = {"name": name, "imports": {}, "assigns": []}
        if self.accept("IMPORTS"):
            syms = []
            while not self.accept(";"):
                if self.at("FROM"):
                    self.next()
                    src = self.ident()
                    if self.at("{"):
                        self.skip_braced()
                    for s in syms:
                        mod["imports"][s] = src
                    syms = []
                    continue
                tk = self.next()
                if tk.kind == "id":
                    syms.append(tk.text)
                    if self.at("{") and self.at("}", 1):
                        self.i += 2
        while not self.at("END"):
            mod["assigns"].append(self.assignment())
        self.expect("END")
        return mod

    def skip_braced(self):
        depth = 0
        toks = []
        while True:
            tk = self.next()
            if tk.text == "{" and tk.kind == "p":
                depth += 1
            elif tk.text == "}" and tk.kind == "p":
                depth -= 1
            toks.append(tk)
            if depth == 0:
                return toks

    def assignment(self):
        start = self.peek()
        name = self.ident()
        if self.at("{"):
            params = self.param_list()
            self.expect("::=")
            return {"a": "ptype", "name": name, "params": params, "type": self.type(), "tok": start}
        if self.accept("::="):
            if self.at("CLASS"):
                return {"a": "class", "name": name, "cls": self.class_def(), "tok": start}
            return {"a": "type", "name": name, "type": self.type(), "tok": start}
        # name Type ::= value   or   Name CLASS ::= {object set}
        gov = self.type()
        self.expect("::=")
        if name[0].isupper():
            return {"a": "oset", "name": name, "cls": gov, "set": self.braced_tokens(), "tok": start}
        if self.at("{"):
            return {"a": "value", "name": name, "gtype": gov, "value": self.braced_tokens(), "tok": start}
        return {"a": "value", "name": name, "gtype": gov, "value": self.value(), "tok": start}

    def braced_tokens(self):
        return self.skip_braced()

    def param_list(self):
        self.expect("{")
        params = []
        while True:
            a = self.ident() if not self.at("INTEGER") else self.next().text
            if self.accept(":"):
                params.append({"gov": a, "name": self.ident()})
            else:
                params.append({"gov": None, "name": a})
            if self.accept("}"):
                return params
            self.expect(",")

    def class_def(self):
        self.expect("CLASS")
        self.expect("{")
        fields = []
        while True:
            f = self.ident()
            ftype = None
            if not self.at(",") and not self.at("}"):
                if f[1].islower() and not self.at("UNIQUE") and not self.at("OPTIONAL"):
                    ftype = self.type()
            unique = False
            while self.at("UNIQUE") or self.at("OPTIONAL"):
                unique = unique or self.at("UNIQUE")
                self.next()
            if self.accept("DEFAULT"):
                self.value()
            fields.append({"name": f, "type": ftype, "unique": unique})
            if self.accept("}"):
                break
            self.expect(",")
        syntax = []
        if self.accept("WITH"):
            self.expect("SYNTAX")
            toks = self.skip_braced()[1:-1]
            phrase = []
            for tk in toks:
                if tk.text in ("[", "]"):
                    continue
                if tk.text.startswith("&"):
                    syntax.append((tuple(phrase), tk.text))
                    phrase = []
                else:
                    phrase.append(tk.text)
        return {"fields": fields, "syntax": syntax}

    # ---- values
    def value(self):
        tk = self.next()
        if tk.kind == "p" and tk.text == "-":
            n = self.next()
            return {"v": "int", "val": -int(n.text)}
        if tk.kind == "num":
            return {"v": "int", "val": int(tk.text)}
        if tk.kind == "bstr":
            return {"v": "bits", "val": tk.text}
        if tk.kind == "hstr":
            return {"v": "hex", "val": tk.text}
        if tk.kind == "cstr":
            return {"v": "str", "val": tk.text}
        if tk.kind == "id":
            if tk.text in ("TRUE", "FALSE"):
                return {"v": "bool", "val": tk.text == "TRUE"}
            if tk.text in ("MIN", "MAX"):
                return {"v": tk.text}
            return {"v": "ref", "val": tk.text}
        if tk.text == "{":
            self.i -= 1
            return {"v": "braced", "val": self.skip_braced()}
        raise ParseError("%r: bad value" % (tk,))

    # ---- types
    def type(self):
        tk = self.peek()
        t = None
        txt = tk.text
        if txt in ("SEQUENCE", "SET"):
            self.next()
            if self.at("{"):
                t = {"k": "SEQUENCE", "members": self.members(choice=False)}
            else:
                cons = []
                if self.at("("):
                    cons = self.constraints()
                elif self.at("SIZE"):
                    self.next()
                    cons = [{"c": "size", "sub": self.constraint_body_paren()}]
                self.expect("OF")
                if self.peek().kind == "id" and self.peek(1).kind == "id" and self.peek().text[0].islower():
                    self.next()  # named element
                t = {"k": "SEQUENCE OF", "elem": self.type(), "cons": cons}
                return t
        elif txt == "CHOICE":
            self.next()
            t = {"k": "CHOICE", "members": self.members(choice=True)}
        elif txt == "ENUMERATED":
            self.next()
            t = self.enumerated()
        elif txt == "INTEGER":
            self.next()
            t = {"k": "INTEGER"}
            if self.at("{"):
                self.skip_braced()
        elif txt == "BOOLEAN":
            self.next()
            t = {"k": "BOOLEAN"}
        elif txt == "NULL":
            self.next()
            t = {"k": "NULL"}
        elif txt == "BIT":
            self.next()
            self.expect("STRING")
            t = {"k": "BIT STRING"}
            if self.at("{"):
                self.skip_braced()
        elif txt == "OCTET":
            self.next()
            self.expect("STRING")
            t = {"k": "OCTET STRING"}
        elif txt == "OBJECT":
            self.next()
            self.expect("IDENTIFIER")
            t = {"k": "OBJECT IDENTIFIER"}
        elif txt in STRING_TYPES:
            self.next()
            t = {"k": "STRING", "sk": txt}
        elif tk.kind == "id":
            self.next()
            if self.at("."):
                self.next()
                fld = self.next().text
                t = {"k": "field", "cls": txt, "field": fld}
            else:
                t = {"k": "ref", "name": txt, "args": None}
                if self.at("{"):
                    t["args"] = self.actual_params()
        else:
            raise self.err("expected a type")
        t["tok"] = tk
        cons = []
        while self.at("("):
            cons += self.constraints()
        if cons:
            t["cons"] = cons
        return t

    def actual_params(self):
        toks = self.skip_braced()[1:-1]
        args, cur, depth = [], [], 0
        for tk in toks:
            if tk.kind == "p" and tk.text in ("{", "("):
                depth += 1
            elif tk.kind == "p" and tk.text in ("}", ")"):
                depth -= 1
            if depth == 0 and tk.kind == "p" and tk.text == ",":
                args.append(cur)
                cur = []
            else:
                cur.append(tk)
        if cur:
            args.append(cur)
        return args

    def enumerated(self):
        self.expect("{")
        items, ext, ext_items = [], False, []
        while True:
            if self.accept("..."):
                ext = True
            else:
                nm = self.ident()
                if self.at("("):
                    self.next()
                    self.value()
                    self.expect(")")
                (ext_items if ext else items).append(nm)
            if self.accept("}"):
                break
            self.expect(",")
        return {"k": "ENUMERATED", "items": items, "ext": ext, "ext_items": ext_items}

    def members(self, choice):
        self.expect("{")
        out = []  # list of members with "ext" marker and group ids
        ext_seen = 0
        group = 0
        ext_flag = False
        if self.accept("}"):
            return {"list": out, "ext": False}
        while True:
            if self.accept("..."):
                ext_seen += 1
                ext_flag = ext_seen == 1
                if self.at("!"):
                    self.next()
                    self.value()
            elif self.accept("[["):
                group += 1
                if self.peek().kind == "num" and self.at(":", 1):
                    self.i += 2
                while True:
                    m = self.member()
                    m["ext"] = True
                    m["bracket"] = True
                    m["group"] = group
                    out.append(m)
                    if self.accept("]]"):
                        break
                    self.expect(",")
            else:
                m = self.member()
                m["ext"] = ext_flag
                if ext_flag:
                    group += 1
                    m["group"] = group
                else:
                    m["group"] = 0
                out.append(m)
            if self.accept("}"):
                break
            self.expect(",")
        return {"list": out, "ext": ext_seen > 0}

    def member(self):
        if self.at("COMPONENTS"):
            raise self.err("COMPONENTS OF is not supported")
        name = self.ident()
        typ = self.type()
        m = {"name": name, "type": typ, "opt": False, "default": None}
        if self.accept("OPTIONAL"):
            m["opt"] = True
        elif self.accept("DEFAULT"):
            m["default"] = self.value()
        return m

    # ---- constraints
    def constraints(self):
        self.expect("(")
        c = self.constraint_spec()
        self.expect(")")
        return c

    def constraint_body_paren(self):
        self.expect("(")
        c = self.constraint_spec()
        self.expect(")")
        return c

    def constraint_spec(self):
        """Returns a list of constraint dicts (the elements that PER sees)."""
        out = []
        if self.at("{"):  # table constraint {ObjSet} or {ObjSet}{@field}
            oset = self.skip_braced()
            rel = None
            if self.at("{"):
                rel = self.skip_braced()
            out.append({"c": "table", "set": oset, "rel": rel})
            return out
        if self.accept("CONTAINING"):
            out.append({"c": "containing", "type": self.type()})
            return out
        if self.at("WITH"):
            self.next()
            if self.accept("COMPONENTS"):
                self.skip_braced()
            else:
                self.expect("COMPONENT")
                self.constraints()
            return out
        elems = []
        ext = False
        while True:
            if self.accept("..."):
                ext = True
            else:
                elems.append(self.constraint_elem())
            if self.at(",") :
                self.next()
                continue
            if self.at("|"):
                self.next()
                continue
            break
        return [{"c": "elems", "elems": elems, "ext": ext}]

    def constraint_elem(self):
        if self.accept("SIZE"):
            return {"e": "size", "sub": self.constraint_body_paren()}
        if self.accept("FROM"):
            return {"e": "from", "sub": self.constraint_body_paren()}
        if self.at("("):
            return {"e": "nested", "sub": self.constraint_body_paren()}
        lo = self.value()
        if self.accept(".."):
            hi = self.value()
            return {"e": "range", "lo": lo, "hi": hi}
        if self.at("<"):
            raise self.err("open range not supported")
        return {"e": "single", "v": lo}


# --------------------------------------------------------------------------
# Resolution into flat types


class Unresolved(Exception):
    pass


class RType:
    """A resolved type: what the PER decoder needs to know."""
    __slots__ = ("idx", "name", "module", "kind", "ext", "lb", "ub", "members",
                 "root", "items", "elem", "contained", "sk", "alphabet", "key",
                 "oset", "done", "path", "proto", "inline")

    def __init__(self):
        self.idx = -1
        self.name = ""
        self.module = ""
        self.kind = None
        self.ext = False
        self.lb = None
        self.ub = None
        self.members = []   # list of RMember (sequence/choice)
        self.root = 0
        self.items = []     # enumerated names (root then ext)
        self.elem = None
        self.contained = None
        self.sk = None
        self.alphabet = None
        self.key = None
        self.oset = None
        self.done = False
        self.path = None
        self.proto = None
        self.inline = False


class RMember:
    __slots__ = ("name", "type", "opt", "default", "ext", "group", "bracket")

    def __init__(self, name, typ, opt, default, ext, group, bracket=False):
        self.name, self.type, self.opt, self.default, self.ext, self.group = \
            name, typ, opt, default, ext, group
        self.bracket = bracket


class Resolver:
    def __init__(self, modules):
        self.mods = {m["name"]: m for m in modules}
        self.order = [m["name"] for m in modules]
        self.defs = {}     # (module, name) -> assignment
        for m in modules:
            for a in m["assigns"]:
                self.defs[(m["name"], a["name"])] = a
        self.types = []    # all RType in emission order
        self.memo = {}
        self.values = {}
        self.errors = []
        # Every use of a parameterized type, memo hits included, for checks:
        # (module of the use, defining module, type name, arguments, env, type).
        self.instances = []

    # ---- lookup
    def lookup(self, mod, name, seen=None):
        a = self.defs.get((mod, name))
        if a is not None:
            return mod, a
        src = self.mods[mod]["imports"].get(name)
        if src is None or src not in self.mods:
            raise Unresolved("%s: %s is not defined" % (mod, name))
        seen = seen or set()
        if (src, name) in seen:
            raise Unresolved("%s: import cycle for %s" % (mod, name))
        seen.add((src, name))
        return self.lookup(src, name, seen)

    # ---- values
    def int_value(self, mod, v, env):
        if v["v"] == "int":
            return v["val"]
        if v["v"] == "ref":
            nm = v["val"]
            if env and nm in env:
                b = env[nm]
                if b[0] == "value":
                    return self.int_value(b[2], b[1], b[3])
                raise Unresolved("%s: %s is not a value" % (mod, nm))
            m2, a = self.lookup(mod, nm)
            if a["a"] != "value":
                raise Unresolved("%s: %s is not a value" % (mod, nm))
            return self.int_value(m2, a["value"], None)
        if v["v"] in ("MIN", "MAX"):
            return None
        raise Unresolved("%s: not an integer value %r" % (mod, v))

    # ---- constraints
    def apply_cons(self, mod, t, cons, env):
        for c in cons or []:
            if c["c"] == "containing":
                t.contained = self.resolve(mod, c["type"], env)
            elif c["c"] == "table":
                if c["rel"] is not None and t.kind == "OPEN":
                    t.oset = self.table_of(mod, t, c["set"], c["rel"], env)
            elif c["c"] == "elems":
                self.apply_elems(mod, t, c["elems"], c["ext"], env)

    def apply_elems(self, mod, t, elems, ext, env):
        vals = []
        for e in elems:
            if e["e"] == "size":
                sub = e["sub"][0] if e["sub"] else None
                if sub and sub["c"] == "elems":
                    lo, hi = self.range_of(mod, sub["elems"], env)
                    t.lb, t.ub = lo, hi
                    t.key = ("size", sub["ext"] or ext)
                    if sub["ext"] or ext:
                        t.ext = True
            elif e["e"] == "from":
                chars = []
                for c in e["sub"][0]["elems"] if e["sub"] else []:
                    if c["e"] == "range":
                        a, b = c["lo"]["val"], c["hi"]["val"]
                        chars += [chr(x) for x in range(ord(a), ord(b) + 1)]
                    elif c["e"] == "single" and c["v"]["v"] == "str":
                        chars += list(c["v"]["val"])
                t.alphabet = "".join(sorted(set(chars)))
            elif e["e"] in ("range", "single"):
                vals.append(e)
            elif e["e"] == "nested":
                for sub in e["sub"]:
                    if sub["c"] == "elems":
                        self.apply_elems(mod, t, sub["elems"], sub["ext"], env)
        if vals:
            lo, hi = self.range_of(mod, vals, env)
            t.lb, t.ub = lo, hi
            t.ext = t.ext or ext

    def range_of(self, mod, elems, env):
        lo = hi = None
        for e in elems:
            if e["e"] == "range":
                a, b = self.int_value(mod, e["lo"], env), self.int_value(mod, e["hi"], env)
            elif e["e"] == "single":
                a = b = self.int_value(mod, e["v"], env)
            else:
                continue
            lo = a if lo is None or (a is not None and a < lo) else lo
            hi = b if hi is None or (b is not None and b > hi) else hi
        return lo, hi

    # ---- types
    def new(self, mod, kind):
        t = RType()
        t.module = mod
        t.kind = kind
        t.idx = len(self.types)
        self.types.append(t)
        return t

    def named(self, mod, name):
        """The resolved type for a type assignment, created once."""
        key = ("named", mod, name)
        if key in self.memo:
            return self.memo[key]
        m2, a = self.lookup(mod, name)
        if (m2, name) != (mod, name):
            t = self.named(m2, name)
            self.memo[key] = t
            return t
        if a["a"] != "type":
            raise Unresolved("%s: %s is not a type" % (mod, name))
        # Registered before its body is resolved: types refer to themselves
        # through containers.
        t = self.new(mod, None)
        t.name = name
        self.memo[key] = t
        self.resolve(mod, a["type"], None, name_for=name, into=t)
        return t

    def resolve(self, mod, node, env, name_for=None, into=None):
        k = node["k"]
        cons = node.get("cons")
        if k == "ref":
            nm = node["name"]
            if env and nm in env and node["args"] is None:
                b = env[nm]
                if b[0] != "type":
                    raise Unresolved("%s: parameter %s is not a type" % (mod, nm))
                base = self.resolve(b[2], b[1], b[3])
            elif node["args"] is not None:
                base = self.instantiate(mod, nm, node["args"], env)
            else:
                base = self.named(mod, nm)
            if not cons and not name_for and into is None:
                return base
            t = self.copy_of(base, mod, into)
            if name_for:
                t.name = name_for
            self.apply_cons(mod, t, cons, env)
            return t
        if k == "field":
            return self.class_field(mod, node, env, cons, name_for, into)
        if into is not None:
            t = into
            t.kind = k
        else:
            t = self.new(mod, k)
            t.inline = True
        if name_for:
            t.name = name_for
        if k == "SEQUENCE" or k == "CHOICE":
            ms = node["members"]
            t.ext = ms["ext"]
            roots, exts = [], []
            for m in ms["list"]:
                mt = self.resolve(mod, m["type"], env)
                dv = None
                if m["default"] is not None:
                    dv = self.default_value(mod, mt, m["default"], env)
                rm = RMember(m["name"], mt, m["opt"], dv, m["ext"], m["group"], m.get("bracket", False))
                (exts if m["ext"] else roots).append(rm)
            t.members = roots + exts
            t.root = len(roots)
        elif k == "SEQUENCE OF":
            t.elem = self.resolve(mod, node["elem"], env)
            self.apply_cons(mod, t, node.get("cons"), env)
            return t
        elif k == "ENUMERATED":
            t.items = node["items"] + node["ext_items"]
            t.root = len(node["items"])
            t.ext = node["ext"]
        elif k == "STRING":
            t.sk = node["sk"]
        self.apply_cons(mod, t, cons, env)
        return t

    def copy_of(self, base, mod, into=None):
        if into is not None:
            t = into
            t.kind = base.kind
        else:
            t = self.new(base.module, base.kind)
        for f in ("ext", "lb", "ub", "members", "root", "items", "elem", "contained",
                  "sk", "alphabet", "oset", "name"):
            setattr(t, f, getattr(base, f))
        t.proto = base.proto if base.proto is not None else base
        return t

    def default_value(self, mod, mt, v, env):
        if v["v"] == "ref" and mt.kind == "ENUMERATED":
            if v["val"] not in mt.items:
                raise Unresolved("%s: DEFAULT %s is not an item" % (mod, v["val"]))
            return ("enum", mt.items.index(v["val"]))
        if v["v"] == "bool":
            return ("bool", 1 if v["val"] else 0)
        if v["v"] == "bits":
            return ("bits", v["val"])
        if v["v"] == "hex":
            return ("hex", v["val"])
        return ("int", self.int_value(mod, v, env))

    # ---- parameterized types
    def instantiate(self, mod, name, args, env):
        m2, a = self.lookup(mod, name)
        if a["a"] != "ptype":
            raise Unresolved("%s: %s is not parameterized" % (mod, name))
        params = a["params"]
        if len(params) != len(args):
            raise Unresolved("%s: %s takes %d parameters" % (mod, name, len(params)))
        key = ("inst", m2, name, tuple(self.arg_key(mod, x, env) for x in args))
        if key in self.memo:
            self.instances.append((mod, m2, name, args, env, self.memo[key]))
            return self.memo[key]
        t = self.resolve(m2, a["type"], self.bind(mod, m2, params, args, env))
        if not t.name:
            t.name = name
        first = self.memo.setdefault(("proto", m2, name), t)
        if first is not t:
            t.proto = first
        self.memo[key] = t
        self.instances.append((mod, m2, name, args, env, t))
        return t

    def bind(self, mod, m2, params, args, env):
        """The environment of one instantiation: each parameter bound to its
        argument, with the module and environment the argument is read in."""
        newenv = {}
        for p, arg in zip(params, args):
            if p["gov"] is None:
                sub = Parser(arg)
                newenv[p["name"]] = ("type", sub.type(), mod, env)
            elif p["gov"] == "INTEGER" or p["gov"][0].islower() or self.is_type_name(m2, p["gov"]):
                sub = Parser(arg)
                newenv[p["name"]] = ("value", sub.value(), mod, env)
            else:
                newenv[p["name"]] = ("oset", arg, mod, env)
        return newenv

    def is_type_name(self, mod, name):
        try:
            _, a = self.lookup(mod, name)
        except Unresolved:
            return False
        return a["a"] == "type"

    def arg_key(self, mod, toks, env):
        txt = " ".join(tk.text for tk in toks)
        return (mod, txt + self.env_key(txt, env, 0))

    def env_key(self, txt, env, depth):
        """What the parameters named in txt are bound to, by content and down
        the chain of enclosing instantiations: one instance per distinct
        actual parameter, however deep it was passed on."""
        if not env:
            return ""
        if depth > 64:
            raise Unresolved("parameters nested too deep: %s" % txt)
        words = set(re.findall(r"[A-Za-z][A-Za-z0-9-]*", txt))
        out = ""
        for k in sorted(env):
            if k not in words:
                continue
            kind, val, bmod, benv = env[k]
            inner = " ".join(tk.text for tk in val) if kind == "oset" else node_text(val)
            out += "|%s=%s:%s:%s[%s]" % (k, kind, bmod, inner,
                                         self.env_key(inner, benv, depth + 1))
        return out

    # ---- classes
    def class_field(self, mod, node, env, cons, name_for, into=None):
        m2, a = self.lookup(mod, node["cls"])
        if a["a"] != "class":
            raise Unresolved("%s: %s is not a class" % (mod, node["cls"]))
        fld = None
        for f in a["cls"]["fields"]:
            if f["name"] == node["field"]:
                fld = f
        if fld is None:
            raise Unresolved("%s: %s has no field %s" % (mod, node["cls"], node["field"]))
        if fld["type"] is None:
            if into is not None:
                t = into
                t.kind = "OPEN"
            else:
                t = self.new(mod, "OPEN")
            t.path = (a["cls"], node["field"])
            if name_for:
                t.name = name_for
        else:
            base = self.resolve(m2, fld["type"], None)
            t = self.copy_of(base, mod, into)
            if name_for:
                t.name = name_for
        self.apply_cons(mod, t, cons, env)
        return t

    def table_of(self, mod, t, settoks, rel, env):
        """The (key member name, [(key, type)]) of an open type constrained by
        an object set and a relative reference {@key}."""
        inner = settoks[1:-1]
        smod, cur = mod, env
        while len(inner) == 1 and cur and inner[0].text in cur:
            b = cur[inner[0].text]
            if b[0] != "oset":
                raise Unresolved("%s: %s is not an object set" % (mod, inner[0].text))
            inner, smod, cur = b[1], b[2], b[3]
            if inner and inner[0].text == "{":
                inner = inner[1:-1]
        cls, tfield = t.path
        keyf = [f["name"] for f in cls["fields"] if f.get("unique")]
        if not keyf:
            return None
        objs = self.expand_oset(smod, None, inner, cls)
        rows = []
        for o in objs:
            k, ty = o.get(keyf[0]), o.get(tfield)
            if k is None or ty is None or k[0] != "int" or ty[0] != "type":
                continue
            rows.append((k[1], ty[1]))
        keyname = "".join(tk.text for tk in rel[1:-1]).lstrip("@").lstrip(".")
        return (keyname, rows)

    def object_sets(self):
        """Checks that every object of every object set names resolvable
        types and values; returns {set name: [(field -> value)]}."""
        out = {}
        for mname in self.order:
            for a in self.mods[mname]["assigns"]:
                if a["a"] != "oset":
                    continue
                try:
                    out[(mname, a["name"])] = self.expand_oset(mname, a["cls"]["name"], a["set"][1:-1])
                except (Unresolved, ParseError) as e:
                    self.errors.append("%s.%s: %s" % (mname, a["name"], e))
        return out

    def expand_oset(self, mod, clsname, toks, cls=None):
        if cls is None:
            m2, ca = self.lookup(mod, clsname)
            cls = ca["cls"]
        objs = []
        # split on '|' and ',' at depth 0
        parts, cur, depth = [], [], 0
        for tk in toks:
            if tk.kind == "p" and tk.text == "{":
                depth += 1
            elif tk.kind == "p" and tk.text == "}":
                depth -= 1
            if depth == 0 and tk.kind == "p" and tk.text in ("|", ","):
                parts.append(cur)
                cur = []
            else:
                cur.append(tk)
        parts.append(cur)
        for p in parts:
            if not p or (len(p) == 1 and p[0].text == "..."):
                continue
            if p[0].text == "{":
                objs.append(self.parse_object(mod, cls, p[1:-1]))
            else:
                m3, oa = self.lookup(mod, p[0].text)
                if oa["a"] == "oset":
                    objs += self.expand_oset(m3, None, oa["set"][1:-1], cls)
                elif oa["a"] == "value":
                    objs.append(self.parse_object(m3, cls, oa["value"][1:-1]))
                else:
                    raise Unresolved("%s: %s is not an object" % (mod, p[0].text))
        return objs

    def parse_object(self, mod, cls, toks):
        ps = Parser(toks)
        obj = {}
        syntax = cls["syntax"]
        while ps.peek() is not None:
            best = None
            for phrase, fld in syntax:
                if all(ps.at(w, k) for k, w in enumerate(phrase)):
                    if best is None or len(phrase) > len(best[0]):
                        best = (phrase, fld)
            if best is None:
                raise ParseError("%r: unknown object syntax" % (ps.peek(),))
            ps.i += len(best[0])
            fld = best[1]
            if fld[1].isupper():
                obj[fld] = ("type", self.resolve(mod, ps.type(), None))
            else:
                v = ps.value()
                if v["v"] == "ref":
                    try:
                        obj[fld] = ("int", self.int_value(mod, v, None))
                    except Unresolved:
                        obj[fld] = ("name", v["val"])
                else:
                    obj[fld] = ("int", v.get("val"))
        return obj

    # ---- whole set
    def resolve_all(self):
        for mname in self.order:
            for a in self.mods[mname]["assigns"]:
                try:
                    if a["a"] == "type":
                        self.named(mname, a["name"])
                    elif a["a"] == "value" and a["value"] and isinstance(a["value"], dict):
                        if a["gtype"]["k"] in ("INTEGER", "ref"):
                            if a["value"]["v"] in ("int", "ref"):
                                self.int_value(mname, a["value"], None)
                except (Unresolved, ParseError) as e:
                    self.errors.append(str(e))
        self.osets = self.object_sets()
        return self.errors


def load_set(folder, patches=None):
    mods = []
    for fn in sorted(os.listdir(folder)):
        if not fn.endswith(".asn"):
            continue
        path = os.path.join(folder, fn)
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for (pf, old, new) in patches or []:
            if pf == fn:
                if old not in text:
                    raise SystemExit("patch for %s no longer applies: %r" % (fn, old))
                text = text.replace(old, new, 1)
        p = Parser(tokenize(text, path))
        try:
            mods += p.modules()
        except ParseError as e:
            raise SystemExit("%s: %s" % (path, e))
    return mods
