// The multi-decode interface: one decoded tree held for the caller between
// Sigvane_Multi and Sigvane_free_Multi, walked through exported functions.
// The caller's object holds only a handle; a node of a tree that was freed
// or replaced is recognised by its generation and never dereferenced.

#include <string.h>

#include <memory>

#include "nr.h"
#include "platform/export.h"
#include "rrc/nr/sigvane38331.h"

namespace rrc::nr {
namespace {

// Stored at the start of the caller's object and compared together with the generation, so an
// object that was never filled by WriteHandle is not taken for a handle.
constexpr uint32_t kObjectMagic = 0x4F524E53;  // "SNRO"

// The tree owns the values and root points into it, so the two are dropped together. A held tree
// with a null root is a valid state: the decode gave no value or was never started.
struct Multi {
  std::unique_ptr<asn1::Tree> tree;
  const asn1::Value* root = nullptr;
  uint64_t generation = 1;  // a zeroed object never names a tree
  bool held = false;

  void Release() {
    tree.reset();
    root = nullptr;
    held = false;
    // Raised even when nothing was held, so handles and nodes given out earlier stop matching. The
    // first decode moves it from 1 to 2, and freeing that tree moves it to 3.
    ++generation;
  }
};

// There is one state for the whole library, so a new decode replaces the tree of an earlier one
// even when the callers passed different objects.
Multi& State() {
  static Multi multi;
  return multi;
}

// The object needs 16 writable bytes: the magic at 0, a zero word at 4 and the generation at 8.
// memcpy is used because the caller's pointer need not be aligned.
void WriteHandle(void* object, uint64_t generation) {
  auto* p = static_cast<unsigned char*>(object);
  const uint32_t magic = kObjectMagic, zero = 0;
  memcpy(p, &magic, 4);
  memcpy(p + 4, &zero, 4);
  memcpy(p + 8, &generation, 8);
}

// The object names the tree held now.
bool HoldsCurrent(const void* object) {
  if (object == nullptr) return false;
  const Multi& m = State();
  uint32_t magic;
  uint64_t generation;
  memcpy(&magic, object, 4);
  memcpy(&generation, static_cast<const unsigned char*>(object) + 8, 8);
  return m.held && magic == kObjectMagic && generation == m.generation;
}

// Every export that takes a node comes through here first. The pointer in the node may belong to a
// destroyed tree, so the generation is compared before the pointer is handed on.
const asn1::Value* Live(const SigvaneNode& node) {
  const Multi& m = State();
  if (!m.held || node.generation != m.generation) return nullptr;
  return static_cast<const asn1::Value*>(node.value);
}

void SetNode(SigvaneNode* out, const asn1::Value* v) {
  if (out == nullptr) return;
  // Generation 0 marks an empty node. The state starts at 1 and counts up, so Live refuses such a
  // node.
  out->generation = v != nullptr ? State().generation : 0;
  out->value = v;
}

int DecodeMulti(unsigned channelType, const uint8_t* data, int length, char* text, int* outLength,
                int textSize, int mode, void* object) {
  Multi& m = State();
  // Done before the arguments are looked at, so nodes of the previous tree go stale even when this
  // call decodes nothing.
  m.Release();
  m.tree = std::make_unique<asn1::Tree>(asn1::nr::schema());
  m.held = true;
  const size_t size = text != nullptr && textSize > 0 ? size_t(textSize) : 0;
  BoundedText out;
  out.buffer = text;
  out.bound = size;
  // Printing continues after text already in the buffer, so the caller must initialise it. With
  // "abc" there, the 14-character header starts at offset 3.
  out.length = size > 0 ? strnlen(text, size) : 0;
  if (mode == 1) {
    static const char kHeader[] = "[OBJ Data] : \n";
    BoundedText::Sink(&out, kHeader, sizeof kHeader - 1);
  }
  // Only the low byte selects the channel, so 0x0104 is looked up as 4. An unknown channel still
  // yields a handle, but one whose root is null.
  const Channel* ch = FindChannel(channelType & 0xFF);
  if (ch != nullptr && ch->multiName != nullptr && data != nullptr && length > 0) {
    asn1::DecodeResult r = m.tree->decode(ch->type, data, size_t(length));
    // A failed decode keeps what it decoded for the caller to look at.
    m.root = r.value;
    if (r && mode == 1) PrintValue(m.tree->schema(), r.value, ch->multiName, out);
  }
  if (object != nullptr) {
    WriteHandle(object, m.generation);
  } else {
    m.Release();  // nobody could free it
  }
  // Counted again from the buffer, so text that was there before the call is included.
  if (outLength != nullptr) *outLength = int(size > 0 ? strnlen(text, size) : 0);
  return 0;
}

}  // namespace
}  // namespace rrc::nr

using rrc::nr::Live;
using rrc::nr::SetNode;

TOVAN_EXPORT int Sigvane_Multi(unsigned channelType, const unsigned char* data, int length,
                               char* text, int* outLength, int textSize, int mode, void* object) {
  try {
    return rrc::nr::DecodeMulti(channelType, data, length, text, outLength, textSize, mode, object);
  } catch (...) {
    // Drops a half-built tree. The handle is written only after decoding and printing, so the
    // caller's object has not been given a new one at this point.
    rrc::nr::State().Release();
    return -1;
  }
}

TOVAN_EXPORT int Sigvane_free_Multi(unsigned /*channelType*/, void* object) {
  // The tree holds every member the decode took; an object that names no
  // tree held now leaves the current one alone.
  if (rrc::nr::HoldsCurrent(object)) rrc::nr::State().Release();
  return 0;
}

TOVAN_EXPORT int Sigvane_Multi_Root(const void* object, SigvaneNode* out) {
  const asn1::Value* v = rrc::nr::HoldsCurrent(object) ? rrc::nr::State().root : nullptr;
  SetNode(out, v);
  return v != nullptr ? 1 : 0;
}

// Returns -1 for a stale node, a null name, a node without members or a name the type does not
// know; 0 for a known member that is absent; 1 for one that is present; and 2 for one that holds
// its default.
TOVAN_EXPORT int Sigvane_Multi_Member(SigvaneNode node, const char* name, SigvaneNode* out) {
  // Cleared first so that failing returns leave an empty node. The input node is passed by value,
  // so the caller may give the same variable as out.
  SetNode(out, nullptr);
  const asn1::Value* v = Live(node);
  if (v == nullptr || name == nullptr) return -1;
  if (v->kind != asn1::Kind::Sequence && v->kind != asn1::Kind::Choice) return -1;
  bool known = false;
  const asn1::Value* m = asn1::member(asn1::nr::schema(), v, name, &known);
  if (!known) return -1;
  if (m == nullptr) return 0;
  SetNode(out, m);
  return (m->flags & asn1::kDefaulted) ? 2 : 1;
}

// Returns the position of the chosen alternative, or 0 when there is none. The name is then an
// empty string, not null.
TOVAN_EXPORT int Sigvane_Multi_Chosen(SigvaneNode node, SigvaneNode* out, const char** name) {
  SetNode(out, nullptr);
  if (name != nullptr) *name = "";
  asn1::Ref r(Live(node));
  const uint32_t position = r.choice();
  if (position == 0) return 0;
  SetNode(out, r.chosen().value());
  if (name != nullptr) *name = asn1::chosenName(asn1::nr::schema(), r.value());
  return int(position);
}

TOVAN_EXPORT int Sigvane_Multi_Value(SigvaneNode node, long long* out) {
  const asn1::Value* v = Live(node);
  if (v == nullptr) return 0;
  if (v->kind != asn1::Kind::Integer && v->kind != asn1::Kind::Enumerated &&
      v->kind != asn1::Kind::Boolean)
    return 0;
  if (out != nullptr) *out = v->i;
  return 1;
}

// Returns the full length in bits even when capacity cuts the copy, so a call with a null buffer
// can ask for the size.
TOVAN_EXPORT int Sigvane_Multi_Bits(SigvaneNode node, unsigned char* out, int capacity) {
  asn1::Ref r(Live(node));
  if (!r || r.value()->kind != asn1::Kind::BitString) return -1;
  // Rounds up to whole octets: 10 bits give (10 + 7) / 8 = 2.
  size_t n = (size_t(r.bitCount()) + 7) / 8;
  if (out != nullptr && capacity > 0 && n > 0)
    memcpy(out, r.bitOctets(), n < size_t(capacity) ? n : size_t(capacity));
  return int(r.bitCount());
}

TOVAN_EXPORT int Sigvane_Multi_Octets(SigvaneNode node, unsigned char* out, int capacity) {
  asn1::Ref r(Live(node));
  if (r.octets() == nullptr) return -1;
  size_t n = r.octetCount();
  if (out != nullptr && capacity > 0 && n > 0)
    memcpy(out, r.octets(), n < size_t(capacity) ? n : size_t(capacity));
  return int(n);
}

TOVAN_EXPORT int Sigvane_Multi_Count(SigvaneNode node) {
  const asn1::Value* v = Live(node);
  if (v == nullptr || v->kind != asn1::Kind::SequenceOf) return -1;
  return int(v->size());
}

TOVAN_EXPORT int Sigvane_Multi_Item(SigvaneNode node, int index, SigvaneNode* out) {
  SetNode(out, nullptr);
  const asn1::Value* v = Live(node);
  if (v == nullptr || index < 0) return 0;
  const asn1::Value* item = v->at(size_t(index));
  SetNode(out, item);
  return item != nullptr ? 1 : 0;
}

TOVAN_EXPORT int Sigvane_Multi_Print(SigvaneNode node, const char* name, char* text, int textSize) {
  if (text == nullptr || textSize <= 0) return 0;
  // Emptied before the node is checked, so a stale node leaves an empty string instead of old
  // text.
  text[0] = '\0';
  const asn1::Value* v = Live(node);
  if (v == nullptr) return 0;
  rrc::nr::BoundedText out;
  out.buffer = text;
  out.bound = size_t(textSize);
  // An exception must not leave the export. Whatever was printed before it stays in the buffer and
  // is counted in the result.
  try {
    rrc::nr::PrintValue(asn1::nr::schema(), v, name != nullptr ? name : "value", out);
  } catch (...) {
  }
  return int(out.length);
}
