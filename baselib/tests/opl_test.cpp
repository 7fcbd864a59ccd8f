// Operation histories: bounds, grouping and replay.
#include "baselib/opl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/ds.h"

namespace {

struct Log {
  std::vector<std::string> replayed;
  int32_t discarded = 0;
  int32_t answer = 0;  // answer to a replay
  bool mirror = true;  // a replay adds the opposite operation to the other list
};

const char* Name(const opl_entry* e) {
  return static_cast<const char*>(e->data);
}

int32_t Replay(opl_history* h, int32_t op, opl_entry** e) {
  auto* log = static_cast<Log*>(opl_get_param(h));
  if (op == 1) {
    ++log->discarded;
    return 0;
  }
  const bool redo = (h->state & OPL_REDOING) != 0;
  log->replayed.push_back(std::string(redo ? "redo " : "undo ") + Name(*e));
  if (log->mirror) opl_add(h, redo ? 0 : 1, sizeof(opl_entry), (*e)->data, nullptr);
  return log->answer;
}

struct History {
  Log log;
  opl_history* h = opl_create(0, Replay, &log);
  ~History() { opl_remove(h); }
  opl_entry* Add(int32_t list, const char* name) {
    return opl_add(h, list, sizeof(opl_entry), const_cast<char*>(name), nullptr);
  }
  int32_t Count(int32_t list) { return count_circ(opl_get_root(h, list)); }
};

const char* const kNames[] = {"n0", "n1", "n2",  "n3",  "n4",  "n5",  "n6", "n7",
                              "n8", "n9", "n10", "n11", "n12", "n13", "n14"};

TEST(History, BoundsAndLists) {
  History t;
  ASSERT_NE(t.h, nullptr);
  EXPECT_EQ(opl_get_param(t.h), &t.log);
  for (int i = 0; i < 12; ++i) ASSERT_NE(t.Add(0, kNames[i]), nullptr);
  EXPECT_EQ(t.Count(0), 10);
  EXPECT_STREQ(Name(opl_get_root(t.h, 0)), "n11");
  EXPECT_STREQ(Name(opl_get_root(t.h, 0)->prev), "n2");
  EXPECT_EQ(t.log.discarded, 0);  // the dropped ones are not reported

  // Adding to list 0 discards list 1, telling the replay function.
  t.Add(1, "r1");
  t.Add(1, "r2");
  EXPECT_EQ(t.Count(1), 2);
  t.Add(0, "op");
  EXPECT_EQ(t.Count(1), 0);
  EXPECT_EQ(t.log.discarded, 2);

  struct Case {
    int32_t limit;
    int32_t adds;
    int32_t kept;
  };
  for (const Case c : {Case{3, 5, 3}, Case{-1, 15, 15}, Case{0, 3, 1}}) {
    History u;
    for (int i = 0; i < c.adds; ++i)
      ASSERT_NE(opl_add_limited(u.h, 1, sizeof(opl_entry), nullptr, nullptr, c.limit), nullptr);
    EXPECT_EQ(u.Count(1), c.kept) << c.limit;
  }

  // Refusals, and a text kept inside the entry.
  EXPECT_EQ(opl_add(t.h, 0, sizeof(opl_entry) - 1, nullptr, nullptr), nullptr);
  EXPECT_EQ(opl_add(t.h, 2, sizeof(opl_entry), nullptr, nullptr), nullptr);
  opl_entry* e = opl_add(t.h, 0, sizeof(opl_entry) + 4, nullptr, "moved 3 cells");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->flags, OPL_TEXT);
  EXPECT_EQ(static_cast<char*>(e->data), reinterpret_cast<char*>(e) + sizeof(opl_entry) + 4);
  EXPECT_STREQ(static_cast<char*>(e->data), "moved 3 cells");
}

TEST(History, ExecSingleEntriesAndErrors) {
  History t;
  EXPECT_EQ(opl_exec(t.h, 0), 0);
  EXPECT_TRUE(t.log.replayed.empty());

  t.Add(0, "a");
  t.Add(0, "b");
  EXPECT_EQ(opl_set_state(t.h, 0, 1), OPL_MARK0);
  EXPECT_EQ(opl_exec(t.h, 0), 0);
  EXPECT_EQ(t.log.replayed, (std::vector<std::string>{"undo b"}));
  EXPECT_EQ(t.h->state, OPL_MARK0);  // marks come back, the rest is cleared
  ASSERT_EQ(t.Count(1), 1);
  EXPECT_EQ(opl_get_root(t.h, 1)->flags & OPL_GROUP, 0);
  EXPECT_EQ(opl_exec(t.h, 1), 0);
  EXPECT_EQ(t.log.replayed.back(), "redo b");
  EXPECT_EQ(t.Count(0), 2);  // the redo did not throw itself away
  EXPECT_EQ(t.Count(1), 0);

  // A negative answer ends the call with it and keeps the entry.
  t.log.answer = -5;
  EXPECT_EQ(opl_exec(t.h, 0), -5);
  EXPECT_EQ(t.h->state, OPL_MARK0);
  t.log.answer = 0;

  // Switching a mark off discards that list.
  EXPECT_EQ(opl_set_state(t.h, 0, 0), 0);
  EXPECT_EQ(t.Count(0), 0);
  EXPECT_EQ(t.h->state, 0);
}

TEST(History, GroupedUndoAndRedoReplayInOrder) {
  History t;
  t.Add(0, "before");
  t.h->state |= OPL_GROUP;  // the next entry starts a group
  t.Add(0, "a");
  t.Add(0, "b");
  t.Add(0, "c");
  opl_get_root(t.h, 0)->flags |= OPL_GROUP;  // and the newest closes it
  EXPECT_EQ(opl_exec(t.h, 0), 0);
  EXPECT_EQ(t.log.replayed, (std::vector<std::string>{"undo c", "undo b", "undo a"}));
  EXPECT_EQ(t.Count(0), 1);
  EXPECT_EQ(t.Count(1), 3);
  t.log.replayed.clear();
  EXPECT_EQ(opl_exec(t.h, 1), 0);
  EXPECT_EQ(t.log.replayed, (std::vector<std::string>{"redo a", "redo b", "redo c"}));
  t.log.replayed.clear();
  EXPECT_EQ(opl_exec(t.h, 0), 0);
  EXPECT_EQ(t.log.replayed, (std::vector<std::string>{"undo c", "undo b", "undo a"}));
  t.log.replayed.clear();
  EXPECT_EQ(opl_exec(t.h, 0), 0);
  EXPECT_EQ(t.log.replayed, (std::vector<std::string>{"undo before"}));
}

TEST(History, KeptEntriesDoNotLoop) {
  History t;
  t.log.answer = 1 | 2;  // keep the entry, go on with the group
  t.log.mirror = false;
  t.h->state |= OPL_GROUP;
  t.Add(0, "a");
  t.Add(0, "b");
  opl_get_root(t.h, 0)->flags |= OPL_GROUP;
  EXPECT_EQ(opl_exec(t.h, 0), 0);
  EXPECT_EQ(t.Count(0), 2);
  EXPECT_LE(t.log.replayed.size(), 3u);
}

TEST(History, RemoveDiscardsBothLists) {
  Log log;
  opl_history* h = opl_create(0, Replay, &log);
  opl_add(h, 0, sizeof(opl_entry), const_cast<char*>("x"), nullptr);
  opl_add(h, 1, sizeof(opl_entry) + 16, nullptr, "text");
  opl_add(h, 1, sizeof(opl_entry), nullptr, nullptr);
  opl_remove(h);  // the leak checker sees every entry freed
  EXPECT_EQ(log.discarded, 3);
  opl_remove(nullptr);
}

}  // namespace
