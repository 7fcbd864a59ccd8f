// Column parameter blocks, creation of new tables from them, header copy.
#include <stdlib.h>
#include <string.h>

#include "internal.h"

namespace {

// The name's bytes and terminator, rounded up to 8: a name of 7 characters puts the key at 8, one
// of 8 puts it at 16, and an empty or null name still takes 8.
size_t KeyOffset(size_t nameLen) {
  return (nameLen + 1 + 7) & ~size_t{7};
}

// One allocation: the name, then the key at the next multiple of 8.
bool FillEntry(RsColumnParam* e, const char* name, const char* key, int32_t type, int32_t size) {
  // The name pointer is the start of the block, so this one free releases the old key too. It runs
  // before the copy, so the arguments must not point into this entry's own strings.
  free(e->name);
  *e = RsColumnParam{nullptr, nullptr, type, size};
  if (!name && !key) return true;
  const size_t nl = name ? strlen(name) : 0;
  const size_t kl = key ? strlen(key) : 0;
  char* block = static_cast<char*>(calloc(1, KeyOffset(nl) + kl + 1));
  if (!block) return false;
  if (name) memcpy(block, name, nl + 1);
  // Set even when only a key was given: the zeroed block then reads as an empty name, and the
  // pointer is still there to free.
  e->name = block;
  if (key) {
    e->key = block + KeyOffset(nl);
    memcpy(e->key, key, kl + 1);
  }
  return true;
}

// A node of the definition stack; the name and key follow in the same block.
struct StackNode {
  StackNode* next;
  char* name;
  char* key;
  int32_t type;
  int32_t size;
};
// As 32 is a multiple of 8, a key offset counted from the text is aligned in the whole block too.
static_assert(sizeof(StackNode) == 32, "names start right after the node");

}  // namespace

RsParamBlock* rsAllocParam(int32_t files, int32_t columns, int32_t extraSize, int32_t flags) {
  if (columns < 0) return nullptr;
  const size_t bytes =
      offsetof(RsParamBlock, entries) + sizeof(RsColumnParam) * static_cast<size_t>(columns);
  // The entries run past the struct's declared end. With few columns the sum can be less than the
  // struct itself, so the larger is taken; zeroed entries let rsFreeParam run on a half-filled
  // block.
  auto* b = static_cast<RsParamBlock*>(
      calloc(1, bytes < sizeof(RsParamBlock) ? sizeof(RsParamBlock) : bytes));
  if (!b) return nullptr;
  b->files = files;
  b->columns = columns;
  b->extraSize = extraSize;
  b->flags = flags;
  return b;
}

int32_t rsSetColumnParam(RsParamBlock* block, int32_t column, const char* name, const char* key,
                         int32_t type, int32_t size) {
  if (!block || column < 0 || column >= block->columns) return 0;
  return FillEntry(&block->entries[column], name, key, type, size) ? 1 : 0;
}

void rsFreeParam(RsParamBlock* block) {
  if (!block) return;
  for (int32_t i = 0; i < block->columns; ++i) free(block->entries[i].name);
  free(block);
}

// Copies both strings and puts the node in front, so the list runs from newest to oldest. A
// failure leaves the stack as it was.
int32_t rsPushColumnParam(void** stack, const char* name, const char* key, int32_t type,
                          int32_t size) {
  if (!stack) return 0;
  const size_t nl = name ? strlen(name) : 0, kl = key ? strlen(key) : 0;
  auto* n = static_cast<StackNode*>(calloc(1, sizeof(StackNode) + KeyOffset(nl) + kl + 1));
  if (!n) return 0;
  char* text = reinterpret_cast<char*>(n + 1);
  if (name) {
    memcpy(text, name, nl + 1);
    n->name = text;
  }
  if (key) {
    n->key = text + KeyOffset(nl);
    memcpy(n->key, key, kl + 1);
  }
  n->type = type;
  n->size = size;
  n->next = static_cast<StackNode*>(*stack);
  *stack = n;
  return 1;
}

// Takes over the stack only on success: the nodes are freed and the pointer cleared after every
// copy is made, so a failed call leaves the stack whole.
RsParamBlock* rsConvertParam(void** stack, int32_t files, int32_t extraSize, int32_t flags) {
  if (!stack) return nullptr;
  int32_t count = 0;
  for (auto* n = static_cast<StackNode*>(*stack); n; n = n->next) ++count;
  RsParamBlock* b = rsAllocParam(files, count, extraSize, flags);
  if (!b) return nullptr;
  int32_t i = 0;
  for (auto* n = static_cast<StackNode*>(*stack); n; n = n->next, ++i) {
    // Turns the order back to that of the pushes: of A, B, C the list gives C first, which goes to
    // entry 2.
    if (!FillEntry(&b->entries[count - 1 - i], n->name, n->key, n->type, n->size)) {
      rsFreeParam(b);
      return nullptr;
    }
  }
  for (auto* n = static_cast<StackNode*>(*stack); n;) {
    StackNode* next = n->next;
    free(n);
    n = next;
  }
  *stack = nullptr;
  return b;
}

int32_t rsLoadParam(const char* path, void*) {
  iodesc d{};
  if (path && open_file(&d, path, IO_MODE_READ) == 0) close_file(&d);
  return 0;
}

namespace rsimpl {

int32_t BuildFromParams(RsFile* f, const RsParamBlock* block) {
  if (block->columns < 0) return -1;
  // The caller's property bit is dropped and set again below only if a column has a key, since it
  // decides whether the header has a property count.
  uint32_t flags = static_cast<uint32_t>(block->flags) & 0xFFFF & ~uint32_t{rowset::kRsfProperties};
  f->columns.clear();
  f->properties.clear();
  uint64_t names = 0, propNames = 0;
  for (int32_t i = 0; i < block->columns; ++i) {
    const RsColumnParam& e = block->entries[i];
    if (e.type < 0 || e.type > 0xFFFF || e.size < 0 || e.size > 0xFFFF) return -1;
    ColumnInfo c;
    c.name = e.name ? e.name : "";
    if (c.name.size() > 0xFFFF) return -1;
    c.type = static_cast<uint16_t>(e.type);
    c.payload = rowset::PayloadWidth(c.type, static_cast<uint16_t>(e.size));
    c.offset = 0;
    names += c.name.size();
    f->columns.push_back(std::move(c));
    if (e.key) {
      flags |= rowset::kRsfProperties;
      f->properties.push_back({e.key, static_cast<uint16_t>(i)});
      propNames += strlen(e.key);
    }
  }
  // The hidden columns go last, in this order: rsGetRefIndex reads the column right after the
  // visible ones, rsGetFileIndex the very last.
  if (flags & rowset::kRsfReferenceColumn) f->columns.push_back({"", 0, 4, 0});
  if (flags & rowset::kRsfFileIndexColumn) f->columns.push_back({"", 0, 2, 0});
  if (f->columns.size() > 0xFFFF || f->properties.size() > 0xFFFF) return -1;
  f->flags = flags & ~(kBundleFlag | kOwnSideFile);
  f->totalColumns = static_cast<uint32_t>(f->columns.size());
  f->rowCount = 0;
  f->currentFile = 0;
  f->fileCount = block->files <= 0 ? 1 : static_cast<uint32_t>(block->files);
  if (f->fileCount > 0xFFFF) return -1;
  f->boundaries.assign(f->fileCount, Boundary{0, 0});
  FillBoundaries(f);
  f->extraSize = block->extraSize < 0 ? 0 : static_cast<uint32_t>(block->extraSize);
  f->version = 2;
  // Must match the layout ReadHeader reads, as rows start here. One file and one column "id"
  // without a key add 4 + 6 + 2 + 4 = 16 bytes to the fixed part and the extra block.
  f->headerSize = rowset::kRsfFixedSize + ((flags & rowset::kRsfProperties) ? 2 : 0) +
                  4ull * f->fileCount + 6ull * f->columns.size() + names +
                  4ull * f->properties.size() + propNames + 4 + f->extraSize;
  return 0;
}

}  // namespace rsimpl

int32_t rsCopyHeader(RsContext* ctx, int32_t files, int32_t extraSize, const char* path) {
  if (!ctx || !path) return -7;
  rsimpl::RsFile* f = ctx->file;
  if (f->flags & 0x1000) {
    rsimpl::SetLastError(2);
    return -7;
  }
  // Only visible columns are passed on, because BuildFromParams adds the hidden ones from the
  // flags. A file count of 0 keeps the source's.
  RsParamBlock* b = rsAllocParam(files ? files : static_cast<int32_t>(f->fileCount),
                                 static_cast<int32_t>(f->visibleColumns), extraSize,
                                 static_cast<int32_t>(f->flags & 0xFF));
  if (!b) return -3;
  for (uint32_t i = 0; i < f->visibleColumns; ++i) {
    const auto& c = f->columns[i];
    if (!rsSetColumnParam(b, static_cast<int32_t>(i), c.name.c_str(), nullptr, c.type,
                          static_cast<int32_t>(c.payload))) {
      rsFreeParam(b);
      return -3;
    }
  }
  RsOpenRequest req{b, nullptr, nullptr};
  RsContext* made = nullptr;
  int32_t r = rsOpen(&made, path, &req, nullptr);
  // The header is written at the close: a close that fails made no record set.
  if (r == 0) r = rsClose(made);
  rsFreeParam(b);
  return r;
}
