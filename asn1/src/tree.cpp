// Schema look-ups, the arena and access by name.

#include "asn1/tree.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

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

struct TypeIndex {
  std::unordered_map<std::string_view, uint32_t> byName;  // "Type" (first wins) and "Module.Type"
  std::vector<std::string> keys;
};

const TypeIndex& indexOf(const Schema& s) {
  // One index per schema, built once.
  static std::mutex mu;
  static std::unordered_map<const Schema*, std::unique_ptr<TypeIndex>> all;
  std::lock_guard<std::mutex> lock(mu);
  auto& slot = all[&s];
  if (!slot) {
    auto idx = std::make_unique<TypeIndex>();
    idx->keys.reserve(s.typeCount);
    for (uint32_t t = 0; t < s.typeCount; ++t) {
      const TypeInfo& ti = s.types[t];
      if (!(ti.flags & kAssigned)) continue;
      std::string_view nm(s.names + ti.name);
      idx->byName.emplace(nm, t);
      idx->keys.push_back(std::string(s.modules[ti.module]) + "." + std::string(nm));
    }
    for (uint32_t t = 0, k = 0; t < s.typeCount; ++t) {
      const TypeInfo& ti = s.types[t];
      if (!(ti.flags & kAssigned)) continue;
      idx->byName.emplace(idx->keys[k++], t);
    }
    slot = std::move(idx);
  }
  return *slot;
}

}  // namespace

uint32_t Schema::findType(std::string_view name) const {
  const TypeIndex& idx = indexOf(*this);
  auto it = idx.byName.find(name);
  return it == idx.byName.end() ? kNoType : it->second;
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

void* Arena::allocBlock(size_t n) {
  const size_t used = this->used();  // never past the limit
  if (n > limit_ - used) return nullptr;
  size_t size = n > 32768 ? n : 32768;
  if (!blocks_.empty() && blocks_.back().size < 1048576 && n <= 1048576)
    size = std::max(size, blocks_.back().size * 2);
  blocks_.push_back(Block{std::unique_ptr<unsigned char[]>(new unsigned char[size]), size});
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
    blocks_.push_back(Block{std::unique_ptr<unsigned char[]>(new unsigned char[size]), size});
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

DecodeResult Tree::contained(const Value* v) {
  if (!v) return DecodeResult{};
  auto it = inner_.find(v);
  if (it != inner_.end()) return it->second;
  DecodeResult r = decodeContained(v);
  inner_.emplace(v, r);
  return r;
}

DecodeResult Tree::open(const Value* seq, uint32_t index) {
  if (!seq || seq->kind != Kind::Sequence || index >= seq->count || !seq->items[index])
    return DecodeResult{};
  const Value* key = seq->items[index];
  auto it = inner_.find(key);
  if (it != inner_.end()) return it->second;
  DecodeResult r = decodeOpen(seq, index);
  inner_.emplace(key, r);
  return r;
}

}  // namespace asn1
