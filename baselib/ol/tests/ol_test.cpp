// The object layer: registration, names, bindings, events, parameter texts and
// loading servers on demand from the server folder only.
#include "baselib/ol.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "baselib/ds.h"

namespace fs = std::filesystem;

namespace {

// Messages that reached Recorder, in order of arrival. Several tests clear it once their objects
// are registered, so that registration messages do not get into the sequence they compare.
std::vector<int32_t> g_seen;
ol_header* g_answer = nullptr;

// The callback behind nearly all test objects. It logs the message and answers 0, except that a
// server asked for an unknown object hands back g_answer as an integer. A null g_answer therefore
// means "no such object".
intptr_t Recorder(void*, int32_t message, void*) {
  g_seen.push_back(message);
  if (message == OL_MSG_QUERY_OBJECT) return reinterpret_cast<intptr_t>(g_answer);
  return 0;
}

// Gives each test a newly started object layer. GoogleTest runs TearDown even after a failed
// ASSERT, so objects left by a broken test are still finalized before the next one starts.
class ObjectLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen.clear();
    g_answer = nullptr;
    olInitialize();
  }
  void TearDown() override { olFinalize(); }
};

TEST_F(ObjectLayer, RegistrationAndGeneratedNames) {
  ol_header* srv = olRegisterObject("srv", nullptr, Recorder, nullptr);
  ASSERT_NE(srv, nullptr);
  // A second registration under a taken name is refused with null; the first object stays in
  // place.
  EXPECT_EQ(olRegisterObject("srv", nullptr, Recorder, nullptr), nullptr);
  // The whole flag word is compared, not single bits, so an extra flag fails here too.
  EXPECT_EQ(olGetProperty(srv), uint32_t{OL_KIND_SERVER | OL_OWN_HEADER | OL_PROGRAM_REGISTERED});

  // An empty name under a server header and a bare "srv:" both ask for a generated name. They
  // share the server's counter, giving #0 and #1; "pen" brings its own name and uses no number,
  // which is why the next free name below is #2.
  ol_header* a = olRegisterObject("", srv, Recorder, nullptr);
  ol_header* b = olRegisterObject("srv:", nullptr, Recorder, nullptr);
  ol_header* named = olRegisterObject("srv:pen", nullptr, Recorder, nullptr);
  ASSERT_TRUE(a && b && named);
  EXPECT_STREQ(olGetLockedName(a), "#0");
  EXPECT_STREQ(olGetLockedName(b), "#1");
  EXPECT_EQ(olRegisterObject("srv:pen", nullptr, Recorder, nullptr), nullptr);
  // With a null buffer the text comes from the heap and the caller frees it.
  char* full = olGetFullName(named, nullptr, 0);
  EXPECT_STREQ(full, "srv:pen");
  free(full);
  // "srv:pen" needs 8 bytes with its terminator, so a 4 byte buffer gives null instead of a
  // shortened name.
  char small[4];
  EXPECT_EQ(olGetFullName(named, small, sizeof small), nullptr);
  // A server stands at the top, so there is no server name to return for it.
  EXPECT_EQ(olGetServerName(srv, nullptr, 0), nullptr);
  char* current = olCurrentObjectName(srv);
  EXPECT_STREQ(current, "#2");
  free(current);

  // Text without a colon and without a server header is taken as a server name. The error codes
  // differ by case: a missing object gives OL_NO_OBJECT, while an unknown server before a colon
  // gives OL_NO_MEMORY.
  EXPECT_EQ(olUnregisterNamedObject("nosuch", nullptr), OL_NO_SERVER);
  EXPECT_EQ(olUnregisterNamedObject("srv:nosuch", nullptr), OL_NO_OBJECT);
  EXPECT_EQ(olUnregisterNamedObject("nosrv:x", nullptr), OL_NO_MEMORY);
  EXPECT_EQ(olUnregisterNamedObject("pen", srv), OL_OK);
  EXPECT_EQ(olFindObject("srv:pen", nullptr), 0);
  EXPECT_EQ(olFindObject("srv:#0", nullptr), 0);  // asks for a generated name
  // With the server passed as a header, the generated name is found by its plain text.
  EXPECT_EQ(olFindObject("#1", srv), 1);
  EXPECT_EQ(olUnregisterNamedObject("srv", nullptr), OL_OK);
  // Without the header the same text is looked up as a server name, and there is none.
  EXPECT_EQ(olFindObject("#1", nullptr), 0);
}

TEST_F(ObjectLayer, BindingResolution) {
  ol_header* srv = olRegisterObject("srv", nullptr, Recorder, nullptr);
  ol_header* made = olRegisterObject("srv:made", nullptr, Recorder, nullptr);
  g_answer = made;
  // Drops the registration messages, so that front() below is the first message of the bind
  // itself.
  g_seen.clear();
  // An unknown object is asked of its server, and the answer is bound.
  ol_binding* b = olBindObject("srv:missing", nullptr, nullptr, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(g_seen.front(), OL_MSG_QUERY_OBJECT);
  EXPECT_EQ(b->target, made);
  // Being handed out as an answer takes away the mark of a program registration. That is what lets
  // the unbind below remove the object.
  EXPECT_EQ(made->flags & OL_PROGRAM_REGISTERED, 0u);
  // The newest binding of a target produced on demand takes the target along.
  EXPECT_EQ(olUnbindObject(b), 1);
  EXPECT_EQ(olFindObject("made", srv), 0);

  // With a null answer the server is still asked, but the bind fails. Names with slashes and names
  // of unknown servers give null as well.
  g_answer = nullptr;
  EXPECT_EQ(olBindObject("srv:other", nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(olBindObject("host/folder/srv", nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(olBindObject("nosrv:x", nullptr, nullptr, nullptr), nullptr);
}

TEST_F(ObjectLayer, CallEventBindsCallsAndReleases) {
  ol_header* srv = olRegisterObject("srv", nullptr, Recorder, nullptr);
  ASSERT_NE(olRegisterObject("srv:pen", nullptr, Recorder, nullptr), nullptr);
  g_seen.clear();
  // Starts at -1 so that Recorder's 0 proves the answer was written.
  intptr_t answer = -1;
  EXPECT_EQ(olCallEvent("srv:pen", nullptr, 0x42, nullptr, &answer), 1);
  EXPECT_EQ(answer, 0);
  // A call by name makes a temporary binding: bind, the event, unbind, in that order.
  EXPECT_EQ(g_seen, (std::vector<int32_t>{OL_MSG_BIND, 0x42, OL_MSG_UNBIND}));
  // Recorder is asked for "none" and answers null, so no call is made and the result is 0. A null
  // answer pointer is allowed.
  EXPECT_EQ(olCallEvent("srv:none", nullptr, 0x42, nullptr, nullptr), 0);
  // A header without a name addresses the server directly. 0x43 is the last message logged, so no
  // unbind follows it.
  EXPECT_EQ(olCallEvent(nullptr, srv, 0x43, nullptr, nullptr), 1);
  EXPECT_EQ(g_seen.back(), 0x43);
}

// The log of one binding, passed as its user data, so that two bindings sharing Note can be told
// apart.
struct Tally {
  std::vector<std::pair<int32_t, void*>> calls;
  intptr_t answer = 0;
};

intptr_t Note(void* user, int32_t message, void* arg) {
  auto* t = static_cast<Tally*>(user);
  t->calls.push_back({message, arg});
  // A bind is answered with 0 whatever the answer field holds; that field is meant to steer raised
  // events.
  return message == OL_MSG_BIND ? 0 : t->answer;
}

TEST_F(ObjectLayer, RaiseEventReachesEveryBindingNewestFirst) {
  ol_header* srv = olRegisterObject("srv", nullptr, Recorder, nullptr);
  Tally first, second;
  // One binding is made by name and one by header, and both hang on the same server. b2 is the
  // newer, so events reach it first.
  ol_binding* b1 = olBindObject("srv", nullptr, Note, &first);
  ol_binding* b2 = olBindObject(nullptr, srv, Note, &second);
  ASSERT_TRUE(b1 && b2);
  void* user = nullptr;
  EXPECT_EQ(olGetCallback(b2, &user), &Note);
  EXPECT_EQ(user, &second);
  // A record's own header is not a binding: the callback is null and the user value becomes -1.
  EXPECT_EQ(olGetCallback(srv, &user), nullptr);
  EXPECT_EQ(user, reinterpret_cast<void*>(intptr_t{-1}));

  int data = 0;
  // A nonzero answer ends the walk over the bindings. With 7 from the newest, the older one sees
  // nothing and 7 is the result, yet the server's own callback has logged 0x50.
  second.answer = 7;
  g_seen.clear();
  EXPECT_EQ(olRaiseEvent(srv, 0x50, &data, 1 | 2 | 8), 7);  // stops at the newest
  EXPECT_EQ(g_seen, std::vector<int32_t>{0x50});
  EXPECT_EQ(first.calls.size(), 1u);  // only the bind
  ASSERT_EQ(second.calls.size(), 2u);
  EXPECT_EQ(second.calls[1].second, &data);
  // Back to 0, so that the next event gets past the newest binding to the older one.
  second.answer = 0;
  EXPECT_EQ(olRaiseEvent(b1, 0x51, &data, 2 | 4), 0);
  // With these flags the argument that arrives is the binding itself, not &data.
  EXPECT_EQ(first.calls.back(), (std::pair<int32_t, void*>{0x51, b1}));

  // The older binding goes alone; the server stays as the program registered it.
  EXPECT_EQ(olUnbindObject(b1), 1);
  EXPECT_EQ(first.calls.back().first, OL_MSG_UNBIND);
  EXPECT_EQ(olUnbindObject(b2), 1);
  // Unlike an object produced on demand, a server registered by the program outlives its last
  // binding.
  EXPECT_EQ(olFindObject("srv", nullptr), 1);
  EXPECT_EQ(olUnbindObject(srv), 0);  // a record's own header is only marked
}

// Writes each visited object as server/name/bindings, with "-" where there is no server, for
// example "srv/a/1". Returning 0 lets the traversal go on.
int32_t Collect(const ol_traverse_info* info, void* user) {
  auto* out = static_cast<std::vector<std::string>*>(user);
  out->push_back(std::string(info->server_name ? info->server_name : "-") + "/" + info->name + "/" +
                 std::to_string(info->bindings));
  return 0;
}

TEST_F(ObjectLayer, TraversalAndInstalledCallbacks) {
  ol_header* srv = olRegisterObject("srv", nullptr, Recorder, nullptr);
  // "b" is registered before "a", and "srv" before "other", so the expected lists below fail if
  // traversal follows registration order.
  olRegisterObject("b", srv, Recorder, nullptr);
  olRegisterObject("a", srv, Recorder, nullptr);
  olRegisterObject("other", nullptr, Recorder, nullptr);
  void* list = nullptr;
  // Installing a callback binds "srv:a", which shows up below as its binding count of 1. The block
  // also becomes the head of the list.
  void* block = olInstallCallback(&list, "srv:a", nullptr, 40, nullptr);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(list, block);

  std::vector<std::string> seen;
  // A null name walks the servers; a server's name walks the objects under it.
  EXPECT_EQ(olTraverseObject(nullptr, Collect, &seen, 0), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"-/other/0", "-/srv/0"}));
  seen.clear();
  EXPECT_EQ(olTraverseObject("srv", Collect, &seen, 0), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"srv/a/1", "srv/b/0"}));
  EXPECT_EQ(olTraverseObject("none", Collect, &seen, 0), OL_NO_SERVER);

  olUninstallNamedCallback(&list, "srv:a");
  // The list held one block, so removing it by name leaves the head null.
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(olInstallCallback(&list, "srv:zzz", nullptr, 0, nullptr), nullptr);
}

// One call of olParamToTable with its expected result. Null separators mean a comma between
// fields, and the field list stays empty where no field is expected.
struct ParamCase {
  const char* text;
  int32_t count;
  const char* separators;
  int32_t result;
  std::vector<std::string> fields;
};

TEST(ObjectLayerParams, SplitTextsIntoFields) {
  // Each cut uses the separator at its own position: "a,b;c" is cut at ',' first and at ';' next.
  // With a count of 2 the second field still ends at its ';', so it is "b" and not "b;c".
  const ParamCase cases[] = {
      {"a,b;c", 3, ",;", 3, {"a", "b", "c"}},
      {"a,b;c", 2, ",;", 2, {"a", "b"}},
      {"a,b,c", 3, nullptr, 3, {"a", "b", "c"}},
      {"a;b;c", 3, ",;", 1, {"a;b;c"}},               // the first cut wants ','
      {"a,b;c;d", 4, ",;", 4, {"a", "b", "c", "d"}},  // the last separator repeats
      {"x", 3, nullptr, 1, {"x"}},
      {"", 2, nullptr, OL_BAD_ARGUMENT, {}},
      {"a,b", 0, nullptr, 0, {}},
  };
  for (const auto& c : cases) {
    // Splitting writes terminators into the text and the table points into it, so each case needs
    // a writable copy that lives until its fields are compared.
    std::string text = c.text;
    char* table[4] = {};
    const int32_t r = olParamToTable(table, text.data(), c.count, c.separators);
    EXPECT_EQ(r, c.result) << c.text << " " << c.count;
    for (size_t i = 0; i < c.fields.size(); ++i) {
      EXPECT_STREQ(table[i], c.fields[i].c_str());
    }
    if (r > 0 && r < c.count) {
      EXPECT_EQ(table[r], nullptr);
    }
  }
}

TEST(ObjectLayerParams, RestsNumbersAndJoins) {
  std::string text = "a,b,c,d";
  char* rest = nullptr;
  // Two fields stay together as "a,b"; the separator after them becomes the terminator and rest
  // points just behind it.
  EXPECT_EQ(olSubParam(text.data(), 2, nullptr, &rest), 2);
  EXPECT_STREQ(text.c_str(), "a,b");
  EXPECT_STREQ(rest, "c,d");
  EXPECT_EQ(olSubParam(nullptr, 2, nullptr, &rest), -1);

  std::string exact = "1.5;-2;x";
  char* fields[2];
  // The return value is the text behind the last wanted field, here "x". It is null when there are
  // fewer fields than asked for, as with the single "1.5" below.
  char* after = olParamToStr(fields, exact.data(), 2, ";");
  ASSERT_NE(after, nullptr);
  EXPECT_STREQ(after, "x");
  std::string few = "1.5";
  EXPECT_EQ(olParamToStr(fields, few.data(), 2, ";"), nullptr);

  std::string numbers = "1.5,-2";
  double values[2] = {};
  // Both numbers are there and nothing follows them, which still counts as success and not as
  // null.
  ASSERT_NE(olParamToDouble(values, numbers.data(), 2, nullptr), nullptr);
  EXPECT_DOUBLE_EQ(values[0], 1.5);
  EXPECT_DOUBLE_EQ(values[1], -2.0);

  char a[] = "a", b[] = "bb", c[] = "c";
  char* table[] = {a, b, c};
  // Joining mirrors splitting: ',' goes into the first gap and ';' into the second. The null
  // buffer again means a heap result to free.
  char* joined = olTableToParam(nullptr, 0, table, 3, ",;");
  EXPECT_STREQ(joined, "a,bb;c");
  free(joined);
  char small[5];
  // "a,bb,c" needs 7 bytes with its terminator and only 5 are given.
  EXPECT_EQ(olTableToParam(small, sizeof small, table, 3, nullptr), nullptr);
}

// ---- Loading on demand -------------------------------------------------------

std::vector<void*> g_unload_values;
// Stands in for the program's unload hook. It only notes the value, so the queued library stays
// queued until olClear.
void NoteUnload(void* value) {
  g_unload_values.push_back(value);
}

// Adds a temporary folder with two parts: servers, which the OL_SERVER_PATH symbol points to, and
// cwd, for tests that change the current folder. Tests put copies of one built library or
// description files there, then bind by name.
class ServerLoading : public ObjectLayer {
 protected:
  void SetUp() override {
    ObjectLayer::SetUp();
    g_unload_values.clear();
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X
    // characters.
    char tmpl[] = "/tmp/oltestXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    servers_ = root_ / "servers";
    fs::create_directories(servers_);
    fs::create_directories(root_ / "cwd");
    ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
    ASSERT_TRUE(createsym("OL_SERVER_PATH", servers_.c_str()));
  }
  void TearDown() override {
    // The layer goes down while the library files still exist, and the old current folder is
    // restored before the tree that may contain the present one is deleted.
    ObjectLayer::TearDown();
    EXPECT_EQ(chdir(old_cwd_), 0);
    // Environment variables belong to the whole process and would otherwise reach later tests.
    unsetenv("OL_DEVEL_MODE");
    unsetenv("OL_SERVER_PATH");
    fs::remove_all(root_);
  }
  // Copies the built test server under the name a test needs. The copy throws if the target
  // already exists.
  void Place(const fs::path& to) { fs::copy_file(OL_TEST_SERVER, to); }
  void Describe(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // bind reads it.
    std::ofstream(servers_ / name) << text;
  }
  // Asks the loaded library itself which data came with its registration. "?" marks a missing
  // function, as distinct from empty data.
  static std::string ParamOf(ol_binding* b) {
    auto fn = reinterpret_cast<const char* (*)()>(dlsym(olGetConnectionHandle(b), "testsrv_param"));
    return fn ? fn() : "?";
  }

  fs::path root_, servers_;
  char old_cwd_[4096];
};

TEST_F(ServerLoading, ByNameFromTheServerFolder) {
  Place(servers_ / "libtestsrv.so");
  olInstallGC(NoteUnload, this);
  ol_binding* b = olBindObject("testsrv", nullptr, nullptr, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(olGetConnectionHandle(b), nullptr);
  EXPECT_EQ(olGetProperty(b) & OL_PROGRAM_REGISTERED, 0u);
  // With an instance suffix the library must accept the load.
  ol_binding* inst = olBindObject("testsrv#2", nullptr, nullptr, nullptr);
  EXPECT_EQ(inst, nullptr);  // no library of that name
  // Releasing the only binding of a loaded server destroys it and queues its library.
  EXPECT_EQ(olUnbindObject(b), 1);
  // Exactly one notification, carrying the value given to olInstallGC.
  EXPECT_EQ(g_unload_values, std::vector<void*>{this});
  // Empties the queue while the hook is still installed.
  olClear();
  olUninstallGC();
}

TEST_F(ServerLoading, ThroughADescriptionFile) {
  // The file name does not match "desc", so only the SERVER entry can lead to it.
  Place(servers_ / "libimpl.so");
  Describe("desc",
           "HANDLER \"testsrv_event_handler\"\nOPTION \"LoadOnCall\"\n"
           "PATH \"/tmp/evil;\"\nPARAM \"p\" \"hello\"\nSERVER \"libimpl.so\"\n");
  // The description has a PATH entry; the comparison below shows that loading leaves the process's
  // PATH alone.
  const std::string path_before = getenv("PATH") ? getenv("PATH") : "";
  ol_binding* b = olBindObject("desc", nullptr, nullptr, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(ParamOf(b), "hello");
  EXPECT_EQ(path_before, getenv("PATH") ? getenv("PATH") : "");

  // Executable servers, missing options and libraries outside the folder load nothing.
  Describe("exe",
           "HANDLER \"testsrv_event_handler\" OPTION \"loadoncall executable\" "
           "SERVER \"libimpl.so\"");
  Describe("lazy", "HANDLER \"testsrv_event_handler\" SERVER \"libimpl.so\"");
  // This file exists and can be loaded, so the two descriptions naming it can fail only because of
  // where it lies.
  Place(root_ / "liboutside.so");
  Describe("escape",
           "HANDLER \"testsrv_event_handler\" OPTION \"loadoncall\" "
           "SERVER \"../liboutside.so\"");
  Describe("absolute", "HANDLER \"testsrv_event_handler\" OPTION \"loadoncall\" SERVER \"" +
                           (root_ / "liboutside.so").string() + "\"");
  for (const char* name : {"exe", "lazy", "escape", "absolute"}) {
    EXPECT_EQ(olBindObject(name, nullptr, nullptr, nullptr), nullptr) << name;
  }

  // A pipe in a description's place, nobody writing to it: not waited on.
  ASSERT_EQ(mkfifo((servers_ / "piped").c_str(), 0600), 0);
  // The bind runs in a child process, so an open that waits on the pipe cannot hang the whole test
  // run.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // If the bind blocks, SIGALRM ends the child after 5 seconds. WIFEXITED is then false and the
    // check fails.
    alarm(5);
    // _exit skips exit handlers and destructors, so the child leaves the parent's test state and
    // files alone.
    _exit(olBindObject("piped", nullptr, nullptr, nullptr) == nullptr ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST_F(ServerLoading, NeverFromTheCurrentFolderOrTheEnvironment) {
  // A copy in the current folder is not found, even with "." as the server path.
  Place(root_ / "cwd" / "libtestsrv.so");
  ASSERT_EQ(chdir((root_ / "cwd").c_str()), 0);
  EXPECT_EQ(olBindObject("testsrv", nullptr, nullptr, nullptr), nullptr);
  createsym("OL_SERVER_PATH", ".");
  EXPECT_EQ(olBindObject("testsrv", nullptr, nullptr, nullptr), nullptr);
  // From inside cwd this path leads back to the folder with the copy, and is still refused.
  EXPECT_EQ(olBindObject("../cwd/testsrv", nullptr, nullptr, nullptr), nullptr);

  // The development suffix comes from the program's symbols, never the environment.
  createsym("OL_SERVER_PATH", servers_.c_str());
  // The server folder holds only the suffixed library, so a bind of "testsrv" succeeds just when
  // the suffix is applied.
  Place(servers_ / "libtestsrv_dev.so");
  setenv("OL_DEVEL_MODE", "_dev", 1);
  // Makes sure that the environment is the only place left where the suffix is set.
  removesym("OL_DEVEL_MODE");
  EXPECT_EQ(olBindObject("testsrv", nullptr, nullptr, nullptr), nullptr);
  createsym("OL_DEVEL_MODE", "_dev");
  EXPECT_NE(olBindObject("testsrv", nullptr, nullptr, nullptr), nullptr);
}

}  // namespace
