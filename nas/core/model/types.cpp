/*
 * Gives type descriptors their memory and their behaviour: copying, default values, printing and
 * the lookup of enum texts. While a Scope is open, the thread's descriptors, copied texts and enum
 * indexes come out of that arena, otherwise from the heap; freeing looks at the address, so both
 * kinds can be deleted the same way. Descriptor trees hang together through NasTypeRef, which
 * either owns its target and clones it along, or borrows it and shares it. NewValue leads from a
 * descriptor to a value node that points back at it, so descriptors must outlive the values made
 * from them.
 */
#include "nas/types.h"

#include <string.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <ostream>
#include <utility>

#include "nas/values.h"
#include "platform/startup_pool.h"

namespace nas {

// --- descriptor arenas ------------------------------------------------------------

namespace {

// The address ranges of every live arena block, so that a delete can tell
// arena objects from heap objects whatever thread made them. Readers take no
// lock; blocks are added and removed under g_blocksLock.
constexpr int kMaxBlocks = 64;
// A low of 0 marks the slot as free; high means something only while low is nonzero.
struct BlockRange {
  std::atomic<uintptr_t> low{0};
  std::atomic<uintptr_t> high{0};
};
BlockRange g_blocks[kMaxBlocks];
// One past the highest slot ever used. It never shrinks: slots freed below it are found again by
// the search in Allocate, and readers skip them by their zero low.
std::atomic<int> g_blockTop{0};
std::mutex g_blocksLock;

// Kept per thread, so a build on one thread does not draw another thread's allocations into its
// arena.
thread_local NasDescArena* t_activeArena = nullptr;

// The first block holds the whole catalogue; later ones double.
constexpr size_t kFirstBlockBytes = size_t{1} << 20;

}  // namespace

// Header at the start of the very memory it describes; objects follow it from the next multiple of
// 16 bytes.
struct NasDescArena::Block {
  Block* next;
  size_t size;  // bytes including this header
  // Index into g_blocks, so that the destructor can withdraw the range without searching for it.
  int slot;
  bool pooled;  // from the process's startup pool: never freed
};

// Runs no destructors for the objects inside. Each range is withdrawn before its memory goes back:
// the heap may hand out the same addresses again, and NasDescFree would then take a heap object
// for an arena one and not free it.
NasDescArena::~NasDescArena() {
  while (blocks_ != nullptr) {
    Block* b = blocks_;
    blocks_ = b->next;
    {
      std::lock_guard<std::mutex> lock(g_blocksLock);
      g_blocks[b->slot].low.store(0, std::memory_order_release);
      g_blocks[b->slot].high.store(0, std::memory_order_relaxed);
    }
    if (!b->pooled) ::operator delete(static_cast<void*>(b));
  }
}

// Bumps next_ through the newest block, and opens a new one when the request does not fit. align
// must be a power of two: with next_ at 0x1003 and align 8, (0x1003 + 7) & ~7 gives 0x1008. What
// is left of an outgrown block stays unused.
void* NasDescArena::Allocate(size_t size, size_t align) {
  auto at = reinterpret_cast<uintptr_t>(next_);
  uintptr_t aligned = (at + (align - 1)) & ~uintptr_t{align - 1};
  // Size is compared with the room left, not added to the address, so a huge size cannot wrap
  // round and seem to fit.
  if (next_ != nullptr && aligned <= reinterpret_cast<uintptr_t>(end_) &&
      size <= reinterpret_cast<uintptr_t>(end_) - aligned) {
    next_ = reinterpret_cast<char*>(aligned + size);
    used_ += size;
    return reinterpret_cast<void*>(aligned);
  }
  constexpr size_t kHeader = (sizeof(Block) + 15) & ~size_t{15};
  // Blocks go 1 MiB, 2 MiB, 4 MiB and so on, which keeps their number, and so the slots taken,
  // small.
  size_t grown = blocks_ == nullptr ? kFirstBlockBytes : blocks_->size * 2;
  // Checked first so that the sum in the next line cannot wrap. The 16 spare bytes there cover the
  // padding of alignments up to 16, so a request larger than the usual block still fits its new
  // one.
  if (size > SIZE_MAX - kHeader - 16) throw std::bad_alloc();
  if (grown < kHeader + size + 16) grown = kHeader + size + 16;
  // The first block is filled while the first messages are printed: from
  // the startup pool where the program has one, its pages come in one fault.
  void* pooled = blocks_ == nullptr ? platform::TakeFromStartupPool(grown) : nullptr;
  auto* block = static_cast<Block*>(pooled != nullptr ? pooled : ::operator new(grown));
  block->size = grown;
  block->pooled = pooled != nullptr;
  {
    std::lock_guard<std::mutex> lock(g_blocksLock);
    int top = g_blockTop.load(std::memory_order_relaxed);
    int slot = 0;
    while (slot < top && g_blocks[slot].low.load(std::memory_order_relaxed) != 0) ++slot;
    // Without a slot AnyOwns could not recognise the block's objects and would send them to the
    // heap's delete, so the request fails instead. The arena's own fields are still untouched
    // here.
    if (slot == kMaxBlocks) {
      if (!block->pooled) ::operator delete(static_cast<void*>(block));
      throw std::bad_alloc();
    }
    block->slot = slot;
    // High is written before low, and low with release order: a reader that sees the new low also
    // sees the high that belongs to it.
    g_blocks[slot].high.store(reinterpret_cast<uintptr_t>(block) + grown,
                              std::memory_order_relaxed);
    g_blocks[slot].low.store(reinterpret_cast<uintptr_t>(block), std::memory_order_release);
    // Raised last, once the slot is filled in, so that a reader that sees the new top finds the
    // finished range below it.
    if (slot == top) g_blockTop.store(top + 1, std::memory_order_release);
  }
  block->next = blocks_;
  blocks_ = block;
  next_ = reinterpret_cast<char*>(block) + kHeader;
  end_ = reinterpret_cast<char*>(block) + grown;
  // The new block was sized for this request, so the second pass takes the path at the top; used_
  // is counted there, once.
  return Allocate(size, align);
}

// Walks this arena's own block list without a lock, so it must not run while another thread
// allocates from the same arena.
bool NasDescArena::Owns(const void* p) const noexcept {
  auto at = reinterpret_cast<uintptr_t>(p);
  for (const Block* b = blocks_; b != nullptr; b = b->next) {
    auto low = reinterpret_cast<uintptr_t>(b);
    if (at >= low && at - low < b->size) return true;
  }
  return false;
}

// Looks through the published ranges of every arena, not just one, and so works on a thread that
// has no scope open.
bool NasDescArena::AnyOwns(const void* p) noexcept {
  auto at = reinterpret_cast<uintptr_t>(p);
  int top = g_blockTop.load(std::memory_order_acquire);
  for (int i = 0; i < top; ++i) {
    uintptr_t low = g_blocks[i].low.load(std::memory_order_acquire);
    if (low != 0 && at >= low && at < g_blocks[i].high.load(std::memory_order_relaxed)) return true;
  }
  return false;
}

// Scopes nest: each remembers the arena active before it and puts it back. They must close on the
// thread that opened them, innermost first.
NasDescArena::Scope::Scope(NasDescArena& arena) : outer_(t_activeArena) {
  t_activeArena = &arena;
}

NasDescArena::Scope::~Scope() {
  t_activeArena = outer_;
}

NasDescArena* NasDescArena::Active() noexcept {
  return t_activeArena;
}

// The value tree's arrays carry no descriptor-arena flag.
static_assert(sizeof(NasPtrArray<NasValue, true>) == sizeof(void*) + 2 * sizeof(uint32_t));

// One alignment serves every descriptor allocation, because NasDescAllocate is told only a size; a
// descriptor type that needs more fails the assertion.
constexpr size_t kDescAlign = 8;
static_assert(alignof(NasIntDesc) <= kDescAlign && alignof(NasBinaryDesc) <= kDescAlign &&
              alignof(NasArrayDesc) <= kDescAlign && alignof(NasStructDesc) <= kDescAlign &&
              alignof(NasUnionDesc) <= kDescAlign && alignof(NasEnumDesc) <= kDescAlign &&
              alignof(NasMemberDesc) <= kDescAlign && alignof(NasEnumItem) <= kDescAlign);

void* NasDescAllocate(size_t size) {
  if (NasDescArena* arena = t_activeArena) return arena->Allocate(size, kDescAlign);
  return ::operator new(size);
}

// Memory in an arena is left alone until the arena ends. The address decides, not the active
// scope, since an arena object may be deleted after its scope has closed and a heap object while
// one is open.
void NasDescFree(void* p, size_t size) noexcept {
  if (p == nullptr || NasDescArena::AnyOwns(p)) return;
  (void)size;
  ::operator delete(p);
}

// --- texts ----------------------------------------------------------------------

void NasString::Release() {
  // Borrowed covers both outside texts and copies in an arena; neither may be given to delete[].
  if (!borrowed_) delete[] text_;
  text_ = nullptr;
  size_ = 0;
  borrowed_ = false;
}

// Copies text, or clears the string for nullptr. For "abc", n is 4 with the terminator and size_
// becomes 3. A copy made in an arena is marked borrowed, as the arena frees it.
void NasString::Assign(const char* text) {
  // Assigning the string its own pointer changes nothing; a borrowed text stays borrowed and is
  // not copied.
  if (text != nullptr && text == text_) return;
  if (text == nullptr) {
    Release();
    return;
  }
  size_t n = strlen(text) + 1;
  NasDescArena* arena = NasDescArena::Active();
  // Copied before the old text goes: text may point into it.
  char* copy = arena != nullptr ? static_cast<char*>(arena->Allocate(n, 1)) : new char[n];
  memcpy(copy, text, n);
  Release();
  text_ = copy;
  size_ = n - 1;
  borrowed_ = arena != nullptr;
}

// Keeps the pointer, so text must outlive the string, and it must not point into a copy this
// string owns, because Release runs first. A size of 0 means the length is measured here.
void NasString::Borrow(const char* text, size_t size) {
  Release();
  if (text == nullptr) return;
  text_ = text;
  size_ = size != 0 ? size : strlen(text);
  borrowed_ = true;
}

void PrintIndent(std::ostream& os, int indent) {
  for (int i = 0; i < indent; ++i) os << "  ";
}

// --- references and members -------------------------------------------------

NasTypeRef::NasTypeRef(const NasTypeRef& source) : owns(source.owns) {
  // An owning reference gets its own clone, so that the two never delete the same target; a
  // borrowing one shares the pointer.
  target = source.owns && source.target != nullptr ? source.target->Clone() : source.target;
}

NasTypeRef& NasTypeRef::Assign(const NasTypeRef& source) {
  if (&source == this) return *this;
  // Cloned before Reset: source may sit inside the target about to be deleted, and if Clone
  // throws, this reference keeps what it had.
  NasTypeDesc* copy =
      source.owns && source.target != nullptr ? source.target->Clone() : source.target;
  Reset();
  target = copy;
  owns = source.owns;
  return *this;
}

void NasTypeRef::Reset() {
  if (owns) delete target;
  target = nullptr;
  owns = false;
}

NasValue* NasTypeRef::NewValue() const {
  return target != nullptr ? target->NewValue() : nullptr;
}

void NasTypeRef::Print(std::ostream& os, bool expand, int indent) const {
  if (target == nullptr) {
    PrintIndent(os, indent);
    os << "UNDEFINED" << std::endl;
  } else if (owns || expand) {
    // An owned target appears nowhere else, so it is printed in place; a borrowed one is shortened
    // to "->Name" unless expand asks for its contents.
    target->Print(os, expand, indent);
  } else {
    PrintIndent(os, indent);
    os << "->" << target->Name() << std::endl;
  }
}

NasMemberDesc& NasMemberDesc::Assign(const NasMemberDesc& other) {
  if (&other == this) return *this;
  name.Assign(other.name.Get());
  type.Assign(other.type);
  optional = other.optional;
  presentOnly = other.presentOnly;
  // Not taken over from other: the name and type have just changed, so the member starts again
  // from 0.
  printForm.store(0, std::memory_order_relaxed);
  return *this;
}

void NasMemberDesc::Print(std::ostream& os, bool expand, int indent) const {
  PrintIndent(os, indent);
  os << Name() << (optional ? " OPTIONAL" : "") << ":" << std::endl;
  type.Print(os, expand, indent + 1);
}

// --- leaves -------------------------------------------------------------------

NasTypeDesc* NasIntDesc::Clone() const {
  return new NasIntDesc(name.Get(), bitWidth);
}

NasValue* NasIntDesc::NewValue() const {
  return new NasIntValue(this, 0);
}

void NasIntDesc::Print(std::ostream& os, bool, int indent) const {
  PrintIndent(os, indent);
  os << Name() << " (int, " << bitWidth << " bits)" << std::endl;
}

NasTypeDesc* NasBinaryDesc::Clone() const {
  return new NasBinaryDesc(name.Get(), maxBits, fixed);
}

NasValue* NasBinaryDesc::NewValue() const {
  return new NasBinaryValue(this);
}

void NasBinaryDesc::Print(std::ostream& os, bool, int indent) const {
  PrintIndent(os, indent);
  os << Name() << " (binary, max " << maxBits << " bits, " << (fixed ? "fixed" : "dynamic") << ")"
     << std::endl;
}

NasTypeDesc* NasArrayDesc::Clone() const {
  return new NasArrayDesc(name.Get(), element, maxCount, fixed);
}

NasValue* NasArrayDesc::NewValue() const {
  return new NasArrayValue(this);
}

void NasArrayDesc::Print(std::ostream& os, bool expand, int indent) const {
  PrintIndent(os, indent);
  os << Name() << " array [";
  // With maxCount 16, a fixed array prints as [16] and a dynamic one as [0..16].
  if (!fixed) os << "0..";
  os << maxCount << "] of:" << std::endl;
  element.Print(os, expand, indent + 1);
}

// --- composites ---------------------------------------------------------------

void NasCompositeDesc::CopyMembersFrom(const NasCompositeDesc& other) {
  // Appends, so the result matches other only if members was empty before. The unique_ptr holds
  // each member until Push has stored it, so nothing leaks if Push throws.
  for (uint32_t i = 0; i < other.members.count; ++i) {
    auto member = std::make_unique<NasMemberDesc>();
    member->Assign(*other.members.items[i]);
    members.Push(member.get());
    member.release();
  }
}

void NasCompositeDesc::PrintMembers(std::ostream& os, const char* keyword, bool expand,
                                    int indent) const {
  PrintIndent(os, indent);
  os << keyword << " " << Name() << " {" << std::endl;
  for (uint32_t i = 0; i < members.count; ++i) members.items[i]->Print(os, expand, indent + 1);
  PrintIndent(os, indent);
  os << "}" << std::endl;
}

NasTypeDesc* NasStructDesc::Clone() const {
  auto copy = std::make_unique<NasStructDesc>(name.Get());
  copy->CopyMembersFrom(*this);
  return copy.release();
}

NasValue* NasStructDesc::NewValue() const {
  return new NasStructValue(this);
}

void NasStructDesc::Print(std::ostream& os, bool expand, int indent) const {
  PrintMembers(os, "struct", expand, indent);
}

namespace {

// Appends a new member (of any name and reference form the member
// constructors take) to members; returns the new count.
template <class Name, class Ref>
uint32_t PushMember(NasPtrArray<NasMemberDesc>& members, Name memberName, Ref&& ref,
                    bool isOptional, bool presentOnly) {
  // Forwarding keeps the caller's choice: a const reference is copied, cloning an owned target,
  // while an rvalue is passed on as one. Ownership goes to members only after Push has succeeded.
  auto member = std::make_unique<NasMemberDesc>(memberName, std::forward<Ref>(ref), isOptional);
  member->presentOnly = presentOnly;
  uint32_t n = members.Push(member.get());
  member.release();
  return n;
}

}  // namespace

uint32_t NasStructDesc::AddMember(const char* memberName, const NasTypeRef& ref, bool isOptional) {
  return PushMember(members, memberName, ref, isOptional, false);
}

uint32_t NasStructDesc::AddMember(const char* memberName, NasTypeRef&& ref, bool isOptional) {
  return PushMember(members, memberName, std::move(ref), isOptional, false);
}

uint32_t NasStructDesc::AddMember(NasStaticText memberName, NasTypeRef&& ref, bool isOptional) {
  return PushMember(members, memberName, std::move(ref), isOptional, false);
}

// Such a member is marked optional as well, so a struct value starts without it.
uint32_t NasStructDesc::AddPresentOnlyMember(const char* memberName, NasTypeRef&& ref) {
  return PushMember(members, memberName, std::move(ref), true, true);
}

uint32_t NasStructDesc::AddPresentOnlyMember(NasStaticText memberName, NasTypeRef&& ref) {
  return PushMember(members, memberName, std::move(ref), true, true);
}

NasTypeDesc* NasUnionDesc::Clone() const {
  auto copy = std::make_unique<NasUnionDesc>(name.Get());
  copy->CopyMembersFrom(*this);
  return copy.release();
}

NasValue* NasUnionDesc::NewValue() const {
  return new NasUnionValue(this);
}

void NasUnionDesc::Print(std::ostream& os, bool expand, int indent) const {
  PrintMembers(os, "union", expand, indent);
}

// Alternatives are stored as optional members, which is why Print shows OPTIONAL after each of
// them.
uint32_t NasUnionDesc::AddAlternative(const char* alternativeName, const NasTypeRef& ref) {
  return PushMember(members, alternativeName, ref, true, false);
}

uint32_t NasUnionDesc::AddAlternative(const char* alternativeName, NasTypeRef&& ref) {
  return PushMember(members, alternativeName, std::move(ref), true, false);
}

uint32_t NasUnionDesc::AddAlternative(NasStaticText alternativeName, NasTypeRef&& ref) {
  return PushMember(members, alternativeName, std::move(ref), true, false);
}

// --- enumerated types -----------------------------------------------------------

NasTypeDesc* NasEnumDesc::Clone() const {
  auto copy = std::make_unique<NasEnumDesc>(name.Get(), bitWidth);
  for (uint32_t i = 0; i < enumItems.count; ++i) {
    auto item = std::make_unique<NasEnumItem>(*enumItems.items[i]);
    copy->enumItems.Push(item.get());
    item.release();
  }
  copy->defaultText.Assign(defaultText.Get());
  // The index is rebuilt, not shared, because each descriptor frees its own in DropIndex. A source
  // without an index gives a copy without one.
  if (byValue_ != nullptr) copy->IndexItems();
  return copy.release();
}

// Starts at 0 whether or not an item has that value; TextOf may then return nullptr.
NasValue* NasEnumDesc::NewValue() const {
  return new NasEnumValue(this, 0);
}

void NasEnumDesc::Print(std::ostream& os, bool, int indent) const {
  PrintIndent(os, indent);
  os << Name() << " (int, " << bitWidth << " bits) ENUMERATED" << std::endl;
}

// The index goes first, as it would not know the new item. Lookups scan the items until IndexItems
// is called again, so call it after the last AddItem.
void NasEnumDesc::AddItem(const char* itemText, int32_t itemValue) {
  DropIndex();
  auto item = std::make_unique<NasEnumItem>(itemText, itemValue);
  enumItems.Push(item.get());
  item.release();
}

void NasEnumDesc::AddItem(NasStaticText itemText, int32_t itemValue) {
  DropIndex();
  auto item = std::make_unique<NasEnumItem>(itemText, itemValue);
  enumItems.Push(item.get());
  item.release();
}

// Builds a table with one byte per value, holding the item's position plus 1, or 0 for no item.
// Items with the values 1, 3, 3 give size 4 and the bytes 0, 1, 0, 2; the third item is passed
// over.
void NasEnumDesc::IndexItems() {
  DropIndex();
  constexpr uint32_t kMaxSize = 256;
  // At most 255 items, so that position plus 1 fits in a byte.
  if (enumItems.count == 0 || enumItems.count >= kMaxSize) return;
  uint32_t size = 0;
  for (uint32_t i = 0; i < enumItems.count; ++i) {
    const NasEnumItem* item = enumItems.items[i];
    if (item == nullptr) continue;
    // One value outside 0 to 255 rules out the index for the whole type, and lookups keep
    // scanning; a partial table would make ItemTextOf miss that item.
    if (item->value < 0 || static_cast<uint32_t>(item->value) >= kMaxSize) return;
    if (static_cast<uint32_t>(item->value) >= size) size = static_cast<uint32_t>(item->value) + 1;
  }
  if (size == 0) return;
  auto* byValue = static_cast<uint8_t*>(NasDescAllocate(size));
  memset(byValue, 0, size);
  for (uint32_t i = 0; i < enumItems.count; ++i) {
    const NasEnumItem* item = enumItems.items[i];
    // The first item of a value wins, as in the scan.
    if (item != nullptr && byValue[item->value] == 0) byValue[item->value] = uint8_t(i + 1);
  }
  byValue_ = byValue;
  byValueSize_ = size;
}

void NasEnumDesc::DropIndex() {
  if (byValue_ == nullptr) return;
  NasDescFree(byValue_, byValueSize_);
  byValue_ = nullptr;
  byValueSize_ = 0;
}

const char* NasEnumDesc::TextOf(int32_t v) const {
  const NasString* text = ItemTextOf(v);
  return text != nullptr ? text->Str() : nullptr;
}

// Gives the same answer with the index or without it. With the table 0, 1, 0, 2, value 3 reads 2
// and returns the text of items[1], while value 2 reads 0 and returns nullptr. The text belongs to
// the item, not to the caller.
const NasString* NasEnumDesc::ItemTextOf(int32_t v) const {
  if (byValue_ != nullptr) {
    // Every item's value is below the index's size.
    if (v < 0 || static_cast<uint32_t>(v) >= byValueSize_) return nullptr;
    const uint32_t position = byValue_[v];
    return position != 0 ? &enumItems.items[position - 1]->text : nullptr;
  }
  for (uint32_t i = 0; i < enumItems.count; ++i) {
    const NasEnumItem* item = enumItems.items[i];
    if (item != nullptr && item->value == v) return &item->text;
  }
  return nullptr;
}

}  // namespace nas
