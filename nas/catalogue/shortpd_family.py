"""The RR messages with the short protocol discriminator: the header
"shortpd" (the short PD bit and the 5-bit message type, 6 bits; the 2-bit
short layer 2 header belongs to the body), their body form and their ERRID
chain.

A short-PD body is bare (no spare_padding). Its members, in order:

    <member> shared <Type> | V bits=<n> by=<Decoder> errid=-/<error>/<short>
    <member> int <w>       | V bits=<n> by=read errid=-/-/<short>
    contents shared <BODY> | V bits=every by=DecodeCsn1_<BODY> errid=-/<error>/-

The fixed fields are read one after the other from body bit 2 (after the
short layer 2 header), each tested against the end before it is read. The
member "contents", last, is a CSN.1 structure that runs over the whole body,
from its short layer 2 header on (its grammar passes over the fixed fields
before it), and must consume every bit. The message record holds the
members in order, so a message of "contents" alone has the body's record.
"""

SHORTPD_SET = "RRShortPD"
SHORTPD_CHAIN_START = 3684
HEADER = "shortpd"
CONTENTS = "contents"


def register(catalogue):
    """Adds the family to gen_catalogue (the module, handed over once)."""
    fail = catalogue.fail
    catalogue.HEADER_BITS[HEADER] = 6

    catalogue.NUMBERING_CHAINS.append(catalogue.set_numbering_chain(SHORTPD_SET, SHORTPD_CHAIN_START))

    def ours(t):
        return t.kind == "message" and t.header == HEADER

    def check(cat):
        sets = {s["name"]: s for s in cat.sets}
        members_of_set = {msg for _, msg in sets.get(SHORTPD_SET, {"messages": []})["messages"]}
        for t in cat.types:
            if not ours(t):
                continue
            if not t.bare:
                fail(t.where, f"{t.name}: a short-PD body is bare (its message line ends in bare)")
            if cat.sets and t.name not in members_of_set:
                fail(t.where, f"{t.name} has the short-PD header but is not in {SHORTPD_SET}")
            if any(m.field is None for m in t.members):
                continue
            nums, _ = catalogue.errid_layout(t)
            for i, m in enumerate(t.members):
                f = m.field
                if f["kind"] != "V" or m.opt:
                    fail(m.where, "short-PD fields are mandatory V fields")
                    continue
                want = [None, None, None]
                if m.name == CONTENTS:
                    if i != len(t.members) - 1:
                        fail(m.where, "contents is the last member of a short-PD body")
                    if m.kind != "shared" or f["by"] != catalogue.CSN1_READER + m.args[0]:
                        fail(m.where, "contents is a CSN.1 structure filled by its "
                                      f"{catalogue.CSN1_READER}<Type>")
                        continue
                    target = cat.by_name.get(m.args[0])
                    if target is not None and (target.owner is None or catalogue.CSN1_READER
                                               not in target.owner.readers):
                        fail(m.where, f"{m.args[0]} is not a CSN.1 structure type")
                    if (f["lo"], f["hi"]) != (0, 2040):
                        fail(m.where, "contents takes the whole body: bits=every")
                    want[1] = nums[m.name][1]
                else:
                    if f["lo"] != f["hi"] or f["hi"] <= 0:
                        fail(m.where, "a fixed short-PD field has one length")
                    if f["by"] == "read":
                        if m.kind != "int" or f["hi"] > 32 or m.width() < f["hi"]:
                            fail(m.where, "by=read fills an int member wide enough")
                    elif m.kind != "shared":
                        fail(m.where, "a decoder fills a member of a registered type")
                    else:
                        want[1] = nums[m.name][1]
                    want[2] = nums[m.name][2]
                if f["errid"] is not None and f["errid"] != want:
                    show = "/".join("-" if x is None else str(x) for x in want)
                    fail(m.where, f"{t.name}.{m.name}: the ERRIDs it writes are {show}")

    def emit(t, out):
        n = t.name
        nums, _ = catalogue.errid_layout(t)
        fixed = [m for m in t.members if m.name != CONTENTS]
        contents = next((m for m in t.members if m.name == CONTENTS), None)
        out.append(f"DecodeResult Decode_{n}(BitSource data, int32_t start, rec::{n}* r, "
                   "int32_t length) {")
        out.append("  const int32_t end = ClampEnd(start, length);")
        out.append("  const BitSource in = Window(data, end);")
        if fixed:
            out.append("  // The fixed fields follow the short layer 2 header.")
            out.append("  int32_t pos = start + 2;")
        loc = 0
        for m in fixed:
            f = m.field
            w = f["hi"]
            _, error, short = nums[m.name]
            out.append(f"  if (end - pos < {w}) {{")
            out.append(f"    WriteDecodeError({short}, \"Message too short decoding subfield "
                       f"{m.name}\");")
            out.append("    return kDecodeTooShort;")
            out.append("  }")
            if f["by"] == "read":
                out.append(f"  r->{m.name} = static_cast<{catalogue.ctype_of_width(m.width())}>("
                           f"ReadBitsOutOfLine(in, pos, {w}));")
                out.append(f"  SetLocation(&r->loc[{loc}], pos, {w});")
            else:
                out.append(f"  if ({f['by']}(in, pos, &r->{m.name}, {w}) != {w}) {{")
                out.append(f"    WriteDecodeError({error}, \"Error decoding subfield {m.name}\");")
                out.append("    return kDecodeTooShort;")
                out.append("  }")
            out.append(f"  pos += {w};")
            if m.has_loc():
                loc += 1
        if contents is not None:
            _, error, _ = nums[CONTENTS]
            out.append("  // The structure runs over the whole body and must use it up.")
            out.append(f"  if ({contents.field['by']}(in, start, &r->{CONTENTS}, length) != "
                       "length) {")
            out.append(f"    WriteDecodeError({error}, \"Error decoding subfield {CONTENTS}\");")
            out.append("    return kDecodeTooShort;")
            out.append("  }")
            out.append("  return length;")
        else:
            out.append("  return pos - start;")
        out.append("}")
        out.append("")
        out.append(f"DecodeResult DecodeL3_{n}(BitSource data, int32_t start, rec::{n}* r, "
                   "int32_t length) {")
        out.append(f"  const DecodeResult res = Decode_{n}(data, start + 6, r, length - 6);")
        out.append("  return res < 0 ? res : res + 6;")
        out.append("}")
        out.append("")

    catalogue.OWN_BODY_FORMS[HEADER] = emit
    catalogue.FAMILIES.append(catalogue.Family("short-PD messages", check=check))
