// The "name = value" form.

#include <cstdio>
#include <cstring>

#include "asn1/print.h"
#include "print_out.h"

namespace asn1 {
namespace {

using printing::Out;
using printing::vnSimple;

// Recursive: a SEQUENCE or CHOICE becomes a braced block with its contents one indentStep deeper,
// and other values take one line each. A null value writes nothing, so a CHOICE without a chosen
// value prints just its braces.
void nm(const Schema& s, const Value* v, const char* rawName, int ind, Out& o,
        const NamedStyle& st) {
  if (!v || !o.ok) return;
  char fixed[160];
  const char* name = rawName;
  // Only a name containing '-' is copied, and the copy is cut at 159 characters; other names are
  // used in place at full length.
  if (st.underscoreNames && std::strchr(rawName, '-')) {
    size_t n = 0;
    for (; rawName[n] && n + 1 < sizeof fixed; ++n) fixed[n] = rawName[n] == '-' ? '_' : rawName[n];
    fixed[n] = 0;
    name = fixed;
  }
  switch (v->kind) {
    case Kind::Sequence: {
      o.spaces(ind);
      o.put(name);
      o.lit(" {\n");
      for (uint32_t i = 0; i < v->count && o.ok; ++i)
        if (v->items[i]) nm(s, v->items[i], memberName(s, v, i), ind + st.indentStep, o, st);
      o.spaces(ind);
      o.lit("}\n");
      break;
    }
    case Kind::Choice: {
      o.spaces(ind);
      o.put(name);
      o.lit(" {\n");
      // For an unknown alternative, count holds its number: 5 prints as "extension5".
      if (v->flags & kUnknownAlt) {
        char alt[32];
        std::snprintf(alt, sizeof alt, "extension%u", v->count);
        nm(s, v->chosen, alt, ind + st.indentStep, o, st);
      } else {
        nm(s, v->chosen, chosenName(s, v), ind + st.indentStep, o, st);
      }
      o.spaces(ind);
      o.lit("}\n");
      break;
    }
    // A list has no braces of its own: items stay at the same indentation as name[0], name[1],
    // nested lists give name[0][1], and an empty list prints nothing.
    case Kind::SequenceOf: {
      size_t len = std::strlen(name);
      char item[160];
      for (uint32_t i = 0; i < v->count && o.ok; ++i) {
        // Cutting the name at 120 leaves room for the brackets and a ten-digit index.
        std::snprintf(item, sizeof item, "%.*s[%u]", int(len > 120 ? 120 : len), name, i);
        nm(s, v->items[i], item, ind, o, st);
      }
      break;
    }
    case Kind::OctetString:
      o.spaces(ind);
      if (st.octets) {
        // The hook writes the rest of the line, name included. The null sink arguments are
        // replaced by the bridge in printNamed.
        if (o.ok) o.ok = st.octets(st.hookCtx, name, v->bytes, v->count, nullptr, nullptr);
        break;
      }
      o.put(name);
      o.lit(" = 0x");
      o.hex(v->bytes, v->count, false);
      o.lit("\n");
      break;
    default:
      o.spaces(ind);
      o.put(name);
      o.lit(" = ");
      vnSimple(s, v, o);
      o.lit("\n");
  }
}

}  // namespace

bool printNamed(const Schema& s, const Value* v, const char* printName, Sink sink, void* ctx,
                const NamedStyle& style) {
  if (!v) return false;
  Out o(sink, ctx);
  // A copy, so hookCtx can point at the bridge while the bridge still reads the caller's own
  // hookCtx from style.
  NamedStyle st = style;
  // The octet hook writes through the same sink.
  struct Bridge {
    const NamedStyle* user;
    Sink sink;
    void* ctx;
  } bridge{&style, sink, ctx};
  if (style.octets) {
    st.hookCtx = &bridge;
    st.octets = [](void* b, const char* name, const uint8_t* d, size_t n, Sink, void*) {
      auto* br = static_cast<Bridge*>(b);
      return br->user->octets(br->user->hookCtx, name, d, n, br->sink, br->ctx);
    };
  }
  nm(s, v, printName, 0, o, st);
  return o.ok;
}

}  // namespace asn1
