// Value printers.

#include "asn1/print.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace asn1 {
namespace {

class Out {
 public:
  Out(Sink sink, void* ctx) : sink_(sink), ctx_(ctx) {}
  bool ok = true;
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
    char b[32];
    int n = std::snprintf(b, sizeof b, "%" PRId64, v);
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
      o.num(v->i);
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
