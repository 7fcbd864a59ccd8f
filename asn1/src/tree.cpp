// Schema look-ups, the arena and access by name.

#include "asn1/tree.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/startup_pool.h"

namespace asn1 {

const char* statusText(Status s) {
  switch (s) {
    case Status::Ok:
      return "ok";
    case Status::Truncated:
      return "input ends too early";
    case Status::Invalid:
      return "invalid encoding";
    case Status::TooDeep:
      return "nesting too deep";
    case Status::TooLarge:
      return "decoded value too large";
    case Status::BadType:
      return "no such type";
  }
  return "?";
}

namespace {

// Assigned types by name, the first of a name across the modules; a
// "Module.Type" look-up goes through the same entry and, when the first of
// the name is in another module, through the others of that name. Built
// once per schema from the name pool, without a string of its own per type.
struct TypeIndex {
  std::unordered_map<std::string_view, uint32_t> byName;
  // Whether more than one module assigns a name: only then are the other
  // types searched.
  std::unordered_map<std::string_view, bool> shared;
};

const TypeIndex& indexOf(const Schema& s) {
  // One index per schema, built once.
  static std::mutex mu;
  static std::unordered_map<const Schema*, std::unique_ptr<TypeIndex>> all;
  std::lock_guard<std::mutex> lock(mu);
  auto& slot = all[&s];
  if (!slot) {
    auto idx = std::make_unique<TypeIndex>();
    idx->byName.reserve(s.typeCount);
    for (uint32_t t = 0; t < s.typeCount; ++t) {
      const TypeInfo& ti = s.types[t];
      if (!(ti.flags & kAssigned)) continue;
      if (!idx->byName.emplace(std::string_view(s.names + ti.name), t).second)
        idx->shared[std::string_view(s.names + ti.name)] = true;
    }
    slot = std::move(idx);
  }
  return *slot;
}

}  // namespace

uint32_t Schema::findType(std::string_view name) const {
  const TypeIndex& idx = indexOf(*this);
  auto it = idx.byName.find(name);
  if (it != idx.byName.end()) return it->second;
  // "Module.Type": type names hold no dot, module names may.
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return kNoType;
  const std::string_view module = name.substr(0, dot), type = name.substr(dot + 1);
  it = idx.byName.find(type);
  if (it == idx.byName.end()) return kNoType;
  auto inModule = [&](uint32_t t) { return module == modules[types[t].module]; };
  if (inModule(it->second)) return it->second;
  if (idx.shared.find(type) == idx.shared.end()) return kNoType;
  for (uint32_t t = 0; t < typeCount; ++t)
    if ((types[t].flags & kAssigned) && type == std::string_view(names + types[t].name) &&
        inModule(t))
      return t;
  return kNoType;
}

int Schema::findMember(uint32_t t, std::string_view name) const {
  if (t >= typeCount) return -1;
  const TypeInfo& ti = types[t];
  if (ti.kind != Kind::Sequence && ti.kind != Kind::Choice && ti.kind != Kind::Enumerated)
    return -1;
  for (uint32_t i = 0; i < ti.count; ++i)
    if (name == std::string_view(names + members[ti.first + i].name)) return int(i);
  return -1;
}

uint64_t Value::bitsValue() const {
  if (kind != Kind::BitString) return 0;
  uint64_t v = 0;
  uint32_t n = count < 64 ? count : 64;
  for (uint32_t k = 0; k < n; ++k) v = (v << 1) | ((bytes[k / 8] >> (7 - (k & 7))) & 1);
  return v;
}

void Arena::FreeBlock::operator()(unsigned char* p) const noexcept {
  platform::DeleteUnlessPooled{}(p);
}

void* Arena::allocBlock(size_t n) {
  const size_t used = this->used();  // never past the limit
  if (n > limit_ - used) return nullptr;
  size_t size = n > 32768 ? n : 32768;
  if (!blocks_.empty() && blocks_.back().size < 1048576 && n <= 1048576)
    size = std::max(size, blocks_.back().size * 2);
  unsigned char* mem = nullptr;
  if (blocks_.empty()) {
    // The first block from the program's startup pool where it has one: its
    // pages then come in one fault, not one each as the tree first grows
    // into them. Large enough that most messages never need a second.
    constexpr size_t kPooledFirst = size_t(512) << 10;
    const size_t pooledSize = std::max(size, kPooledFirst);
    if (void* p = platform::TakeFromStartupPool(pooledSize)) {
      mem = static_cast<unsigned char*>(p);
      size = pooledSize;
    }
  }
  if (mem == nullptr) mem = new unsigned char[size];
  blocks_.push_back(Block{std::unique_ptr<unsigned char[], FreeBlock>(mem), size});
  usedBefore_ = used;
  start_ = cur_ = blocks_.back().mem.get();
  // The inline path checks only the block's end: the block offers no more
  // than the limit leaves, so that the limit holds between blocks too.
  end_ = start_ + std::min(size, limit_ - used);
  void* p = cur_;
  cur_ += n;
  return p;
}

void Arena::reset() {
  // Keep the memory for the next decode, as one block as large as this
  // decode's blocks together (up to a bound): freed and taken again at every
  // large message, it went back to the system each time.
  if (blocks_.size() > 1) {
    constexpr size_t kKept = size_t(4) << 20;
    size_t total = 0;
    for (const Block& b : blocks_) total += b.size;
    const size_t size = std::min(total, kKept);
    blocks_.clear();
    blocks_.push_back(
        Block{std::unique_ptr<unsigned char[], FreeBlock>(new unsigned char[size]), size});
  }
  if (!blocks_.empty()) {
    start_ = cur_ = blocks_[0].mem.get();
    end_ = start_ + std::min(blocks_[0].size, limit_);
  } else {
    start_ = cur_ = end_ = nullptr;
  }
  usedBefore_ = 0;
}

const Value* member(const Schema& s, const Value* v, std::string_view name, bool* known) {
  if (known) *known = false;
  if (!v) return nullptr;
  int i = s.findMember(v->type, name);
  if (i < 0) return nullptr;
  if (known) *known = true;
  if (v->kind == Kind::Sequence) return uint32_t(i) < v->count ? v->items[i] : nullptr;
  if (v->kind == Kind::Choice)
    return v->count == uint32_t(i) && !(v->flags & kUnknownAlt) ? v->chosen : nullptr;
  return nullptr;
}

const Value* path(const Schema& s, const Value* v, std::string_view names, bool* known) {
  if (known) *known = true;
  while (v && !names.empty()) {
    size_t slash = names.find('/');
    std::string_view part = names.substr(0, slash);
    names = slash == std::string_view::npos ? std::string_view() : names.substr(slash + 1);
    bool k = false;
    v = member(s, v, part, &k);
    if (!k) {
      if (known) *known = false;
      return nullptr;
    }
  }
  return v;
}

const char* memberName(const Schema& s, const Value* v, uint32_t index) {
  if (!v) return "";
  const TypeInfo& t = s.types[v->type];
  if (index >= t.count) return "";
  return s.names + s.members[t.first + index].name;
}

const char* chosenName(const Schema& s, const Value* v) {
  if (!v || v->kind != Kind::Choice || (v->flags & kUnknownAlt)) return "";
  return memberName(s, v, v->count);
}

const char* enumName(const Schema& s, const Value* v) {
  if (!v || v->kind != Kind::Enumerated || (v->flags & kUnknownAlt)) return "";
  return memberName(s, v, uint32_t(v->i));
}

}  // namespace asn1

namespace asn1 {

size_t Tree::InnerResults::home(const Value* key) const {
  // Values are arena nodes, 8-aligned: the low bits say nothing.
  const uint64_t h = (uint64_t(reinterpret_cast<uintptr_t>(key)) >> 3) * 0x9E3779B97F4A7C15ull;
  return size_t(h >> 32) & (slots_.size() - 1);
}

const DecodeResult* Tree::InnerResults::find(const Value* key) const {
  if (used_ == 0) return nullptr;
  for (size_t i = home(key);; i = (i + 1) & (slots_.size() - 1)) {
    if (slots_[i].key == key) return &slots_[i].result;
    if (slots_[i].key == nullptr) return nullptr;
  }
}

void Tree::InnerResults::put(const Value* key, const DecodeResult& r) {
  // At most half full, so that every probe meets an empty slot soon.
  if (2 * (used_ + 1) > slots_.size()) {
    std::vector<Slot> old(slots_.empty() ? 16 : slots_.size() * 2);
    old.swap(slots_);
    used_ = 0;
    for (const Slot& s : old)
      if (s.key != nullptr) put(s.key, s.result);
  }
  size_t i = home(key);
  while (slots_[i].key != nullptr && slots_[i].key != key) i = (i + 1) & (slots_.size() - 1);
  if (slots_[i].key == nullptr) ++used_;
  slots_[i] = Slot{key, r};
}

void Tree::InnerResults::clear() {
  if (used_ == 0) return;
  // A table grown by one large message is not kept for all the next ones.
  if (slots_.size() > 1024) {
    std::vector<Slot>().swap(slots_);
  } else {
    for (Slot& s : slots_) s.key = nullptr;
  }
  used_ = 0;
}

DecodeResult Tree::contained(const Value* v) {
  if (!v) return DecodeResult{};
  if (const DecodeResult* known = inner_.find(v)) return *known;
  DecodeResult r = decodeContained(v);
  inner_.put(v, r);
  return r;
}

DecodeResult Tree::open(const Value* seq, uint32_t index) {
  if (!seq || seq->kind != Kind::Sequence || index >= seq->count || !seq->items[index])
    return DecodeResult{};
  const Value* key = seq->items[index];
  if (const DecodeResult* known = inner_.find(key)) return *known;
  DecodeResult r = decodeOpen(seq, index);
  inner_.put(key, r);
  return r;
}

}  // namespace asn1
