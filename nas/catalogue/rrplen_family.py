"""The RR messages with the L2 pseudo length: the header "plen" (the pseudo
length octet, the skip indicator with the protocol discriminator and the
message type, 24 bits), their body forms and their ERRID chain.

The pseudo length is never read: every body runs to the end of the data it
is given. Its members, in order, are any of these forms:

    <member> shared <Type> | V bits=<n> by=<Decoder> errid=-/<error>/<short>
    <member> int <w>       | V bits=<n> by=read errid=-/-/<short>
    <member> bits <n> fixed | V bits=<n> by=copy errid=-/-/<short>
    <member> shared <Type> | V1|V2 bits=4 by=<Decoder> errid=-/<error>/<short>
    SpareHalfOctet int 0   | V2 bits=4 by=none errid=-/-/<short>
    <member> shared <Type> opt | V bits=<n> by=<Decoder> if=<Member>.<field>=<v>
                                 fail=<code> errid=-/<error>/<short>
    <member> shared <Type> | LV bits=<lo>..<hi> by=<Decoder> errid=<size>/<error>/<short>
    <member> shared <Type> opt | TV iei=<xx> bits=<n> by=<Decoder> errid=-/<error>/<short>
    <member> shared <Type> opt | TLV iei=<xx> bits=<lo>..<hi> by=<Decoder>
                                 errid=<size>/<error>/<short>
    EndOfL2Length
    <member> shared <Type> | V bits=every by=DecodeCsn1_<Type> errid=-/<error>/-
    <member> bits <n> dynamic | V bits=every by=copy errid=-/-/-
    spare_padding

Fixed fields are decoded (or read, or copied) first and then checked against
the end: bits past the end read as 0. A conditional member (if=) is decoded
only when the integer field of an earlier member's record holds the value;
its failures return the code of fail= instead of -7. Length octets are read
before the end is checked, so a body that ends in front of one reads a
length of 0. Optional IEs are sought with the later-IE list of the message
(from the first optional member on, with the catch-all): an IE that fails or
runs past the end is reported and marked absent, and decoding goes on.

A body ends either with rest octets of a fixed width followed by
spare_padding, or with one member of bits=every that takes all remaining
bits: a CSN.1 structure that must consume exactly those bits, or a raw copy
of at most the bit string's width. EndOfL2Length marks where the pseudo
length would end: a member of no bits, always converted to 0.
"""

PLEN_SET = "RRPLENDownlink"
PLEN_CHAIN_START = 2802
HEADER = "plen"
END_OF_L2 = "EndOfL2Length"


def register(catalogue):
    """Adds the family to gen_catalogue (the module, handed over once)."""
    fail = catalogue.fail
    catalogue.HEADER_BITS[HEADER] = 24
    catalogue.LENGTH_READ_PAST_END.add(HEADER)
    catalogue.DECODE_PAST_END.add(HEADER)
    catalogue.COPY_WITHIN_END.add(HEADER)

    def parse_if(val, where):
        # <Member>.<field>=<value>
        left, eq, v = val.rpartition("=")
        member, dot, field = left.partition(".")
        if not eq or not dot or not member or not field or not v.isdigit():
            fail(where, f"bad if={val} (if=<Member>.<field>=<value>)")
            return None
        return (member, field, int(v))

    def parse_fail(val, where):
        try:
            code = int(val)
        except ValueError:
            code = 0
        if code >= 0:
            fail(where, f"bad fail={val} (a negative result)")
            return None
        return code

    catalogue.FIELD_OPTIONS["if"] = parse_if
    catalogue.FIELD_OPTIONS["fail"] = parse_fail

    def end_of_l2(t, tok, where):
        if t.header != HEADER or tok != [END_OF_L2]:
            return False
        m = catalogue.Member(END_OF_L2, "int", ["0"], False, where)
        m.field = {"kind": "V", "iei": None, "lo": 0, "hi": 0, "by": "none", "errid": None,
                   "rest": None, "later": None, "end_of_l2": True}
        t.members.append(m)
        return True

    catalogue.MESSAGE_LINE_FORMS.append(end_of_l2)

    catalogue.NUMBERING_CHAINS.append(catalogue.set_numbering_chain(PLEN_SET, PLEN_CHAIN_START))

    def ours(t):
        return t.kind == "message" and t.header == HEADER

    def takes_rest(m):
        f = m.field
        return f is not None and f["kind"] == "V" and (f["lo"], f["hi"]) == (0, 2040)

    def wanted(m, nums):
        """The ERRIDs member m can print: [size, error, short]."""
        f = m.field
        k = f["kind"]
        size, error, short = nums[m.name]
        if f.get("end_of_l2"):
            return [None, None, None]
        if f["by"] in ("read", "copy", "none"):
            error = None
        if takes_rest(m):
            short = None
        if k not in ("LV", "TLV") or not catalogue.size_refusable(f):
            size = None
        return [size, error, short]

    def check_member(cat, t, i, m, earlier):
        f = m.field
        k = f["kind"]
        by = f.get("by")
        last = i == len(t.members) - 1
        if f.get("end_of_l2"):
            return
        if k == "spare":
            if not last:
                fail(m.where, "spare_padding is the last member")
            return
        if k not in ("V", "V1", "V2", "LV", "TV", "TLV"):
            fail(m.where, f"a pseudo-length body has no {k} fields")
            return
        cond = f.get("if")
        if cond is not None:
            if k != "V" or not m.opt:
                fail(m.where, "if= makes an optional V member conditional")
            elif cond[0] not in earlier:
                fail(m.where, f"if= names {cond[0]}, which is no earlier member")
        elif f.get("fail") is not None:
            fail(m.where, "fail= belongs to conditional members (if=)")
        if m.opt and cond is None and k not in ("TV", "TLV"):
            fail(m.where, "optional members need an IEI, or a condition (if=)")
        if not m.opt and k in ("TV", "TLV"):
            fail(m.where, "a member sought by its IEI is optional")
        if takes_rest(m):
            if not last:
                fail(m.where, "a member of bits=every takes the rest of the body: it is last")
            if by == "copy":
                if m.kind != "bits" or m.args[1] != "dynamic":
                    fail(m.where, "the raw remainder is a dynamic bit string")
            elif m.kind != "shared" or by != catalogue.CSN1_READER + m.args[0]:
                fail(m.where, "the remaining bits go to a CSN.1 structure filled by its "
                              f"{catalogue.CSN1_READER}<Type>, or are copied")
            return
        if k in ("V", "V1", "V2", "TV") and f["lo"] != f["hi"]:
            fail(m.where, "fixed-position fields have one length")
        if k in ("V1", "V2") and f["hi"] != 4:
            fail(m.where, "half-octet fields hold 4 bits")
        if k in ("LV", "TLV") and (f["lo"] % 8 or f["hi"] % 8 or f["lo"] > f["hi"]):
            fail(m.where, "length bounds are whole octets, lo <= hi")
        if by == "read":
            if m.kind not in ("int", "enum") or k != "V" or f["hi"] > 32:
                fail(m.where, "by=read fills an int or enum member of at most 32 bits")
        elif by == "copy":
            if m.kind != "bits" or k != "V" or f["hi"] > int(m.args[0]):
                fail(m.where, "by=copy fills a bit string at least as wide as the field")
        elif by == "none":
            if m.kind != "int" or m.width() != 0 or k != "V2":
                fail(m.where, "by=none is the spare second half of a half-octet pair "
                              "(an int 0 member)")
        elif m.kind != "shared" or not (by.startswith("DecodeIE_") or
                                        by == catalogue.CSN1_READER + m.args[0]):
            fail(m.where, "a decoder fills a member of a registered type: DecodeIE_<X>, "
                          f"or {catalogue.CSN1_READER}<Type> for a CSN.1 structure")

    def check(cat):
        members_of_set = set()
        for s in cat.sets:
            if s["name"] == PLEN_SET:
                members_of_set = {msg for _, msg in s["messages"]}
        for t in cat.types:
            if not ours(t):
                continue
            if cat.sets and t.name not in members_of_set:
                fail(t.where, f"{t.name} has the pseudo-length header but is not in {PLEN_SET}")
            if t.bare:
                fail(t.where, f"{t.name}: a pseudo-length body ends with spare_padding or "
                              "with a member of bits=every, never bare")
            if any(m.field is None for m in t.members):
                continue
            if not t.members or not (t.members[-1].field["kind"] == "spare" or
                                     takes_rest(t.members[-1])):
                fail(t.where, f"{t.name} ends with spare_padding or with a member of "
                              "bits=every")
            nums, _ = catalogue.errid_layout(t)
            earlier = set()
            half = None
            for i, m in enumerate(t.members):
                check_member(cat, t, i, m, earlier)
                earlier.add(m.name)
                k = m.field["kind"]
                if k == "V1":
                    half = m
                elif k == "V2":
                    if half is None:
                        fail(m.where, "V2 without its V1 in front")
                    half = None
                elif half is not None:
                    fail(half.where, "V1 without its V2 behind")
                    half = None
                given = m.field.get("errid")
                if given is None or m.field.get("end_of_l2") or k == "spare":
                    continue
                want = wanted(m, nums)
                if given != want:
                    show = "/".join("-" if x is None else str(x) for x in want)
                    fail(m.where, f"{t.name}.{m.name}: the ERRIDs it writes are {show}")

    def emit(t, out):
        # The fixed, length-value and optional IE members take the
        # generator's own forms; this family adds the pseudo length's end,
        # the conditional members and the bits=every remainder.
        n = t.name
        w = catalogue.BodyWriter(t, out)
        if any(m.opt and m.field["kind"] in ("TV", "TLV") for m in t.members):
            w.later_table()
        w.opening()
        out.append("  int32_t pos = start;")
        loc = 0
        for m in t.members:
            f = m.field
            if f.get("end_of_l2"):
                out.append("  // Where the pseudo length would end; nothing is read.")
                w.short_fail(m, "  ", False)
            elif takes_rest(m) and f["by"] == "copy":
                keep_max = int(m.args[0])
                out.append("  {")
                out.append("    const int32_t rest = end - pos;")
                out.append(f"    SetLocation(&r->loc[{loc}], pos, rest);")
                out.append("    if (rest > 0) {")
                out.append(f"      const int32_t keep = rest < {keep_max} ? rest : {keep_max};")
                out.append(f"      CopyBits(BitSink(r->{m.name}, sizeof r->{m.name}), 0, in, pos, "
                           "keep);")
                out.append(f"      r->{m.name}_bits = keep;")
                out.append("    }")
                out.append("  }")
                out.append("  return length;")
                out.append("}")
                break
            elif takes_rest(m):
                error = w.nums[m.name][1]
                out.append("  {")
                out.append("    // The structure takes every bit left and must use them all.")
                out.append("    const int32_t rest = end - pos;")
                out.append("    if (rest < 0) return kDecodeTooShort;")
                out.append(f"    if ({f['by']}(in, pos, &r->{m.name}, rest) != rest) {{")
                out.append(f"      WriteDecodeError({error}, \"Error decoding subfield "
                           f"{m.name}\");")
                out.append("      return kDecodeTooShort;")
                out.append("    }")
                out.append("    pos = end;")
                out.append("  }")
            elif f.get("if") is not None:
                owner, field, value = f["if"]
                code = f.get("fail") or "kDecodeTooShort"
                out.append(f"  if (r->{owner}.{field} == {value}) {{")
                out.append(f"    r->{m.name}_present = 1;")
                w.take_fixed(m, "pos", f["hi"], "    ", False, loc, code)
                out.append(f"    pos += {f['hi']};")
                w.short_fail(m, "    ", False, code)
                out.append("  }")
            else:
                w.member(m, loc)
            if m.has_loc():
                loc += 1
        else:
            out.append("  return pos - start;")
            out.append("}")
        out.append("")
        out.append(f"DecodeResult DecodeL3_{n}(BitSource data, int32_t start, rec::{n}* r, "
                   "int32_t length) {")
        out.append(f"  const DecodeResult res = Decode_{n}(data, start + 24, r, length - 24);")
        out.append("  return res < 0 ? res : res + 24;")
        out.append("}")
        out.append("")

    catalogue.OWN_BODY_FORMS[HEADER] = emit
    catalogue.FAMILIES.append(catalogue.Family("pseudo-length RR messages", check=check))
