// Assertions, the locale answers, a bitmap's size and starting programs.
#include "baselib/app.h"

#include <errno.h>
#include <locale.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "baselib/ds.h"
#include "baselib/ol.h"
#include "io_internal.h"

// Derives the country and charset answers from one cached locale record, which a replaceable
// provider or the process locale fills on first use under a mutex; changing the provider drops the
// record. A failed assertion reports through the installed message handler and ends the process.
// Bitmap dimensions come from fixed header offsets, with zeros when they cannot be read. Command
// lines are split into words here and spawned without a shell, then either waited for or reaped by
// a detached thread.
extern char** environ;

namespace {

// ---- Locale ------------------------------------------------------------------

struct Territory {
  const char* code;
  int32_t country;
};

constexpr Territory kTerritories[] = {
    {"CA", 1},  {"US", 1},  {"DE", 49}, {"FR", 33},  {"GB", 44},
    {"JP", 81}, {"KR", 82}, {"CN", 86}, {"TW", 886},
};

struct Language {
  const char* code;
  int32_t id;
};

constexpr Language kLanguages[] = {
    {"de", 1031}, {"en", 1033}, {"fr", 1036}, {"ja", 1041}, {"ko", 1042}, {"zh", 2052},
};

// "ko_KR.UTF-8" gives language ko and territory KR.
void ProcessLocale(bl_locale_info* out) {
  // These stay for whatever the tables do not list: "de_AT" gives language 1031 but keeps country
  // 1.
  out->country = 1;
  out->ui_language = 1033;
  // A null second argument only queries; a process that never set its locale is in "C" and keeps
  // the defaults.
  const char* name = setlocale(LC_MESSAGES, nullptr);
  if (!name || !strcmp(name, "C") || !strcmp(name, "POSIX")) return;
  const std::string text = name;
  const std::string language = text.substr(0, text.find_first_of("_.@"));
  const size_t us = text.find('_');
  // Without "." or "@" the length comes out huge and substr clamps it, so "ko_KR" still gives KR.
  const std::string territory =
      us == std::string::npos ? "" : text.substr(us + 1, text.find_first_of(".@", us) - us - 1);
  for (const auto& t : kTerritories)
    if (territory == t.code) out->country = t.country;
  for (const auto& l : kLanguages)
    if (language == l.code) out->ui_language = l.id;
}

std::mutex g_locale_lock;
bl_locale_provider g_provider = nullptr;
bool g_known = false;
bl_locale_info g_locale{-1, -1};

// Returns a copy, so the lock ends with the call. The provider runs with the mutex held and must
// not call back into the locale functions.
bl_locale_info Locale() {
  std::lock_guard<std::mutex> g(g_locale_lock);
  if (!g_known) {
    // A field the provider leaves alone stays -1, which matches no country.
    bl_locale_info info{-1, -1};
    (g_provider ? g_provider : ProcessLocale)(&info);
    g_locale = info;
    g_known = true;
  }
  return g_locale;
}

}  // namespace

// Null goes back to the process locale. Setting the same provider again also forgets the kept
// record.
bl_locale_provider set_locale_provider(bl_locale_provider provider) {
  std::lock_guard<std::mutex> g(g_locale_lock);
  bl_locale_provider old = g_provider;
  g_provider = provider;
  g_known = false;
  return old;
}

int32_t is_japanese(void) {
  return Locale().country == 81 ? 1 : 0;
}
int32_t is_chinese(void) {
  return Locale().country == 86 ? 1 : 0;
}
int32_t is_english(void) {
  return Locale().country == 1 ? 1 : 0;
}

// The UI language counts for country 82 only: 1042 gives 1, any other 129.
int32_t get_default_charset(void) {
  const bl_locale_info l = Locale();
  switch (l.country) {
    case 81:
      return 128;
    case 82:
      return l.ui_language == 1042 ? 1 : 129;
    case 86:
      return 134;
    default:
      return 1;
  }
}

// ---- Assertions ------------------------------------------------------------

void pwx_assert(int32_t condition, const char* message, const char* file, uint32_t line) {
  if (condition) return;
  msg_handler_fn report = get_msg_handler();
  if (message) report("%s", message);
  const char* base = file ? file : "";
  // Only the last path component is reported: "/src/ui/mfcut" becomes "mfcut".
  if (const char* slash = strrchr(base, '/')) base = slash + 1;
  report("%s, line=%u", base, line);
  olUninstallGC();
  olFinalize();
  exit(1);
}

// ---- Bitmap size -------------------------------------------------------------

void get_bitmap_size(const char* path, int32_t* width, int32_t* height) {
  int32_t w = 0;
  int32_t h = 0;
  if (FILE* f = path ? baselib::OpenRegularStream(path) : nullptr) {
    unsigned char b[8];
    // Width and height are the eight bytes from offset 18, so a file under 26 bytes leaves both
    // zero.
    if (fseek(f, 18, SEEK_SET) == 0 && fread(b, 1, sizeof b, f) == sizeof b) {
      auto le = [](const unsigned char* p) {
        return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                    static_cast<uint32_t>(p[2]) << 16 |
                                    static_cast<uint32_t>(p[3]) << 24);
      };
      w = le(b);
      h = le(b + 4);
    }
    fclose(f);
  }
  if (width) *width = w;
  if (height) *height = h;
}

// ---- Starting programs ------------------------------------------------------------

namespace {

// Words separated by blanks; double quotes group, a backslash before a quote
// keeps the quote.
std::vector<std::string> SplitCommand(const char* line) {
  std::vector<std::string> words;
  std::string word;
  // Kept apart from word being non-empty, so that "" still yields an empty argument.
  bool in_word = false;
  bool quoted = false;
  for (const char* p = line; *p; ++p) {
    const char c = *p;
    // Tested before the plain quote, so it also works inside quotes; a backslash before anything
    // else is kept as it stands.
    if (c == '\\' && p[1] == '"') {
      word.push_back('"');
      ++p;
      in_word = true;
    } else if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word.push_back(c);
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

}  // namespace

// Bit 2 of flags waits and returns the exit status. Zero also stands for an empty line, a failed
// start and a start not waited for.
int32_t launch_command(const char* command_line, int32_t flags) {
  if (!command_line) return 0;
  const std::vector<std::string> words = SplitCommand(command_line);
  if (words.empty()) return 0;
  std::vector<char*> argv;
  // The pointers borrow from words, which must stay unchanged until the spawn returns.
  for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return 0;
  if (!(flags & 2)) {
    // Nobody waits for it; a helper reaps it so it leaves no zombie behind.
    std::thread([pid] {
      int status;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return 0;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 0;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Death by a signal is told as shells do: signal 9 gives 137.
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 0;
}
