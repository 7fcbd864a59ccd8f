// The library lock and the process-wide symbol table.
#include <stdlib.h>
#include <string.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "baselib/ds.h"

namespace {

std::recursive_mutex& LibraryLock() {
  static std::recursive_mutex m;
  return m;
}

struct Symbol {
  bt_node links;
  int32_t count;
  char* value;
  char name[1];  // stored inline, terminated
};

bt_node* g_symbols = nullptr;

int32_t CompareName(const bt_node* node, const void* key) {
  return strcmp(reinterpret_cast<const Symbol*>(node)->name, static_cast<const char*>(key));
}

Symbol* Find(const char* name) {
  return reinterpret_cast<Symbol*>(bt_search(g_symbols, name, CompareName));
}

struct Guard {
  Guard() { lock_resource(); }
  ~Guard() { unlock_resource(); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
};

// A chain of definitions deeper than this is taken for a runaway.
constexpr size_t kMaxNesting = 64;

// Appends the expansion of `text` to `out`; false when it cannot be resolved.
// `active` holds the names being expanded, so a definition that refers back to
// itself ends the expansion instead of recursing.
bool Expand(const char* text, std::string& out, std::vector<std::string>& active) {
  for (const char* p = text; *p;) {
    const char c = *p;
    if (c != '$' && c != '~') {
      out.push_back(c);
      ++p;
      continue;
    }
    if (p[1] != '(' || c == '~') return false;
    const char* close = strchr(p + 2, ')');
    if (!close) return false;
    std::string name(p + 2, close);
    const char* value = getlocksym(name.c_str());
    if (!value) return false;
    if (strchr(value, '$')) {
      for (const auto& a : active)
        if (a == name) return false;
      if (active.size() >= kMaxNesting) return false;
      active.push_back(name);
      // The value may be replaced by a nested definition call; expand a copy.
      const std::string copy(value);
      const bool ok = Expand(copy.c_str(), out, active);
      active.pop_back();
      if (!ok) return false;
    } else {
      out.append(value);
    }
    p = close + 1;
  }
  return true;
}

}  // namespace

void lock_resource(void) {
  LibraryLock().lock();
}
void unlock_resource(void) {
  LibraryLock().unlock();
}

int32_t createsym(const char* name, const char* value) {
  if (!name) return 0;
  char* copy = strdup(value ? value : "");
  if (!copy) return 0;
  Guard g;
  bt_node* node = nullptr;
  const size_t size = offsetof(Symbol, name) + strlen(name) + 1;
  const int32_t r =
      bt_create_ext(&node, &g_symbols, name, CompareName, static_cast<int32_t>(size), BT_BALANCED);
  if (r < 0) {
    free(copy);
    return 0;
  }
  auto* s = reinterpret_cast<Symbol*>(node);
  if (r == 0) {
    s->count = 0;
    s->value = nullptr;
    memcpy(s->name, name, strlen(name) + 1);
  }
  free(s->value);
  s->value = copy;
  ++s->count;
  return 1;
}

void removesym(const char* name) {
  if (!name) return;
  Guard g;
  Symbol* s = Find(name);
  if (!s || s->count <= 0) return;
  if (--s->count > 0) return;
  bt_node* node = nullptr;
  if (bt_cut_ext(&node, &g_symbols, name, CompareName, BT_BALANCED) == 0) {
    free(s->value);
    free(node);
  }
}

const char* getlocksym(const char* name) {
  if (!name) return nullptr;
  if (Symbol* s = Find(name)) return s->value;
  return getenv(name);
}

int32_t findsym(const char* name) {
  Guard g;
  return getlocksym(name) ? 1 : 0;
}

char* getsym(const char* name, char* buf, int32_t size) {
  Guard g;
  const char* v = getlocksym(name);
  if (!v) return nullptr;
  const size_t len = strlen(v);
  if (!buf) return strdup(v);
  if (size <= 0 || len + 1 > static_cast<size_t>(size)) return nullptr;
  memcpy(buf, v, len + 1);
  return buf;
}

char* resolvesym(const char* text) {
  if (!text) return nullptr;
  std::string out;
  try {
    out.reserve(strlen(text) + 64);
    std::vector<std::string> active;
    Guard g;
    if (!Expand(text, out, active)) return nullptr;
  } catch (...) {
    return nullptr;
  }
  char* r = static_cast<char*>(malloc(out.size() + 1));
  if (!r) return nullptr;
  memcpy(r, out.c_str(), out.size() + 1);
  return r;
}

void clearsym(void) {
  Guard g;
  bt_traverse(
      g_symbols,
      [](bt_node* n, void*) -> int32_t {
        free(reinterpret_cast<Symbol*>(n)->value);
        free(n);
        return 0;
      },
      nullptr, 2, nullptr);
  g_symbols = nullptr;
}

// For callers that must not take a value from the environment: the table's own
// definition or null. The caller holds the library lock.
const char* baselib_table_symbol(const char* name) {
  if (!name) return nullptr;
  Symbol* s = Find(name);
  return s ? s->value : nullptr;
}
