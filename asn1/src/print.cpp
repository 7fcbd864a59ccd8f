// Value printers.

#include "asn1/print.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace asn1 {
namespace {

class Out {
 public:
  Out(Sink sink, void* ctx) : sink_(sink), ctx_(ctx) {}
  bool ok = true;
  // In-place printing of contained values (null: left as hex).
  const InPlace* inPlace = nullptr;
  // The member path of what is being printed, one step a level; made into
  // text only for a failure report.
  struct Step {
    const char* name;  // null: the list index
    uint32_t index;
  };
  std::vector<Step> steps;
  std::string path() const {
    std::string p;
    for (const Step& st : steps) {
      if (st.name == nullptr) {
        p += '[';
        p += std::to_string(st.index);
        p += ']';
      } else {
        if (!p.empty()) p += '.';
        p += st.name;
      }
    }
    return p;
  }
  int nesting = 0;
  void put(const char* s, size_t n) {
    if (ok && n) ok = sink_(ctx_, s, n);
  }
  void put(const char* s) { put(s, std::strlen(s)); }
  void spaces(int n) {
    static const char sp[] = "                                                                ";
    while (n > 0 && ok) {
      int k = n > 64 ? 64 : n;
      put(sp, size_t(k));
      n -= k;
    }
  }
  void num(int64_t v) {
    // snprintf took a quarter of the printing time.
    char b[32];
    const auto r = std::to_chars(b, b + sizeof b, v);
    put(b, size_t(r.ptr - b));
  }
  void integer(const Value* v) {
    if (!(v->flags & kUnsignedInt)) return num(v->i);
    char b[32];
    int n = std::snprintf(b, sizeof b, "%" PRIu64, uint64_t(v->i));
    put(b, size_t(n));
  }
  void bits(const Value* v) {
    char buf[256];
    size_t k = 0;
    buf[k++] = '\'';
    for (uint32_t i = 0; i < v->count && ok; ++i) {
      buf[k++] = (v->bytes[i / 8] >> (7 - (i & 7))) & 1 ? '1' : '0';
      if (k >= sizeof buf - 4) {
        put(buf, k);
        k = 0;
      }
    }
    buf[k++] = '\'';
    buf[k++] = 'B';
    put(buf, k);
  }
  void hex(const uint8_t* d, size_t n, bool quoted) {
    static const char digits[] = "0123456789ABCDEF";
    char buf[258];
    size_t k = 0;
    if (quoted) buf[k++] = '\'';
    for (size_t i = 0; i < n && ok; ++i) {
      buf[k++] = digits[d[i] >> 4];
      buf[k++] = digits[d[i] & 15];
      if (k >= sizeof buf - 4) {
        put(buf, k);
        k = 0;
      }
    }
    if (quoted) {
      buf[k++] = '\'';
      buf[k++] = 'H';
    }
    put(buf, k);
  }

 private:
  Sink sink_;
  void* ctx_;
};

bool constructed(const Value* v) {
  return v->kind == Kind::Sequence || v->kind == Kind::SequenceOf;
}

// ---- X.680 value notation

void vn(const Schema& s, const Value* v, int ind, Out& o);

void vnSimple(const Schema& s, const Value* v, Out& o) {
  switch (v->kind) {
    case Kind::Null:
      o.put("NULL");
      break;
    case Kind::Boolean:
      o.put(v->i ? "TRUE" : "FALSE");
      break;
    case Kind::Integer:
      o.integer(v);
      break;
    case Kind::Enumerated:
      if (v->flags & kUnknownAlt)
        o.num(v->i);
      else
        o.put(enumName(s, v));
      break;
    case Kind::BitString:
      o.bits(v);
      break;
    case Kind::OctetString:
    case Kind::Open:
    case Kind::ObjectId:
      o.hex(v->bytes, v->count, true);
      break;
    case Kind::String:
      o.put("\"");
      o.put(reinterpret_cast<const char*>(v->bytes), v->count);
      o.put("\"");
      break;
    default:
      break;
  }
}

bool vnInner(const Schema& s, const Value* parent, uint32_t index, const Value* m, int ind, Out& o);

// Path steps for the failure report.
struct PathStep {
  PathStep(Out& o, const char* name, bool index, uint32_t i) : o_(o) {
    if (o.inPlace) o.steps.push_back({index ? nullptr : name, i});
  }
  ~PathStep() {
    if (o_.inPlace) o_.steps.pop_back();
  }
  Out& o_;
};

void vn(const Schema& s, const Value* v, int ind, Out& o) {
  if (!v) return;
  switch (v->kind) {
    case Kind::Sequence: {
      o.put("{\n");
      bool first = true;
      for (uint32_t i = 0; i < v->count && o.ok; ++i) {
        const Value* m = v->items[i];
        if (!m) continue;
        if (!first) o.put(",\n");
        first = false;
        o.spaces(ind + 2);
        o.put(memberName(s, v, i));
        o.put(" ");
        PathStep step(o, memberName(s, v, i), false, 0);
        if (vnInner(s, v, i, m, ind + 2, o)) continue;
        if (constructed(m)) {
          o.put("\n");
          o.spaces(ind + 2);
        }
        vn(s, m, ind + 2, o);
      }
      o.put("\n");
      o.spaces(ind);
      o.put("}");
      break;
    }
    case Kind::SequenceOf: {
      if (v->count == 0) {
        o.put("{\n");
        o.spaces(ind);
        o.put("}");
        break;
      }
      o.put("{\n");
      for (uint32_t i = 0; i < v->count && o.ok; ++i) {
        if (i) o.put(",\n");
        o.spaces(ind + 2);
        PathStep step(o, nullptr, true, i);
        if (vnInner(s, v, i, v->items[i], ind + 2, o)) continue;
        vn(s, v->items[i], ind + 2, o);
      }
      o.put("\n");
      o.spaces(ind);
      o.put("}");
      break;
    }
    case Kind::Choice: {
      if (v->flags & kUnknownAlt) {
        o.num(int64_t(v->count));
        o.put(" : ");
        vnSimple(s, v->chosen, o);
        break;
      }
      o.put(chosenName(s, v));
      o.put(" : ");
      const Value* c = v->chosen;
      PathStep step(o, chosenName(s, v), false, 0);
      if (vnInner(s, v, v->count, c, ind, o)) break;
      if (c && constructed(c)) {
        o.put("\n");
        o.spaces(ind + 2);
        vn(s, c, ind + 2, o);
      } else {
        vn(s, c, ind, o);
      }
      break;
    }
    default:
      vnSimple(s, v, o);
  }
}

// Prints a contained value or a known open type in place; false when the
// member is printed as it stands.
bool vnInner(const Schema& s, const Value* parent, uint32_t index, const Value* m, int ind,
             Out& o) {
  const InPlace* ip = o.inPlace;
  if (!ip || !ip->tree || !m || o.nesting >= 8) return false;
  bool open = m->kind == Kind::Open;
  if (open) {
    if (parent->kind != Kind::Sequence || ip->tree->openType(parent, index) == kNoType)
      return false;
  } else if (m->kind != Kind::OctetString && m->kind != Kind::BitString) {
    return false;
  } else if (s.types[m->type].sub == kNoType) {
    return false;
  }
  if (ip->printsItself && ip->printsItself(ip->printsItselfCtx, s, parent, index)) return false;
  DecodeResult r = open ? ip->tree->open(parent, index) : ip->tree->contained(m);
  ++o.nesting;
  if (r) {
    if (open) {
      o.put(s.typeName(r.value->type));
      o.put(" : ");
    } else {
      o.put("CONTAINING ");
    }
    if (constructed(r.value)) {
      o.put("\n");
      o.spaces(ind);
    }
    vn(s, r.value, ind, o);
  } else {
    uint32_t t = open ? ip->tree->openType(parent, index) : s.types[m->type].sub;
    if (ip->failed) ip->failed(ip->failedCtx, o.path().c_str(), s.typeName(t), r.status);
    vnSimple(s, m, o);
    o.put(" /* ");
    o.put(s.typeName(t));
    o.put(": ");
    o.put(statusText(r.status));
    if (r.value) {
      o.put("; partial value ");
      vn(s, r.value, ind, o);
    }
    o.put(" */");
  }
  --o.nesting;
  return true;
}

// ---- name = value

void nm(const Schema& s, const Value* v, const char* rawName, int ind, Out& o,
        const NamedStyle& st) {
  if (!v || !o.ok) return;
  char fixed[160];
  const char* name = rawName;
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
      o.put(" {\n");
      for (uint32_t i = 0; i < v->count && o.ok; ++i)
        if (v->items[i]) nm(s, v->items[i], memberName(s, v, i), ind + st.indentStep, o, st);
      o.spaces(ind);
      o.put("}\n");
      break;
    }
    case Kind::Choice: {
      o.spaces(ind);
      o.put(name);
      o.put(" {\n");
      if (v->flags & kUnknownAlt) {
        char alt[32];
        std::snprintf(alt, sizeof alt, "extension%u", v->count);
        nm(s, v->chosen, alt, ind + st.indentStep, o, st);
      } else {
        nm(s, v->chosen, chosenName(s, v), ind + st.indentStep, o, st);
      }
      o.spaces(ind);
      o.put("}\n");
      break;
    }
    case Kind::SequenceOf: {
      size_t len = std::strlen(name);
      char item[160];
      for (uint32_t i = 0; i < v->count && o.ok; ++i) {
        std::snprintf(item, sizeof item, "%.*s[%u]", int(len > 120 ? 120 : len), name, i);
        nm(s, v->items[i], item, ind, o, st);
      }
      break;
    }
    case Kind::OctetString:
      o.spaces(ind);
      if (st.octets) {
        if (o.ok) o.ok = st.octets(st.hookCtx, name, v->bytes, v->count, nullptr, nullptr);
        break;
      }
      o.put(name);
      o.put(" = 0x");
      o.hex(v->bytes, v->count, false);
      o.put("\n");
      break;
    default:
      o.spaces(ind);
      o.put(name);
      o.put(" = ");
      vnSimple(s, v, o);
      o.put("\n");
  }
}

}  // namespace

bool printValueNotationBody(const Schema& s, const Value* v, int indent, Sink sink, void* ctx) {
  Out o(sink, ctx);
  vn(s, v, indent, o);
  return o.ok;
}

bool printValueNotation(const Schema& s, const Value* v, Sink sink, void* ctx) {
  if (!v) return false;
  Out o(sink, ctx);
  o.put("value ");
  o.put(s.typeName(v->type));
  o.put(" ::= ");
  vn(s, v, 0, o);
  o.put("\n");
  return o.ok;
}

bool printValueNotation(const Schema& s, const Value* v, Sink sink, void* ctx,
                        const InPlace& inPlace) {
  if (!v) return false;
  Out o(sink, ctx);
  o.inPlace = &inPlace;
  o.put("value ");
  o.put(s.typeName(v->type));
  o.put(" ::= ");
  vn(s, v, 0, o);
  o.put("\n");
  return o.ok;
}

bool printNamed(const Schema& s, const Value* v, const char* printName, Sink sink, void* ctx,
                const NamedStyle& style) {
  if (!v) return false;
  Out o(sink, ctx);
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

bool StringSink::write(void* self, const char* text, size_t n) {
  auto* s = static_cast<StringSink*>(self);
  if (s->len + n + 1 > s->cap) return false;
  std::memcpy(s->buf + s->len, text, n);
  s->len += n;
  s->buf[s->len] = 0;
  return true;
}

}  // namespace asn1
