// JSON form of decoded values.

#include "asn1/json.h"

#include <charconv>
#include <cstring>

#include "jsonl/writer.h"
#include "member_path.h"

namespace asn1 {
namespace {

// Appends a decoded value tree to one string as JSON text. value() recurses through the containers
// and hands members to member(), which offers them to the caller's hook, then to inner() for
// decoding in place, and otherwise back to value(); leaves end in simple(). inner() calls value()
// again on what it decoded, so one recursion runs through both. The steps linked from top follow
// that recursion, and inner() turns them into a path when a decode fails.
struct Walk {
  const Schema& s;
  std::string& out;
  const InPlace* inPlace;
  const JsonInner* other;
  int nesting = 0;  // in-place decodes inside each other
  // The member path, for failure reports.
  const MemberStep* top = nullptr;

  // The buffer holds the longest value, 20 characters for the lowest int64_t with its sign, so
  // r.ec needs no test.
  void num(int64_t v) {
    char b[24];
    const auto r = std::to_chars(b, b + sizeof b, v);
    out.append(b, size_t(r.ptr - b));
  }
  void unum(uint64_t v) {
    char b[24];
    const auto r = std::to_chars(b, b + sizeof b, v);
    out.append(b, size_t(r.ptr - b));
  }
  // Member names are identifiers; escaped all the same.
  void key(const char* name) {
    jsonl::AppendString(out, name);
    out += ':';
  }
  // The member's name with the length the tables keep for it.
  void key(const Value* v, uint32_t index) {
    const TypeInfo& t = s.types[v->type];
    // An index outside the type's table still writes an empty key, which keeps the object well
    // formed.
    if (index >= t.count) return key("");
    const MemberInfo& m = s.members[t.first + index];
    const char* n = s.names + m.name;
    jsonl::AppendString(out, std::string_view(n, m.nameLength != 0 ? m.nameLength : strlen(n)));
    out += ':';
  }
  const char* name(const Value* v, uint32_t index) const {
    const TypeInfo& t = s.types[v->type];
    return index < t.count ? s.names + s.members[t.first + index].name : "";
  }

  void simple(const Value* v) {
    switch (v->kind) {
      case Kind::Null:
        out += "null";
        break;
      case Kind::Boolean:
        out += v->i ? "true" : "false";
        break;
      case Kind::Integer:
        // Both cases share the same 64 bits in i: with all of them set, the flag gives
        // 18446744073709551615, without it -1.
        if (v->flags & kUnsignedInt)
          unum(uint64_t(v->i));
        else
          num(v->i);
        break;
      case Kind::Enumerated:
        // One shape whatever the value: an extension item the schema lacks
        // has a null name, so that a reader of "name" need not guess.
        out += '{';
        key("name");
        if (v->flags & kUnknownAlt)
          out += "null";
        else
          jsonl::AppendString(out, name(v, uint32_t(v->i)));
        out += ',';
        key("number");
        num(v->i);
        out += '}';
        break;
      case Kind::BitString:
        out += "{\"bits\":";
        unum(v->count);
        out += ",\"hex\":";
        // The count is in bits and rounds up to octets: 13 bits give (13 + 7) / 8 = 2. "bits"
        // tells a reader how much of the last octet counts.
        jsonl::AppendHex(out, v->bytes, (size_t(v->count) + 7) / 8);
        out += '}';
        break;
      case Kind::OctetString:
      case Kind::Open:
      case Kind::ObjectId:
        jsonl::AppendHex(out, v->bytes, v->count);
        break;
      case Kind::String:
        jsonl::AppendString(out,
                            std::string_view(reinterpret_cast<const char*>(v->bytes), v->count));
        break;
      default:
        out += "null";
    }
  }

  static bool mayBeInner(const Value* m) {
    return m &&
           (m->kind == Kind::Open || m->kind == Kind::OctetString || m->kind == Kind::BitString);
  }

  // A member of parent at index, decoded in place where it can be.
  void member(const Value* parent, uint32_t index, const Value* m) {
    // A hook that returns false must have appended nothing, because the value is then written
    // below as if the hook had not been asked.
    if (other && m && m->kind == Kind::OctetString && parent->kind == Kind::Sequence &&
        other->write(other->ctx, s, parent, index, m, out))
      return;
    if (inPlace && mayBeInner(m) && inner(parent, index, m)) return;
    value(m);
  }

  void value(const Value* v) {
    if (!v) {
      out += "null";
      return;
    }
    switch (v->kind) {
      case Kind::Sequence: {
        out += '{';
        bool first = true;
        for (uint32_t i = 0; i < v->count; ++i) {
          const Value* m = v->items[i];
          if (!m) continue;
          // The comma depends on what was written, not on i: with member 0 absent, member 1 comes
          // first and takes none.
          if (!first) out += ',';
          first = false;
          const char* n = name(v, i);
          key(v, i);
          // Unlinked at the end of each pass, so the next member starts from the container's own
          // path.
          StepDown step(top, n, 0);
          member(v, i, m);
        }
        out += '}';
        break;
      }
      case Kind::SequenceOf:
        out += '[';
        for (uint32_t i = 0; i < v->count; ++i) {
          if (i) out += ',';
          StepDown step(top, nullptr, i);
          member(v, i, v->items[i]);
        }
        out += ']';
        break;
      case Kind::Choice:
        out += '{';
        if (v->flags & kUnknownAlt) {
          out += "\"$unknown\":{\"index\":";
          // For an unknown alternative, count holds its index.
          unum(v->count);
          out += ",\"hex\":";
          if (v->chosen && v->chosen->kind == Kind::Open)
            jsonl::AppendHex(out, v->chosen->bytes, v->chosen->count);
          else
            out += "\"\"";
          out += '}';
        } else {
          const char* n = name(v, v->count);
          key(v, v->count);
          StepDown step(top, n, 0);
          member(v, v->count, v->chosen);
        }
        out += '}';
        break;
      default:
        simple(v);
    }
  }

  // As the value-notation printer decides: true when written in place.
  bool inner(const Value* parent, uint32_t index, const Value* m) {
    const InPlace* ip = inPlace;
    // Every false return comes before the first append, so member() can still write the value
    // plainly. Eight decodes may nest; a ninth level stays hex, which bounds the recursion.
    if (!ip->tree || nesting >= 8) return false;
    const bool open = m->kind == Kind::Open;
    if (open) {
      if (parent->kind != Kind::Sequence || ip->tree->openType(parent, index) == kNoType)
        return false;
    } else if (s.types[m->type].sub == kNoType) {
      return false;
    }
    if (ip->printsItself && ip->printsItself(ip->printsItselfCtx, s, parent, index)) return false;
    DecodeResult r = open ? ip->tree->open(parent, index) : ip->tree->contained(m);
    const uint32_t t = open ? ip->tree->openType(parent, index) : s.types[m->type].sub;
    out += "{\"$hex\":";
    if (m->kind == Kind::BitString)
      jsonl::AppendHex(out, m->bytes, (size_t(m->count) + 7) / 8);
    else
      jsonl::AppendHex(out, m->bytes, m->count);
    // An open type names the type its object set gives; a contained value
    // the type of its CONTAINING constraint, as the text does.
    out += open ? ",\"$type\":" : ",\"$containing\":";
    // A failed decode may have no value to ask, so the name then comes from t.
    jsonl::AppendString(out, s.typeName(r ? r.value->type : t));
    ++nesting;
    if (r) {
      out += ",\"$value\":";
      value(r.value);
    } else {
      // Inner values link their steps to the same chain, so the path runs from the outermost value
      // down to this member.
      if (ip->failed) ip->failed(ip->failedCtx, memberPath(top).c_str(), s.typeName(t), r.status);
      out += ",\"$error\":";
      jsonl::AppendString(out, statusText(r.status));
      out += ",\"$partial\":";
      // Becomes null when nothing of the value was read.
      value(r.value);
    }
    --nesting;
    out += '}';
    return true;
  }
};

}  // namespace

// Text already in out is kept. Either hook pointer may be null, which turns off that way of
// writing inner values.
void appendJson(const Schema& s, const Value* v, std::string& out, const InPlace* inPlace,
                const JsonInner* inner) {
  Walk w{s, out, inPlace, inner};
  w.value(v);
}

}  // namespace asn1
