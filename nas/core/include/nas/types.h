#pragma once

// Type descriptors of the NAS value model: what a decoded field is (integer,
// enumerated integer, bit string, array, struct, union), its name and, for
// composites, its members. Descriptors are built once and only read after.
//
// Ownership: a composite owns its members; a member and an array own their
// embedded type reference; an owning reference owns (and deep-copies) its
// target, while a borrowing one shares a registered descriptor. Values borrow
// their types. Running out of memory throws std::bad_alloc.
//
// Memory: descriptors, members, enumerated items, their texts and slot arrays
// made while a NasDescArena::Scope is open on the thread come from that arena
// (the registry's, for the catalogue's bulk build) and go with it in one
// step; deleting such an object runs its destructor and returns nothing to
// the heap. Made anywhere else, they are ordinary heap objects.

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <iosfwd>
#include <new>
#include <type_traits>
#include <utility>

#include "nas/value_arena.h"

namespace nas {

class NasValue;

// Block memory for descriptors built in bulk. Objects in it are never freed
// one by one: the blocks go when the arena goes, without running destructors,
// so what lives in an arena owns nothing but arena memory (everything made
// under its scope does) and must not be used after the arena is gone.
class NasDescArena {
 public:
  NasDescArena() = default;
  NasDescArena(const NasDescArena&) = delete;
  NasDescArena& operator=(const NasDescArena&) = delete;
  ~NasDescArena();

  // size bytes aligned to align (a power of two, at most 16); throws
  // std::bad_alloc when out of memory.
  void* Allocate(size_t size, size_t align);
  // Whether p points into one of this arena's blocks.
  bool Owns(const void* p) const noexcept;
  // Bytes handed out so far (for measurements).
  size_t Used() const noexcept { return used_; }

  // While alive, descriptor allocations of the calling thread come from the
  // arena; scopes nest, the innermost wins.
  class Scope {
   public:
    explicit Scope(NasDescArena& arena);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    NasDescArena* outer_;
  };

  // The arena of the calling thread's innermost open scope, or nullptr.
  static NasDescArena* Active() noexcept;
  // Whether p lies in any live arena (of any thread).
  static bool AnyOwns(const void* p) noexcept;

 private:
  struct Block;
  Block* blocks_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  size_t used_ = 0;
};

// Storage for one descriptor object (aligned to 8, which every descriptor
// class needs at most): from the active arena, else the heap.
void* NasDescAllocate(size_t size);
// Releases storage from NasDescAllocate; arena storage is left to its arena.
void NasDescFree(void* p, size_t size) noexcept;

// Kind numbers answered by Kind().
enum NasKind : int {
  kKindTypeDesc = 1,
  kKindTypeRef = 2,
  kKindMemberDesc = 3,
  kKindComposite = 4,
  kKindStruct = 5,
  kKindUnion = 6,
  kKindInt = 7,
  kKindBinary = 8,
  kKindArray = 9,
  kKindEnum = 10,
};

// A NUL-terminated text of static storage (generated tables, literals), which
// a descriptor may refer to instead of copying it. The generators give its
// length too: a descriptor then never reads the text until it is printed,
// and building a message set's descriptors touches none of its names. Zero
// means not given: it is counted when the text is taken.
struct NasStaticText {
  const char* text;
  size_t size = 0;
};

// One owned copy of a NUL-terminated text, or none; or a borrowed static text.
class NasString {
 public:
  NasString() = default;
  explicit NasString(const char* text) { Assign(text); }
  NasString(const NasString& other) { Assign(other.text_); }
  NasString& operator=(const NasString& other) {
    Assign(other.text_);
    return *this;
  }
  ~NasString() {
    if (!borrowed_) delete[] text_;
  }

  // Releases the held copy, then stores a copy of text (none for nullptr);
  // the copy lives in the active descriptor arena, if any.
  void Assign(const char* text);
  // Releases the held copy, then refers to text without copying it: text must
  // outlive this string (static storage, such as generated tables). `size`
  // is strlen(text) when the caller knows it, else 0.
  void Borrow(const char* text, size_t size = 0);
  // The text, or nullptr when empty.
  const char* Get() const { return text_; }
  // The text, or "" when empty.
  const char* Str() const { return text_ != nullptr ? text_ : ""; }
  // strlen(Str()), kept: the printer writes names at every line.
  size_t Size() const { return size_; }
  bool Empty() const { return text_ == nullptr; }

 private:
  void Release();

  const char* text_ = nullptr;
  size_t size_ : 63 = 0;
  // The text is not ours to delete (static, or in a descriptor arena).
  size_t borrowed_ : 1 = 0;
};

// Growable array of pointers, grown in blocks of 8 slots. Its owner decides
// whether the pointed-to objects belong to it; destroying the array releases
// only the slot array. With kArenaSlots the slot array comes from the value
// arena (value_arena.h) and grows by doubling: the arrays of a value tree
// then cost no heap call, and a tree built inside a scope holds nothing but
// arena memory. Without it, the slot array comes from the active descriptor
// arena when there is one (NasDescArena), else from the heap.
template <class T, bool kArenaSlots = false>
class NasPtrArray {
 public:
  T** items = nullptr;
  uint32_t capacity = 0;
  uint32_t count = 0;

  NasPtrArray() = default;
  NasPtrArray(const NasPtrArray&) = delete;
  NasPtrArray& operator=(const NasPtrArray&) = delete;
  ~NasPtrArray() { FreeSlots(items, capacity); }

  // Appends p; returns the new count.
  uint32_t Push(T* p) {
    if (capacity < count + 1) Grow(8);
    items[count] = p;
    return ++count;
  }
  // Room for n more slots without changing count; returns the capacity. The
  // caller stores into items[count] and raises count itself.
  uint32_t Reserve(uint32_t n) {
    if (uint64_t{capacity} >= uint64_t{count} + n) return capacity;
    if constexpr (!kArenaSlots) {
      // A descriptor arena keeps every slot array it hands out, and the
      // catalogue's builds reserve exactly what they add: a first array
      // made there holds the room asked for and no more.
      if (capacity == 0 && NasDescArena::Active() != nullptr) {
        Grow(n);
        return capacity;
      }
    }
    Grow((n + 8u) & ~7u);
    return capacity;
  }
  // Slot i, or nullptr when i is not below count.
  T* At(uint32_t i) const { return i < count ? items[i] : nullptr; }
  // Inserts p at i, moving the later slots up; i above count appends.
  void InsertAt(T* p, uint32_t i) {
    if (capacity < count + 1) Grow(8);
    if (i > count) i = count;
    for (uint32_t k = count; k > i; --k) items[k] = items[k - 1];
    items[i] = p;
    ++count;
  }
  // Destroys the element at i and moves the later slots down.
  void RemoveAt(uint32_t i) {
    if (i >= count) return;
    delete items[i];
    for (uint32_t k = i + 1; k < count; ++k) items[k - 1] = items[k];
    items[--count] = nullptr;
  }
  // Destroys every element and releases the slot array.
  void DeleteAll() {
    for (uint32_t k = 0; k < count; ++k) delete items[k];
    FreeSlots(items, capacity);
    items = nullptr;
    capacity = count = 0;
    if constexpr (!kArenaSlots) inArena_ = false;
  }
  // The same for an array of enumerated items.
  void DeleteEnumItems() { DeleteAll(); }

 private:
  void Grow(uint32_t by) {
    if constexpr (kArenaSlots) {
      if (by < capacity) by = capacity;
    }
    if (by > UINT32_MAX - capacity) throw std::bad_alloc();
    uint32_t grown = capacity + by;
    bool freshInArena = false;
    T** fresh = NewSlots(grown, freshInArena);
    for (uint32_t k = 0; k < capacity; ++k) fresh[k] = items[k];
    FreeSlots(items, capacity);
    items = fresh;
    capacity = grown;
    if constexpr (!kArenaSlots) inArena_ = freshInArena;
  }
  // The slot array comes from a descriptor arena (which frees it itself) when
  // inArena is set on return.
  static T** NewSlots(uint32_t n, bool& inArena) {
    inArena = false;
    if constexpr (kArenaSlots) {
      if (size_t{n} > SIZE_MAX / sizeof(T*)) throw std::bad_alloc();
      auto** slots = static_cast<T**>(ArenaAllocate(n * sizeof(T*)));
      for (uint32_t k = 0; k < n; ++k) slots[k] = nullptr;
      return slots;
    } else {
      if (NasDescArena* arena = NasDescArena::Active()) {
        if (size_t{n} > SIZE_MAX / sizeof(T*)) throw std::bad_alloc();
        auto** slots = static_cast<T**>(arena->Allocate(n * sizeof(T*), alignof(T*)));
        for (uint32_t k = 0; k < n; ++k) slots[k] = nullptr;
        inArena = true;
        return slots;
      }
      return new T*[n]();
    }
  }
  void FreeSlots(T** slots, uint32_t n) {
    if constexpr (kArenaSlots) {
      if (slots != nullptr) ArenaFree(slots, n * sizeof(T*));
    } else {
      (void)n;
      if (!inArena_) delete[] slots;
    }
  }

  struct NoFlag {};
  // Whether items lives in a descriptor arena; value-arena arrays need no
  // flag and keep their size.
  [[no_unique_address]] std::conditional_t<kArenaSlots, NoFlag, bool> inArena_{};
};

// Writes indent times two blanks (the dump's indentation).
void PrintIndent(std::ostream& os, int indent);

// Abstract root of all descriptors.
class NasTypeDesc {
 public:
  NasString name;

  explicit NasTypeDesc(const char* typeName) : name(typeName) {}
  explicit NasTypeDesc(NasStaticText typeName) { name.Borrow(typeName.text, typeName.size); }
  NasTypeDesc(const NasTypeDesc&) = delete;
  NasTypeDesc& operator=(const NasTypeDesc&) = delete;
  virtual ~NasTypeDesc() = default;

  static void* operator new(size_t size) { return NasDescAllocate(size); }
  static void* operator new(size_t, void* where) noexcept { return where; }
  static void operator delete(void* p, size_t size) noexcept { NasDescFree(p, size); }

  // A deep copy of the same class.
  virtual NasTypeDesc* Clone() const = 0;
  // A new value of this type with default contents; the caller owns it.
  virtual NasValue* NewValue() const = 0;
  virtual int Kind() const { return kKindTypeDesc; }
  bool IsKind(int k) const { return k == Kind(); }
  // Debug dump of the type.
  virtual void Print(std::ostream& os, bool expand, int indent) const = 0;

  const char* Name() const { return name.Str(); }
};

// Link from a member or an array to its type.
class NasTypeRef {
 public:
  NasTypeDesc* target = nullptr;
  bool owns = false;

  NasTypeRef() = default;
  NasTypeRef(NasTypeDesc* typeTarget, bool ownsTarget) : target(typeTarget), owns(ownsTarget) {}
  // Copy rule: an owning source gives an owning deep copy, a borrowing source
  // shares its target.
  NasTypeRef(const NasTypeRef& source);
  // Takes the target and its ownership; the source is left empty. The
  // catalogue builds every inline type this way, so none is copied.
  NasTypeRef(NasTypeRef&& source) noexcept : target(source.target), owns(source.owns) {
    source.target = nullptr;
    source.owns = false;
  }
  NasTypeRef& operator=(const NasTypeRef& source) { return Assign(source); }
  ~NasTypeRef() { Reset(); }

  // Reset, then the copy rule; assigning to itself changes nothing.
  NasTypeRef& Assign(const NasTypeRef& source);
  // Deletes an owned target; leaves no target and owns clear.
  void Reset();
  NasTypeRef* Clone() const { return new NasTypeRef(*this); }
  // The target's NewValue(); nullptr without a target.
  NasValue* NewValue() const;
  int Kind() const { return kKindTypeRef; }
  bool IsKind(int k) const { return k == Kind(); }
  void Print(std::ostream& os, bool expand, int indent) const;
};

// One member of a struct, or one alternative of a union.
class NasMemberDesc {
 public:
  NasString name;
  NasTypeRef type;
  bool optional = false;
  // An optional member that records only that its CSN.1 branch or indicator
  // was taken: its type has width 0, yet it prints as its name and 0, where
  // other members of width 0 print nothing.
  bool presentOnly = false;
  // The printer's note, made on first use, of whether this member's name
  // asks for a form of its own (0 not yet known, 1 no, 2 yes).
  mutable std::atomic<uint8_t> printForm{0};

  NasMemberDesc() = default;
  NasMemberDesc(const char* memberName, const NasTypeRef& ref, bool isOptional)
      : name(memberName), type(ref), optional(isOptional) {}
  NasMemberDesc(const char* memberName, NasTypeRef&& ref, bool isOptional)
      : name(memberName), type(std::move(ref)), optional(isOptional) {}
  NasMemberDesc(NasStaticText memberName, NasTypeRef&& ref, bool isOptional)
      : type(std::move(ref)), optional(isOptional) {
    name.Borrow(memberName.text, memberName.size);
  }
  NasMemberDesc(const NasMemberDesc&) = delete;
  NasMemberDesc& operator=(const NasMemberDesc&) = delete;
  virtual ~NasMemberDesc() = default;

  static void* operator new(size_t size) { return NasDescAllocate(size); }
  static void* operator new(size_t, void* where) noexcept { return where; }
  static void operator delete(void* p, size_t size) noexcept { NasDescFree(p, size); }

  // Copies name, reference (copy rule) and the optional flag.
  NasMemberDesc& Assign(const NasMemberDesc& other);
  const NasTypeDesc* Type() const { return type.target; }
  const char* Name() const { return name.Str(); }
  size_t NameSize() const { return name.Size(); }
  virtual int Kind() const { return kKindMemberDesc; }
  bool IsKind(int k) const { return k == Kind(); }
  virtual void Print(std::ostream& os, bool expand, int indent) const;
};

class NasIntDesc : public NasTypeDesc {
 public:
  uint32_t bitWidth = 0;

  NasIntDesc(const char* typeName, uint32_t width) : NasTypeDesc(typeName), bitWidth(width) {}
  NasIntDesc(NasStaticText typeName, uint32_t width) : NasTypeDesc(typeName), bitWidth(width) {}
  NasTypeDesc* Clone() const override;
  NasValue* NewValue() const override;
  int Kind() const override { return kKindInt; }
  void Print(std::ostream& os, bool expand, int indent) const override;
};

class NasBinaryDesc : public NasTypeDesc {
 public:
  uint32_t maxBits = 0;
  bool fixed = false;

  NasBinaryDesc(const char* typeName, uint32_t maximumBits, bool isFixed)
      : NasTypeDesc(typeName), maxBits(maximumBits), fixed(isFixed) {}
  NasBinaryDesc(NasStaticText typeName, uint32_t maximumBits, bool isFixed)
      : NasTypeDesc(typeName), maxBits(maximumBits), fixed(isFixed) {}
  NasTypeDesc* Clone() const override;
  NasValue* NewValue() const override;
  int Kind() const override { return kKindBinary; }
  void Print(std::ostream& os, bool expand, int indent) const override;
};

class NasArrayDesc : public NasTypeDesc {
 public:
  uint32_t maxCount = 0;
  bool fixed = false;
  NasTypeRef element;

  // The element reference is copied by the copy rule.
  NasArrayDesc(const char* typeName, const NasTypeRef& elementRef, uint32_t maximumCount,
               bool isFixed)
      : NasTypeDesc(typeName), maxCount(maximumCount), fixed(isFixed), element(elementRef) {}
  // Take the element reference and its ownership (no copy).
  NasArrayDesc(const char* typeName, NasTypeRef&& elementRef, uint32_t maximumCount, bool isFixed)
      : NasTypeDesc(typeName),
        maxCount(maximumCount),
        fixed(isFixed),
        element(std::move(elementRef)) {}
  NasArrayDesc(NasStaticText typeName, NasTypeRef&& elementRef, uint32_t maximumCount, bool isFixed)
      : NasTypeDesc(typeName),
        maxCount(maximumCount),
        fixed(isFixed),
        element(std::move(elementRef)) {}
  NasTypeDesc* Clone() const override;
  NasValue* NewValue() const override;
  int Kind() const override { return kKindArray; }
  void Print(std::ostream& os, bool expand, int indent) const override;

  const NasTypeDesc* ElementType() const { return element.target; }
};

// Abstract base of structs and unions: the members in declaration order.
class NasCompositeDesc : public NasTypeDesc {
 public:
  NasPtrArray<NasMemberDesc> members;

  explicit NasCompositeDesc(const char* typeName) : NasTypeDesc(typeName) {}
  explicit NasCompositeDesc(NasStaticText typeName) : NasTypeDesc(typeName) {}
  ~NasCompositeDesc() override { members.DeleteAll(); }
  int Kind() const override { return kKindComposite; }

  // Member i, or nullptr when i is not below the member count.
  const NasMemberDesc* MemberAt(uint32_t i) const { return members.At(i); }
  uint32_t MemberCount() const { return members.count; }

 protected:
  void CopyMembersFrom(const NasCompositeDesc& other);
  void PrintMembers(std::ostream& os, const char* keyword, bool expand, int indent) const;
};

class NasStructDesc : public NasCompositeDesc {
 public:
  explicit NasStructDesc(const char* typeName) : NasCompositeDesc(typeName) {}
  explicit NasStructDesc(NasStaticText typeName) : NasCompositeDesc(typeName) {}
  NasTypeDesc* Clone() const override;
  NasValue* NewValue() const override;
  int Kind() const override { return kKindStruct; }
  void Print(std::ostream& os, bool expand, int indent) const override;

  // Appends a member holding a copy (copy rule) of ref; returns the new count.
  uint32_t AddMember(const char* memberName, const NasTypeRef& ref, bool isOptional);
  uint32_t AddMember(const char* memberName, NasTypeRef&& ref, bool isOptional);
  uint32_t AddMember(NasStaticText memberName, NasTypeRef&& ref, bool isOptional);
  // Appends an optional present-only member (see NasMemberDesc::presentOnly);
  // returns the new count.
  uint32_t AddPresentOnlyMember(const char* memberName, NasTypeRef&& ref);
  uint32_t AddPresentOnlyMember(NasStaticText memberName, NasTypeRef&& ref);
  // A typed view without conversion.
  static NasStructDesc* Self(NasStructDesc* p) { return p; }
};

class NasUnionDesc : public NasCompositeDesc {
 public:
  explicit NasUnionDesc(const char* typeName) : NasCompositeDesc(typeName) {}
  explicit NasUnionDesc(NasStaticText typeName) : NasCompositeDesc(typeName) {}
  NasTypeDesc* Clone() const override;
  NasValue* NewValue() const override;
  int Kind() const override { return kKindUnion; }
  void Print(std::ostream& os, bool expand, int indent) const override;

  // Appends an alternative (always flagged optional); returns the new count.
  uint32_t AddAlternative(const char* alternativeName, const NasTypeRef& ref);
  uint32_t AddAlternative(const char* alternativeName, NasTypeRef&& ref);
  uint32_t AddAlternative(NasStaticText alternativeName, NasTypeRef&& ref);
};

// One named value of an enumerated type.
class NasEnumItem {
 public:
  NasString text;
  int32_t value = 0;

  NasEnumItem(const char* itemText, int32_t itemValue) : text(itemText), value(itemValue) {}
  NasEnumItem(NasStaticText itemText, int32_t itemValue) : value(itemValue) {
    text.Borrow(itemText.text, itemText.size);
  }
  NasEnumItem(const NasEnumItem& other) = default;
  NasEnumItem& operator=(const NasEnumItem&) = delete;

  static void* operator new(size_t size) { return NasDescAllocate(size); }
  static void* operator new(size_t, void* where) noexcept { return where; }
  static void operator delete(void* p, size_t size) noexcept { NasDescFree(p, size); }
};

// An integer with named values, looked up first match in insertion order.
class NasEnumDesc : public NasIntDesc {
 public:
  // Once IndexItems has run, items go in through AddItem only.
  NasPtrArray<NasEnumItem> enumItems;
  NasString defaultText;

  NasEnumDesc(const char* typeName, uint32_t width) : NasIntDesc(typeName, width) {}
  NasEnumDesc(NasStaticText typeName, uint32_t width) : NasIntDesc(typeName, width) {}
  ~NasEnumDesc() override {
    DropIndex();
    enumItems.DeleteEnumItems();
  }
  NasTypeDesc* Clone() const override;
  NasValue* NewValue() const override;
  int Kind() const override { return kKindEnum; }
  void Print(std::ostream& os, bool expand, int indent) const override;

  // Appends an item with a copy of text.
  void AddItem(const char* itemText, int32_t itemValue);
  // Appends an item that refers to text without copying it.
  void AddItem(NasStaticText itemText, int32_t itemValue);
  // Text of the first item whose value equals v; nullptr when none does.
  const char* TextOf(int32_t v) const;
  // The same item's text as held (nullptr when no item has value v).
  const NasString* ItemTextOf(int32_t v) const;
  // Indexes the items by value, so that ItemTextOf reads one slot instead of
  // scanning: the printer looks an item up for every enumerated value it
  // prints, and a scan reads a cache line every two items. Only for values
  // 0 to 255 and at most 255 items; other enumerations keep the scan.
  void IndexItems();

 private:
  void DropIndex();
  // byValue_[v]: the position + 1 of the first item of value v, 0 for none.
  uint8_t* byValue_ = nullptr;
  uint32_t byValueSize_ = 0;
};

}  // namespace nas
