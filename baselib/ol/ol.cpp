// The object layer: server and object records in name-ordered trees, bindings
// in per-target lists (newest first), and libraries loaded on demand.
#include "baselib/ol.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstddef>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "../ds/symbol_internal.h"
#include "baselib/ds.h"
#include "baselib/reader.h"
#include "io_internal.h"

namespace {

// ---- Message handler ----------------------------------------------------------

int32_t PrintToStdout(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  // The returned count is vprintf's own and leaves out the line feed that is added after the text.
  const int r = vprintf(format, ap);
  va_end(ap);
  putchar('\n');
  fflush(stdout);
  return r;
}

// Never null: set_msg_handler puts PrintToStdout back when it is given a null handler, so callers
// use the pointer without a check.
msg_handler_fn g_msg = PrintToStdout;

// ---- Records ----------------------------------------------------------------------

struct Server;

// Common base of servers and objects. Outside code holds the ol_header part, and TargetOf casts it
// back down to the record.
struct Record : ol_header {
  std::string name;
};

// The server pointer is a plain back reference. The server's map holds the object, so the server
// has to outlive it.
struct Object : Record {
  Server* server = nullptr;
};

// A server holds its objects by name. The library stays null for a server registered by the
// program and is set only by LoadLibraryServer.
struct Server : Record {
  std::map<std::string, Object*> objects;
  unsigned long counter = 0;
  void* library = nullptr;
  int32_t owner = 0;
};

// List node around the handle that callers receive. The links stay private to the layer, and
// BindingOf gets from the handle back to the node.
struct Binding {
  Binding* next;
  Binding* prev;
  ol_binding handle;
};

struct Unloader {
  int32_t owner;
  ol_unload_fn callback;
  void* value;
};

// A library whose server is gone but which is still loaded. It waits here until olClear or
// olFinalize closes it.
struct Queued {
  void* library;
  int32_t owner;
};

std::map<std::string, Server*> g_servers;
std::vector<Unloader> g_unloaders;
std::vector<Queued> g_unload_queue;
// Counts olInitialize calls. Only the step from 0 to 1 sets the layer up, and only the step back
// to 0 tears it down.
int32_t g_init_count = 0;
std::string g_program_folder;

// The layer never stores an owner tag, so every thread shares tag 0.
thread_local int32_t t_owner = 0;

// Holds the shared lock for a scope. The lock must let its owner take it again: LoadLibraryServer
// calls FindServer, and olUninstallNamedCallback calls olGetFullName, with a Guard already held.
struct Guard {
  Guard() { lock_resource(); }
  ~Guard() { unlock_resource(); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
};

// Objects are created with no kind bits, so any kind bit marks a server. The header must not be
// null.
bool IsServer(const ol_header* h) {
  return (h->flags & OL_KIND_MASK) != 0;
}

// Valid only for a handle that sits inside a Binding. A record header passed here would give a
// meaningless address.
Binding* BindingOf(void* handle) {
  return reinterpret_cast<Binding*>(static_cast<char*>(handle) - offsetof(Binding, handle));
}

// The record a header or binding handle stands for.
Record* TargetOf(void* handle) {
  if (!handle) return nullptr;
  auto* h = static_cast<ol_header*>(handle);
  // Both handle shapes are read through ol_header first, so flags must sit at the same place in
  // ol_binding. OL_OWN_HEADER then tells a record from a binding, whose target leads to the
  // record.
  if (h->flags & OL_OWN_HEADER) return static_cast<Record*>(h);
  return static_cast<Record*>(static_cast<ol_header*>(static_cast<ol_binding*>(handle)->target));
}

// The target picks the handler that runs, while the handle is what that handler gets to see: the
// record itself or one of its bindings. Without a handler the answer is 0, the same as a handler
// that declines.
intptr_t Send(ol_header* target, void* handle, int32_t message, void* data) {
  if (!target->instance || !target->instance->handler) return 0;
  return target->instance->handler(handle, message, data);
}

// Asks the handler for its instance block; 0 or the handler's failure code.
int32_t CreateHeader(Record* r, ol_handler handler, void* user, uint32_t flags) {
  ol_create_data data{user, nullptr};
  const intptr_t answer = handler(nullptr, OL_MSG_CREATE, &data);
  ol_instance* inst = nullptr;
  // An answer of 1 with a block uses the handler's block. An answer of 0, or 1 without a block,
  // gets a zeroed one from calloc. Any other answer is handed back as the failure code and leaves
  // the record untouched.
  if (answer == 1 && data.instance) {
    inst = static_cast<ol_instance*>(data.instance);
  } else if (answer == 0 || answer == 1) {
    inst = static_cast<ol_instance*>(calloc(1, sizeof(ol_instance)));
    if (!inst) return OL_NO_MEMORY;
  } else {
    return static_cast<int32_t>(answer);
  }
  inst->handler = handler;
  r->instance = inst;
  // OL_OWN_HEADER is added here for both kinds of record. Without it TargetOf would take the
  // record for a binding and follow a target it does not have.
  r->flags = flags | OL_OWN_HEADER;
  r->bindings = nullptr;
  return 0;
}

// Takes the node out of the list without freeing it. The caller holds the lock, and a node without
// a predecessor is taken to be the list head.
void Unlink(Record* r, Binding* b) {
  if (b->prev)
    b->prev->next = b->next;
  else
    r->bindings = b->next;
  if (b->next) b->next->prev = b->prev;
}

// Tells every binding, then the handler, that the record goes; frees the instance
// when the handler leaves it to the layer.
void DestroyHeader(Record* r) {
  // The mark goes on before any message is sent, so a handler that tries to unregister this object
  // again gets OL_NO_OBJECT.
  r->flags |= OL_RELEASING;
  for (auto* b = static_cast<Binding*>(r->bindings); b; b = b->next) {
    Send(r, &b->handle, OL_MSG_UNBIND, &b->handle);
    if (b->handle.callback) b->handle.callback(b->handle.user, OL_MSG_UNBIND, &b->handle);
  }
  // An answer of 0 leaves the instance to free(), so a block supplied by the handler must then
  // come from malloc or calloc. With any other answer the handler has dealt with the block itself.
  // The binding nodes are freed only after this message.
  if (Send(r, r, OL_MSG_DESTROY, nullptr) == 0) free(r->instance);
  r->instance = nullptr;
  for (auto* b = static_cast<Binding*>(r->bindings); b;) {
    Binding* next = b->next;
    delete b;
    b = next;
  }
  r->bindings = nullptr;
}

void DestroyServer(Server* s) {
  s->flags |= OL_RELEASING;
  std::map<std::string, Object*> objects;
  {
    Guard g;
    auto it = g_servers.find(s->name);
    // The entry is erased only if it is this very record, so another server registered under the
    // same name keeps its place.
    if (it != g_servers.end() && it->second == s) g_servers.erase(it);
    // Swapping the map out under the lock lets the objects be destroyed without it, and lookups by
    // name no longer find them meanwhile.
    objects.swap(s->objects);
  }
  for (auto& [name, obj] : objects) {
    DestroyHeader(obj);
    delete obj;
  }
  // The server goes after its objects, because their handlers may still reach it through the
  // server pointer.
  DestroyHeader(s);
  if (s->library) {
    Guard g;
    const Unloader* found = nullptr;
    // The search runs from the oldest entry, so the first callback installed for an owner is the
    // one that is told.
    for (const auto& u : g_unloaders)
      if (u.owner == s->owner) {
        found = &u;
        break;
      }
    // Without an unload callback the library stays loaded: its code may still
    // be on a caller's stack.
    if (found) {
      // Queued before the callback runs, so an olClear made from inside the callback already finds
      // the library.
      g_unload_queue.push_back({s->library, s->owner});
      found->callback(found->value);
    }
  }
  delete s;
}

int32_t UnregisterObjectRecord(Object* o) {
  if (o->flags & OL_RELEASING) return OL_NO_OBJECT;
  Server* s = o->server;
  {
    Guard g;
    auto it = s->objects.find(o->name);
    if (it == s->objects.end() || it->second != o) return OL_NO_OBJECT;
    // The object leaves the tree before its destroy messages go out, so a handler looking it up by
    // name no longer finds it. The check above keeps a different object of the same name in place.
    s->objects.erase(it);
  }
  DestroyHeader(o);
  delete o;
  return OL_OK;
}

// ---- Names ------------------------------------------------------------------

struct Name {
  // For "h/f/base#2:obj" the parts are host "h", folder "f", server "h/f/base#2", base "base#2",
  // instance "2" and object "obj". The base keeps its "#2".
  std::string host, folder, server, base, instance, object;
  bool has_object = false;
};

Name Parse(const std::string& text) {
  Name n;
  std::string rest = text;
  const size_t colon = rest.rfind(':');
  // A colon counts only when no slash follows it: "a:b/c" has no object part and gives folder
  // "a:b" and base "c".
  if (colon != std::string::npos && rest.find('/', colon) == std::string::npos) {
    n.has_object = true;
    n.object = rest.substr(colon + 1);
    rest.resize(colon);
  }
  n.server = rest;
  const size_t first = rest.find('/');
  const size_t last = rest.rfind('/');
  if (first != std::string::npos) {
    // One slash names a folder; a further one puts a host in front of it.
    if (first != last) {
      n.host = rest.substr(0, first);
      // The first slash ends the host and the last one starts the base, so "h/a/b/s" has the
      // folder "a/b".
      n.folder = rest.substr(first + 1, last - first - 1);
    } else {
      n.folder = rest.substr(0, last);
    }
    n.base = rest.substr(last + 1);
  } else {
    n.base = rest;
  }
  const size_t hash = n.base.rfind('#');
  if (hash != std::string::npos) n.instance = n.base.substr(hash + 1);
  return n;
}

// Names that begin with '#' are reserved for the generator. A caller's "#5" is therefore not kept:
// registration replaces it with the next generated name.
bool WantsGeneratedName(const std::string& object) {
  return object.empty() || object[0] == '#';
}

// Takes the next generated name under the lock.
std::string TakeGeneratedName(Server* s) {
  Guard g;
  // The largest counter value is never handed out. Going past it would wrap to 0 and repeat names
  // already given.
  if (s->counter == static_cast<unsigned long>(-1)) {
    g_msg("Object name generation error. Program will be terminated.");
    exit(1);
  }
  char buf[32];
  // A counter of 26 gives "#1a" and leaves 27 for the next call.
  snprintf(buf, sizeof buf, "#%lx", s->counter++);
  return buf;
}

Server* FindServer(const std::string& name) {
  Guard g;
  auto it = g_servers.find(name);
  return it == g_servers.end() ? nullptr : it->second;
}

// ---- Loading on demand ---------------------------------------------------------

std::string ProgramFolder() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "/";
  // readlink does not end its result with a null, so the string is built from the returned length.
  std::string p(buf, static_cast<size_t>(n));
  const size_t slash = p.rfind('/');
  // "/usr/bin/app" gives "/usr/bin", while "/app" gives "/" rather than an empty string.
  return slash == 0 || slash == std::string::npos ? "/" : p.substr(0, slash);
}

// The folder servers load from: the program's own definition, else the program's
// folder. The environment never chooses it.
std::string ServerFolder() {
  Guard g;
  const char* v = baselib_table_symbol("OL_SERVER_PATH");
  // Only an absolute path is accepted. A relative one would depend on the current directory, so it
  // falls through to the program's folder.
  if (v && v[0] == '/') return v;
  return g_program_folder.empty() ? ProgramFolder() : g_program_folder;
}

// The text goes between the base name and ".so" in LoadServer: with "_d" defined, base "x" loads
// "libx_d.so".
std::string DevelMode() {
  Guard g;
  const char* v = baselib_table_symbol("OL_DEVEL_MODE");
  return v ? v : "";
}

// The real path of `path` when it lies inside `folder`; empty otherwise.
std::string Inside(const std::string& folder, const std::string& path) {
  char real_folder[PATH_MAX];
  char real_path[PATH_MAX];
  // realpath resolves links and ".." in both paths, so the comparison is between real places. It
  // also needs them to exist, so a missing file gives an empty result.
  if (!realpath(folder.c_str(), real_folder) || !realpath(path.c_str(), real_path)) return {};
  const std::string f = real_folder;
  const std::string p = real_path;
  // The closing slash keeps "/srv/old/x" from matching the folder "/srv/ol". The root already ends
  // in one, and "//" would match nothing.
  const std::string prefix = f == "/" ? f : f + "/";
  if (p.compare(0, prefix.size(), prefix) != 0) return {};
  return p;
}

// An empty text passes this test, which is why LoadServer checks for an empty base separately.
bool SafeComponent(const std::string& s) {
  return s.find('/') == std::string::npos && s != "." && s != "..";
}

// Filled by the Take functions while ReadDescription runs. In options, bit 1 stands for
// "loadoncall" and bit 2 for "executable".
struct Description {
  std::string handler, server, param;
  int32_t options = 0;
};

int32_t TakeHandler(const tscript_cmd*, text_source*, text_state*, char* value, int32_t, char*,
                    int32_t, void* user) {
  // A repeated command overwrites the earlier value, so the last HANDLER in the file counts.
  static_cast<Description*>(user)->handler = value;
  return 1;
}

int32_t TakeServer(const tscript_cmd*, text_source*, text_state*, char* value, int32_t, char*,
                   int32_t, void* user) {
  static_cast<Description*>(user)->server = value;
  return 1;
}

int32_t TakeOption(const tscript_cmd*, text_source*, text_state*, char* value, int32_t, char*,
                   int32_t, void* user) {
  auto* d = static_cast<Description*>(user);
  // The words are cut in place, so value is changed. Case is ignored, unknown words are skipped,
  // and the bits of several OPTION commands add up.
  for (char *save = nullptr, *w = strtok_r(value, " \t,", &save); w;
       w = strtok_r(nullptr, " \t,", &save)) {
    if (strcasecmp(w, "loadoncall") == 0) d->options |= 1;
    if (strcasecmp(w, "executable") == 0) d->options |= 2;
  }
  return 1;
}

// PARAM "name" "text": the second text is what the server receives as its data.
int32_t TakeParam(const tscript_cmd*, text_source* src, text_state* st, char*, int32_t, char*,
                  int32_t, void* user) {
  char buf[1024];
  // The first text has already been read as the command's value and is not used. The second one is
  // still in the source and must be read here, into at most 1024 bytes.
  if (tscript_rdstr(src, buf, sizeof buf, 0, st, nullptr) < 0) return -1;
  static_cast<Description*>(user)->param = buf;
  return 1;
}

// A library's own run path finds what it needs; the process search path is
// never changed for it.
int32_t IgnorePath(const tscript_cmd*, text_source*, text_state*, char*, int32_t, char*, int32_t,
                   void*) {
  return 1;
}

// ReadDescription passes the number of rows as a literal 5, so adding or removing a row means
// changing that call too.
const tscript_cmd kDescription[] = {{"HANDLER", TakeHandler},
                                    {"OPTION", TakeOption},
                                    {"PARAM", TakeParam},
                                    {"PATH", IgnorePath},
                                    {"SERVER", TakeServer}};

// The limit itself is already too long: a file of 65535 bytes is read, one of 65536 is refused.
constexpr long kMaxDescription = 64 * 1024;

// Reads a description file; false when it cannot be opened or is no
// regular file (a pipe in its place is not waited on).
bool ReadDescription(const std::string& path, Description* d, bool* valid) {
  FILE* f = baselib::OpenRegularStream(path.c_str());
  if (!f) return false;
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0 &&
         text.size() < static_cast<size_t>(kMaxDescription))
    text.append(chunk, n);
  fclose(f);
  *valid = text.size() < static_cast<size_t>(kMaxDescription);
  // True with valid unset means that the file is there but unusable. LoadServer then gives up
  // instead of falling back to a library named after the server.
  if (!*valid) return true;
  if (text.empty()) text.push_back('\n');
  mem_text m{};
  text_source src{};
  init_miobuf(&src, &m, text.data(), 1);
  // The length is set from the text after init_miobuf has run. The size limit above keeps it well
  // within an int32_t.
  m.length = static_cast<int32_t>(text.size());
  iodesc io{};
  text_source unused{};
  text_state st{};
  iout_init_text_io(&io, &unused, &st);
  char name[64];
  for (;;) {
    // A positive result means there may be more commands, 0 ends the file, and a negative one
    // makes the whole description invalid.
    const int32_t r =
        tscript_exec_cmd(&src, &st, kDescription, 5, name, sizeof name, nullptr, 0, d);
    if (r == 0) break;
    if (r < 0) {
      *valid = false;
      break;
    }
  }
  return true;
}

Server* LoadLibraryServer(const std::string& lib_path, const std::string& handler_name,
                          const std::string& key, const Name& n, const std::string& param) {
  // RTLD_NOW makes a library with unresolved functions fail here instead of in the middle of a
  // later call. RTLD_LOCAL keeps its symbols from being used to resolve other libraries.
  void* lib = dlopen(lib_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return nullptr;
  auto handler = reinterpret_cast<ol_handler>(dlsym(lib, handler_name.c_str()));
  // A name with an instance part, such as "base#2", is loaded only if the handler agrees to it.
  // The question comes before any record exists, so the handle is null.
  if (!handler || (!n.instance.empty() && handler(nullptr, OL_MSG_LOAD_CHECK, nullptr) == 0)) {
    dlclose(lib);
    return nullptr;
  }
  auto* s = new (std::nothrow) Server;
  if (!s) {
    dlclose(lib);
    return nullptr;
  }
  s->name = key;
  // The parameter text is passed here and again with OL_MSG_REGISTERED. It belongs to the caller's
  // frame, so a handler that wants it later has to copy it.
  if (CreateHeader(s, handler, const_cast<char*>(param.c_str()), OL_KIND_SERVER) != 0) {
    delete s;
    dlclose(lib);
    return nullptr;
  }
  s->library = lib;
  s->owner = t_owner;
  {
    Guard g;
    // The library was loaded without the lock, so another thread may have registered the key
    // meanwhile. The newcomer is dropped and the registered server returned. The library is closed
    // last, since DestroyHeader still runs its handler.
    if (g_servers.count(key)) {
      DestroyHeader(s);
      delete s;
      dlclose(lib);
      return FindServer(key);
    }
    g_servers[key] = s;
  }
  Send(s, s, OL_MSG_REGISTERED, const_cast<char*>(param.c_str()));
  return s;
}

Server* LoadServer(const std::string& key, const Name& n) {
  if (!SafeComponent(n.base) || n.base.empty()) return nullptr;
  const std::string root = ServerFolder();
  std::string folder = root;
  if (!n.folder.empty()) {
    // The folder part may hold several names or "..", so its real path is checked against the root
    // before anything is opened in it.
    folder = Inside(root, root + "/" + n.folder);
    if (folder.empty()) return nullptr;
  }
  Description d;
  bool valid = false;
  if (ReadDescription(folder + "/" + n.base, &d, &valid)) {
    // The option bits must be exactly 1: loadoncall has to be given and executable must not be, so
    // both 0 and 3 are refused.
    if (!valid || (d.options & 3) != 1 || d.server.empty() || d.handler.empty()) return nullptr;
    char* expanded = resolvesym(d.server.c_str());
    if (!expanded) return nullptr;
    std::string lib = expanded;
    free(expanded);
    // A relative library path counts from the folder of the description, not from the current
    // directory.
    if (lib[0] != '/') lib = folder + "/" + lib;
    // Checked against the root and not the folder, so a description may name a library in another
    // folder below the root.
    const std::string real = Inside(root, lib);
    if (real.empty()) return nullptr;
    return LoadLibraryServer(real, d.handler, key, n, d.param);
  }
  // Without a description, the names follow from the base: "x" leads to a file that starts with
  // "libx" and to the handler "x_event_handler".
  const std::string file = "lib" + n.base + DevelMode() + ".so";
  if (!SafeComponent(file)) return nullptr;
  const std::string real = Inside(root, folder + "/" + file);
  if (real.empty()) return nullptr;
  return LoadLibraryServer(real, n.base + "_event_handler", key, n, std::string());
}

// The record a name or handle stands for, loading or asking for it when needed.
Record* Resolve(const char* name, void* handle) {
  // A handle wins over a name, which is then not even parsed.
  if (handle) return TargetOf(handle);
  if (!name) return nullptr;
  const Name n = Parse(name);
  if (!n.host.empty()) return nullptr;
  Server* s;
  if (n.has_object) {
    // A name with an object part does not load its server: the server must already be registered.
    // Only a plain server name can trigger loading.
    s = FindServer(n.server);
    if (!s) return nullptr;
  } else {
    s = FindServer(name);
    if (!s) s = LoadServer(name, n);
    return s;
  }
  if ((s->flags & OL_KIND_MASK) >= 2) return nullptr;
  // Empty names and names with '#' skip the lookup and go straight to the server's handler, even
  // if an object of that name exists.
  if (!WantsGeneratedName(n.object)) {
    Guard g;
    auto it = s->objects.find(n.object);
    if (it != s->objects.end()) return it->second;
  }
  auto* h = reinterpret_cast<ol_header*>(
      Send(s, s, OL_MSG_QUERY_OBJECT, const_cast<char*>(n.object.c_str())));
  if (!h) return nullptr;
  // Clearing this flag marks the object as made on demand, so olUnbindObject may destroy it along
  // with its newest binding.
  h->flags &= ~static_cast<uint32_t>(OL_PROGRAM_REGISTERED);
  return TargetOf(h);
}

}  // namespace

// ---- Message handler --------------------------------------------------------------

msg_handler_fn set_msg_handler(msg_handler_fn handler) {
  Guard g;
  msg_handler_fn old = g_msg;
  g_msg = handler ? handler : PrintToStdout;
  return old;
}

msg_handler_fn get_msg_handler(void) {
  Guard g;
  return g_msg;
}

void init_fail_msg(const char* name) {
  if (name) get_msg_handler()("%s : Initialization was failed.", name);
}

void no_mem_msg(void) {
  get_msg_handler()("Insufficient memory");
}

void parse_error_msg(const char* text, const long* line) {
  get_msg_handler()("Parse error %s, at line %ld.", text ? text : "", line ? *line : 0L);
}

// ---- Life of the layer --------------------------------------------------------------

void olInitialize(void) {
  Guard g;
  if (g_init_count++ == 0) {
    g_program_folder = ProgramFolder();
    createsym("OL_DEVEL_MODE", "");
  }
}

int32_t olFinalize(void) {
  {
    Guard g;
    // Calls beyond the number of olInitialize calls do nothing, so the count cannot fall below 0.
    if (g_init_count == 0) return 0;
    if (--g_init_count > 0) return 0;
  }
  for (;;) {
    Server* s;
    {
      Guard g;
      if (g_servers.empty()) break;
      // The first server is looked up afresh each round, because destroying one runs handlers that
      // may add or remove others. DestroyServer takes its own entry out, which moves the loop on.
      s = g_servers.begin()->second;
    }
    DestroyServer(s);
  }
  Guard g;
  // The queue is emptied for all owners, and only now, since the handlers of the servers above may
  // live in these libraries.
  for (const auto& q : g_unload_queue) dlclose(q.library);
  g_unload_queue.clear();
  g_unloaders.clear();
  clearsym();
  return 0;
}

// ---- Registration -------------------------------------------------------------------

ol_header* olRegisterObject(const char* name, void* server, ol_handler handler, void* user) {
  if (!handler || (!name && !server)) return nullptr;
  Server* s = nullptr;
  std::string object_name;
  if (server) {
    Record* r = TargetOf(server);
    if (!IsServer(r)) return nullptr;
    s = static_cast<Server*>(r);
    // With a server given, the name is the object's name as it stands. It is not parsed, so a
    // colon in it has no special meaning.
    object_name = name ? name : "";
  } else {
    const Name n = Parse(name);
    if (!n.has_object) {
      auto* ns = new (std::nothrow) Server;
      if (!ns) return nullptr;
      ns->name = name;
      ns->owner = t_owner;
      // OL_PROGRAM_REGISTERED keeps the record alive when its newest binding is released. It then
      // goes only by an explicit unregister or with the layer.
      if (CreateHeader(ns, handler, user, OL_KIND_SERVER | OL_PROGRAM_REGISTERED) != 0) {
        delete ns;
        return nullptr;
      }
      bool added;
      {
        Guard g;
        // emplace leaves an existing entry alone, so a duplicate name fails here. The new record
        // has been created already, and its handler therefore gets OL_MSG_DESTROY.
        added = g_servers.emplace(ns->name, ns).second;
      }
      if (!added) {
        DestroyHeader(ns);
        delete ns;
        return nullptr;
      }
      Send(ns, ns, OL_MSG_REGISTERED, user);
      return ns;
    }
    s = FindServer(n.server);
    if (!s) return nullptr;
    object_name = n.object;
  }
  if (WantsGeneratedName(object_name)) object_name = TakeGeneratedName(s);
  auto* o = new (std::nothrow) Object;
  if (!o) return nullptr;
  o->name = object_name;
  o->server = s;
  if (CreateHeader(o, handler, user, OL_PROGRAM_REGISTERED) != 0) {
    delete o;
    return nullptr;
  }
  bool added;
  {
    Guard g;
    // The same duplicate rule holds for objects, within their server only: "s1:a" and "s2:a" can
    // exist side by side.
    added = s->objects.emplace(o->name, o).second;
  }
  if (!added) {
    DestroyHeader(o);
    delete o;
    return nullptr;
  }
  Send(o, o, OL_MSG_REGISTERED, user);
  return o;
}

int32_t olUnregisterObject(void* header) {
  Record* r = TargetOf(header);
  if (!r) return OL_BAD_ARGUMENT;
  if (IsServer(r)) {
    DestroyServer(static_cast<Server*>(r));
    return OL_OK;
  }
  return UnregisterObjectRecord(static_cast<Object*>(r));
}

int32_t olUnregisterNamedObject(const char* name, void* server) {
  Server* s = nullptr;
  std::string object;
  if (server) {
    Record* r = TargetOf(server);
    // The result depends on the form: a null name or a handle that is no server gives
    // OL_NO_MEMORY, as does an unknown server in "server:object". An unknown plain server name
    // gives OL_NO_SERVER.
    if (!r || !IsServer(r) || !name) return OL_NO_MEMORY;
    s = static_cast<Server*>(r);
    object = name;
  } else {
    if (!name) return OL_NO_MEMORY;
    const Name n = Parse(name);
    if (!n.has_object) {
      Server* plain = FindServer(name);
      if (!plain) return OL_NO_SERVER;
      DestroyServer(plain);
      return OL_OK;
    }
    s = FindServer(n.server);
    if (!s) return OL_NO_MEMORY;
    object = n.object;
  }
  Object* o = nullptr;
  {
    Guard g;
    auto it = s->objects.find(object);
    if (it != s->objects.end()) o = it->second;
  }
  if (!o) return OL_NO_OBJECT;
  return UnregisterObjectRecord(o);
}

// ---- Bindings ---------------------------------------------------------------------

ol_binding* olBindObject(const char* name, void* handle, ol_callback callback, void* user) {
  Record* r = Resolve(name, handle);
  if (!r) return nullptr;
  auto* b = new (std::nothrow) Binding{};
  if (!b) return nullptr;
  b->handle.instance = r->instance;
  // Only the kind bits are copied. OL_OWN_HEADER stays out, so TargetOf knows this handle for a
  // binding and follows its target.
  b->handle.flags = r->flags & OL_KIND_MASK;
  b->handle.target = static_cast<ol_header*>(r);
  b->handle.callback = callback;
  b->handle.user = user;
  {
    Guard g;
    // New bindings go to the front. olUnbindObject relies on this order when it compares the list
    // head with the binding to find the newest one.
    b->next = static_cast<Binding*>(r->bindings);
    b->prev = nullptr;
    if (b->next) b->next->prev = b;
    r->bindings = b;
  }
  // The handler hears of the binding before the callback does, and both run without the lock once
  // the binding is in the list.
  Send(r, &b->handle, OL_MSG_BIND, &b->handle);
  if (callback) callback(user, OL_MSG_BIND, &b->handle);
  return &b->handle;
}

int32_t olUnbindObject(void* binding) {
  if (!binding) return 0;
  auto* h = static_cast<ol_binding*>(binding);
  if (h->flags & OL_RELEASING) return 0;
  // The mark makes a second release of the same handle return 0, for instance when the callback
  // below tries to release it again during OL_MSG_UNBIND.
  h->flags |= OL_RELEASING;
  if (h->flags & OL_OWN_HEADER) return 0;
  Record* r = TargetOf(binding);
  if (!IsServer(r) && (static_cast<Object*>(r)->server->flags & OL_KIND_MASK) >= 2) return 0;
  Binding* b = BindingOf(binding);
  // Take a target made on demand and bound first as A, then as B. Releasing A frees A alone, while
  // releasing B, the list head, destroys the target and with it A.
  if (r->bindings != b || (r->flags & OL_PROGRAM_REGISTERED)) {
    Send(r, binding, OL_MSG_UNBIND, binding);
    if (h->callback) h->callback(h->user, OL_MSG_UNBIND, binding);
    {
      Guard g;
      Unlink(r, b);
    }
    delete b;
    return 1;
  }
  // The newest binding of a target made on demand takes the target with it.
  h->flags &= ~static_cast<uint32_t>(OL_RELEASING);
  // Nothing is unlinked or freed here: DestroyHeader sends the unbind messages and deletes every
  // node, this one included.
  if (IsServer(r)) {
    DestroyServer(static_cast<Server*>(r));
  } else {
    UnregisterObjectRecord(static_cast<Object*>(r));
  }
  return 1;
}

int32_t olCallEvent(const char* name, void* handle, int32_t message, void* data, intptr_t* answer) {
  if (name) {
    // A temporary binding carries the call. It is the newest one, so releasing it also destroys a
    // target that was loaded or made only for this call.
    ol_binding* b = olBindObject(name, handle, nullptr, nullptr);
    if (!b) return 0;
    const intptr_t a = Send(TargetOf(b), b, message, data);
    if (answer) *answer = a;
    olUnbindObject(b);
    return 1;
  }
  Record* r = TargetOf(handle);
  if (!r) return 0;
  const intptr_t a = Send(r, handle, message, data);
  // The return value says only whether a target was found. The handler's own answer goes through
  // this pointer, which may be null.
  if (answer) *answer = a;
  return 1;
}

intptr_t olRaiseEvent(void* handle, int32_t message, void* data, int32_t flags) {
  Record* r = TargetOf(handle);
  if (!r) return 0;
  intptr_t last = 0;
  for (auto* b = static_cast<Binding*>(r->bindings); b;) {
    // The next node is read before any call, so a callback may release its own binding.
    Binding* next = b->next;
    // Flag 1 asks the handler and 2 the callback, 4 gives the callback its binding instead of
    // data, and 8 stops at the first answer other than 0. Flags 10 thus ask the callbacks, newest
    // first, until one answers. With 1 and 2 together the callback's answer replaces the
    // handler's.
    if (flags & 1) last = Send(r, &b->handle, message, data);
    if ((flags & 2) && b->handle.callback)
      last = b->handle.callback(b->handle.user, message, (flags & 4) ? &b->handle : data);
    if ((flags & 8) && last != 0) break;
    b = next;
  }
  return last;
}

int32_t olFindObject(const char* name, void* server) {
  if (server) {
    Record* r = TargetOf(server);
    if (!r || !IsServer(r) || !name) return 0;
    Guard g;
    // With a server given this is a pure lookup and creates nothing.
    return static_cast<Server*>(r)->objects.count(name) ? 1 : 0;
  }
  // A name alone goes through Resolve, so asking may load a library or have the server make the
  // object.
  return Resolve(name, nullptr) ? 1 : 0;
}

int32_t olTraverseObject(const char* server, ol_traverse_fn fn, void* user, int32_t order) {
  if (!fn) return OL_BAD_ARGUMENT;
  struct Row {
    std::string name, server;
    int32_t bindings;
  };
  // The rows are copied under the lock and reported without it, so fn may register or unregister
  // records. It sees the state at the time of the copy.
  std::vector<Row> rows;
  auto count = [](const Record* r) {
    int32_t n = 0;
    for (auto* b = static_cast<const Binding*>(r->bindings); b; b = b->next) ++n;
    return n;
  };
  {
    Guard g;
    if (server) {
      auto it = g_servers.find(server);
      if (it == g_servers.end()) return OL_NO_SERVER;
      for (const auto& [name, o] : it->second->objects) rows.push_back({name, server, count(o)});
    } else {
      for (const auto& [name, s] : g_servers) rows.push_back({name, std::string(), count(s)});
    }
  }
  // Order 1 walks from the last name back.
  if (order == 1) rows.assign(rows.rbegin(), rows.rend());
  for (const auto& row : rows) {
    // The texts belong to the rows, so fn must copy what it wants to keep after the traversal.
    const ol_traverse_info info{row.name.c_str(), server ? row.server.c_str() : nullptr,
                                row.bindings};
    // The first result other than 0 ends the walk and becomes the return value.
    if (const int32_t r = fn(&info, user)) return r;
  }
  return 0;
}

// ---- Names and properties ---------------------------------------------------------

namespace {

char* CopyOut(const std::string& text, char* buf, int32_t size) {
  // Without a buffer the caller gets a new string and has to free it.
  if (!buf) return strdup(text.c_str());
  // A text that does not fit gives null and is never cut short: "abc" needs a size of at least 4.
  if (size <= 0 || text.size() + 1 > static_cast<size_t>(size)) return nullptr;
  memcpy(buf, text.c_str(), text.size() + 1);
  return buf;
}

}  // namespace

char* olGetName(void* handle, char* buf, int32_t size) {
  Record* r = TargetOf(handle);
  if (!r) return nullptr;
  Guard g;
  return CopyOut(r->name, buf, size);
}

char* olGetServerName(void* handle, char* buf, int32_t size) {
  Record* r = TargetOf(handle);
  if (!r || IsServer(r)) return nullptr;
  Guard g;
  return CopyOut(static_cast<Object*>(r)->server->name, buf, size);
}

char* olGetFullName(void* handle, char* buf, int32_t size) {
  Record* r = TargetOf(handle);
  if (!r) return nullptr;
  Guard g;
  if (IsServer(r)) return CopyOut(r->name, buf, size);
  return CopyOut(static_cast<Object*>(r)->server->name + ":" + r->name, buf, size);
}

// Returns the record's own text without copying or locking. The pointer lasts only as long as the
// record, so the caller should keep the lock while using it.
const char* olGetLockedName(void* handle) {
  Record* r = TargetOf(handle);
  return r ? r->name.c_str() : nullptr;
}

const char* olGetLockedServerName(void* handle) {
  Record* r = TargetOf(handle);
  if (!r || IsServer(r)) return nullptr;
  return static_cast<Object*>(r)->server->name.c_str();
}

// Shows the name the generator would give next without using it up; olNextObjectName moves past
// it. The caller frees the result.
char* olCurrentObjectName(void* server) {
  Record* r = TargetOf(server);
  if (!r || !IsServer(r)) return nullptr;
  char buf[32];
  {
    Guard g;
    snprintf(buf, sizeof buf, "#%lx", static_cast<Server*>(r)->counter);
  }
  return strdup(buf);
}

void olNextObjectName(void* server) {
  Record* r = TargetOf(server);
  if (!r || !IsServer(r)) return;
  Guard g;
  ++static_cast<Server*>(r)->counter;
}

uint32_t olGetProperty(void* handle) {
  Record* r = TargetOf(handle);
  return r ? r->flags : 0;
}

void* olGetConnectionHandle(void* handle) {
  Record* r = TargetOf(handle);
  return r && IsServer(r) ? static_cast<Server*>(r)->library : nullptr;
}

void* olGetServerVtable(void* handle) {
  Record* r = TargetOf(handle);
  if (!r || IsServer(r)) return nullptr;
  Server* s = static_cast<Object*>(r)->server;
  // Answers only for objects whose server is exactly of kind OL_KIND_SERVER, and hands out that
  // server's live instance block.
  return (s->flags & OL_KIND_MASK) == OL_KIND_SERVER ? s->instance : nullptr;
}

ol_callback olGetCallback(void* binding, void** user) {
  auto* h = static_cast<ol_binding*>(binding);
  if (!h || (h->flags & OL_OWN_HEADER)) {
    // A user value of -1 marks a handle that is no binding. A binding without a callback also
    // returns null but gives its stored user value.
    if (user) *user = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
    return nullptr;
  }
  if (user) *user = h->user;
  return h->callback;
}

void olSetCallback(void* binding, ol_callback callback, void* user) {
  auto* h = static_cast<ol_binding*>(binding);
  if (!h || (h->flags & OL_OWN_HEADER)) return;
  h->callback = callback;
  h->user = user;
}

// ---- Installed callbacks -------------------------------------------------------------

namespace {

// The layer's part of an installed block; the caller's bytes follow.
struct Installed {
  // These fields must stay at the front, as the same address serves as the caller's block, the
  // list node and the callback's user value.
  Installed* next;
  void** list;
  ol_installed_fn fn;
  ol_binding* binding;
};

void RemoveInstalled(Installed* block) {
  Guard g;
  // Walking the links themselves lets the head be removed like any other node, by writing through
  // the caller's list pointer. A block that is not in the list is left alone.
  for (auto** p = reinterpret_cast<Installed**>(block->list); *p; p = &(*p)->next)
    if (*p == block) {
      *p = block->next;
      return;
    }
}

intptr_t InstalledCallback(void* user, int32_t message, void*) {
  // The bind message arrives while olInstallCallback is still setting up the block, and it is
  // ignored here.
  if (message != OL_MSG_UNBIND) return 0;
  auto* block = static_cast<Installed*>(user);
  RemoveInstalled(block);
  // fn sees the block already out of the list but still allocated. It must not free the block,
  // which happens right after.
  if (block->fn) block->fn(block);
  free(block);
  return 0;
}

}  // namespace

void* olInstallCallback(void** list, const char* name, void* handle, int32_t size,
                        ol_installed_fn fn) {
  if (!list) return nullptr;
  // The size counts the whole block, the layer's part included. Smaller and negative sizes are
  // raised to that part's size.
  const size_t bytes = size > static_cast<int32_t>(sizeof(Installed)) ? static_cast<size_t>(size)
                                                                      : sizeof(Installed);
  auto* block = static_cast<Installed*>(calloc(1, bytes));
  if (block) {
    block->list = list;
    block->fn = fn;
    block->binding = olBindObject(name, handle, InstalledCallback, block);
    if (block->binding) {
      Guard g;
      block->next = static_cast<Installed*>(*list);
      *list = block;
      return block;
    }
    free(block);
  }
  get_msg_handler()("Callback installation for '%s' was failed,", name ? name : "");
  return nullptr;
}

void olUninstallNamedCallback(void** list, const char* full_name) {
  if (!list || !full_name) return;
  ol_binding* found = nullptr;
  {
    Guard g;
    // The search starts at the block installed last, and one call removes at most one match.
    for (auto* b = static_cast<Installed*>(*list); b; b = b->next) {
      char* name = olGetFullName(b->binding, nullptr, 0);
      if (!name) {
        no_mem_msg();
        return;
      }
      const bool same = strcmp(name, full_name) == 0;
      free(name);
      if (same) {
        found = b->binding;
        break;
      }
    }
  }
  // Released outside the lock, since this sends messages. InstalledCallback then takes the block
  // off the list and frees it.
  if (found) olUnbindObject(found);
}

// ---- Deferred unloading ---------------------------------------------------------------

void olInstallGC(ol_unload_fn callback, void* value) {
  if (!callback) return;
  Guard g;
  g_unloaders.push_back({t_owner, callback, value});
}

void olUninstallGC(void) {
  Guard g;
  // Removes one entry for each call, the oldest with the caller's tag, so installs and uninstalls
  // have to be paired.
  for (auto it = g_unloaders.begin(); it != g_unloaders.end(); ++it)
    if (it->owner == t_owner) {
      g_unloaders.erase(it);
      return;
    }
}

// Closes the queued libraries of the caller's tag. No code from them may still be running, so call
// it from outside any handler.
void olClear(void) {
  Guard g;
  for (auto it = g_unload_queue.begin(); it != g_unload_queue.end();) {
    if (it->owner == t_owner) {
      dlclose(it->library);
      it = g_unload_queue.erase(it);
    } else {
      ++it;
    }
  }
}

void olLockMutex(void) {
  lock_resource();
}
void olUnlockMutex(void) {
  unlock_resource();
}

// ---- Parameter texts ---------------------------------------------------------------

namespace {

char SeparatorAt(const char* separators, int32_t i) {
  if (!separators || !separators[0]) return ',';
  const size_t len = strlen(separators);
  // Positions past the end reuse the last separator: with ":," the first field ends at ':' and all
  // later ones at ','. A null or empty list means a comma throughout.
  return separators[static_cast<size_t>(i) < len ? i : len - 1];
}

// Splits up to `count` fields in place; the rest (or the end of the text) goes to *rest.
int32_t Split(char** table, char* text, int32_t count, const char* separators, char** rest) {
  int32_t fields = 0;
  char* p = text;
  *rest = nullptr;
  // "a,b,c" with count 2 gives "a" and "b" and leaves rest at "c". With count 5 it gives three
  // fields and two nulls, returns 3, and rest points at the closing null.
  while (fields < count) {
    table[fields++] = p;
    char* q = strchr(p, SeparatorAt(separators, fields - 1));
    if (!q) {
      *rest = p + strlen(p);
      break;
    }
    *q = '\0';
    p = q + 1;
    *rest = p;
  }
  for (int32_t i = fields; i < count; ++i) table[i] = nullptr;
  return fields;
}

}  // namespace

int32_t olParamToTable(char** table, char* text, int32_t count, const char* separators) {
  if (!text || !text[0]) return OL_BAD_ARGUMENT;
  if (count < 1 || !table) return 0;
  char* rest;
  return Split(table, text, count, separators, &rest);
}

int32_t olSubParam(char* text, int32_t count, const char* separators, char** rest) {
  if (!text) return -1;
  if (rest) *rest = nullptr;
  char* p = text;
  for (int32_t i = 0; i < count; ++i) {
    // Only the separator after field number count is cut. "a,b,c" with count 2 becomes "a,b" with
    // rest "c" and returns 2. Count 3 also returns 3, but finds no third separator, so the text
    // stays whole and rest null.
    char* q = strchr(p, SeparatorAt(separators, i));
    if (!q) return i + 1;
    if (i == count - 1) {
      *q = '\0';
      if (rest) *rest = q + 1;
      return count;
    }
    p = q + 1;
  }
  return 0;
}

char* olParamToStr(char** table, char* text, int32_t count, const char* separators) {
  if (!table || !text || !text[0] || count < 1) return nullptr;
  char* rest;
  // Too few fields give null, but the text has already been cut and the table filled by then.
  if (Split(table, text, count, separators, &rest) != count) return nullptr;
  return rest;
}

char* olParamToDouble(double* table, char* text, int32_t count, const char* separators) {
  if (!table || count < 1) return nullptr;
  std::vector<char*> fields(static_cast<size_t>(count));
  char* rest = olParamToStr(fields.data(), text, count, separators);
  if (!rest) return nullptr;
  // Reached only when all fields are there, so the table is either filled completely or left
  // untouched. atof turns a field that is no number into 0.
  for (int32_t i = count - 1; i >= 0; --i) table[i] = atof(fields[static_cast<size_t>(i)]);
  return rest;
}

char* olTableToParam(char* buf, int32_t size, char** table, int32_t count, const char* separators) {
  if (!table || count < 0 || size < 0) return nullptr;
  std::string out;
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) out.push_back(SeparatorAt(separators, i - 1));
    // A null entry still gets its separator: "a", null, "b" becomes "a,,b" with commas, so the
    // field positions survive.
    if (table[i]) out += table[i];
  }
  if (!buf) {
    // Without a buffer, size means spare room after the text: size 10 and "a,b" allocate 14 bytes.
    // With a buffer it is the buffer's capacity, as CopyOut checks it.
    auto* r = static_cast<char*>(malloc(static_cast<size_t>(size) + out.size() + 1));
    if (r) memcpy(r, out.c_str(), out.size() + 1);
    return r;
  }
  return CopyOut(out, buf, size);
}
