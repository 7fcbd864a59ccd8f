// Balanced trees and the symbol table.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "baselib/ds.h"

namespace {

// Exercises the bt_ tree calls and the symbol calls through their return codes and the structure
// they leave behind. Test nodes have the bt_node as first member, so a link pointer can be cast
// back to the whole node. The tree tests build through Insert, then walk the links with Check,
// which does not rely on bt_search or bt_traverse. The symbol tests share one table and the
// process environment, so they clear the table first and remove their variables at the end.
struct KeyNode {
  bt_node links;
  int32_t key;
};

// Negative when the node's key is smaller: a search for 5 that stands on 3 gets -1. Comparing
// instead of subtracting avoids overflow for keys far apart.
int32_t CmpKey(const bt_node* n, const void* key) {
  const int32_t a = reinterpret_cast<const KeyNode*>(n)->key, b = *static_cast<const int32_t*>(key);
  return a < b ? -1 : a > b ? 1 : 0;
}

// Height of the subtree; fails the test when a balance word is wrong or out
// of range, or the keys are out of order.
int Check(const bt_node* n, int64_t lo, int64_t hi, bool avl) {
  if (!n) return 0;
  const int32_t k = reinterpret_cast<const KeyNode*>(n)->key;
  EXPECT_GT(k, lo);
  EXPECT_LT(k, hi);
  // Each side inherits this key as one bound, so a misplaced key is caught however deep it sits.
  // The bounds are 64-bit so that those given at the root lie outside the int32_t range.
  const int l = Check(n->left, lo, k, avl), r = Check(n->right, k, hi, avl);
  if (avl) {
    // The stored balance is left height minus right height: a node with only a right leaf must
    // hold -1.
    EXPECT_EQ(n->balance, l - r) << "key " << k;
    EXPECT_LE(std::abs(l - r), 1) << "key " << k;
  }
  return 1 + std::max(l, r);
}

int32_t Insert(bt_node** root, int32_t key, int32_t flags) {
  bt_node* n = nullptr;
  const int32_t r = bt_create_ext(&n, root, &key, CmpKey, sizeof(KeyNode), flags);
  // The tree call gets the key only for comparing, so a new node's key is stored here. On 1 the
  // node already existed and is left alone.
  if (r == 0) reinterpret_cast<KeyNode*>(n)->key = key;
  return r;
}

TEST(Trees, AscendingInsertsBalance) {
  bt_node* root = nullptr;
  for (int32_t k = 1; k <= 7; ++k) ASSERT_EQ(Insert(&root, k, BT_BALANCED), 0);
  // Seven keys fill three levels exactly (1 + 2 + 4), which puts the middle key 4 at the root;
  // without rebalancing the height would be 7.
  EXPECT_EQ(Check(root, INT64_MIN, INT64_MAX, true), 3);
  EXPECT_EQ(reinterpret_cast<KeyNode*>(root)->key, 4);
  bt_node* existing = nullptr;
  const int32_t five = 5;
  EXPECT_EQ(bt_create_ext(&existing, &root, &five, CmpKey, sizeof(KeyNode), BT_BALANCED), 1);
  EXPECT_EQ(reinterpret_cast<KeyNode*>(existing)->key, 5);
  EXPECT_EQ(bt_search(root, &five, CmpKey), existing);
  EXPECT_EQ(bt_clear(&root, nullptr), 0);
  EXPECT_EQ(root, nullptr);
}

TEST(Trees, BalanceHoldsThroughManyInsertsAndDeletes) {
  // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
  std::mt19937 rng(12345);
  bt_node* root = nullptr;
  std::set<int32_t> model;
  for (int round = 0; round < 20000; ++round) {
    const int32_t k = static_cast<int32_t>(rng() % 3000);
    if (rng() % 3 != 0) {
      // The model is asked before it changes, because the expected code depends on whether the key
      // was there: 1 for a duplicate insert, 3 for removing an absent key.
      EXPECT_EQ(Insert(&root, k, BT_BALANCED), model.count(k) ? 1 : 0);
      model.insert(k);
    } else {
      EXPECT_EQ(bt_remove_ext(&root, &k, CmpKey, BT_BALANCED), model.count(k) ? 0 : 3);
      model.erase(k);
    }
    if (round % 1000 == 999) {
      const int h = Check(root, INT64_MIN, INT64_MAX, true);
      // An AVL tree of n nodes is at most about 1.44 log2(n) high.
      EXPECT_LE(h, 1.45 * std::log2(static_cast<double>(model.size()) + 2) + 1);
    }
  }
  std::vector<int32_t> seen;
  bt_traverse(
      root,
      [](bt_node* n, void* u) -> int32_t {
        static_cast<std::vector<int32_t>*>(u)->push_back(reinterpret_cast<KeyNode*>(n)->key);
        return 0;
      },
      &seen, 1, nullptr);
  // std::set iterates in ascending order, so equality checks both the contents and the order of
  // the visit.
  EXPECT_EQ(seen, std::vector<int32_t>(model.begin(), model.end()));
  // Delete everything in ascending order: the tree stays balanced down to empty.
  for (int32_t k : model) {
    ASSERT_EQ(bt_remove_ext(&root, &k, CmpKey, BT_BALANCED), 0);
    if (k % 97 == 0) Check(root, INT64_MIN, INT64_MAX, true);
  }
  EXPECT_EQ(root, nullptr);
}

TEST(Trees, UnbalancedTreesCutNodesAndWalkDeepPaths) {
  bt_node* root = nullptr;
  for (int32_t k = 0; k < 500; ++k) ASSERT_EQ(Insert(&root, k, 0), 0);  // a 500-deep chain
  EXPECT_EQ(Check(root, INT64_MIN, INT64_MAX, false), 500);
  int32_t count = 0;
  // A non-zero callback result ends the walk and becomes the traversal's own result, here 9 at the
  // 300th node.
  EXPECT_EQ(
      bt_traverse(
          root,
          [](bt_node*, void* u) -> int32_t { return ++*static_cast<int32_t*>(u) == 300 ? 9 : 0; },
          &count, 0, nullptr),
      9);
  const int32_t k = 250;
  bt_node* cut = nullptr;
  EXPECT_EQ(bt_cut_ext(&cut, &root, &k, CmpKey, 0), 0);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(reinterpret_cast<KeyNode*>(cut)->key, 250);
  // A cut node belongs to the caller, who releases it with free.
  free(cut);
  EXPECT_EQ(bt_cut_ext(&cut, &root, &k, CmpKey, 0), 3);
  // A caller's node linked in by bt_add_ext.
  KeyNode mine{{}, 250};
  EXPECT_EQ(bt_add_ext(&root, &mine.links, &k, CmpKey, 0), 0);
  EXPECT_EQ(bt_search(root, &k, CmpKey), &mine.links);
  EXPECT_EQ(bt_add_ext(&root, &mine.links, &k, CmpKey, 0), 1);
  // This node lives on the stack, so it has to leave the tree before bt_clear runs on the rest.
  EXPECT_EQ(bt_cut_ext(&cut, &root, &k, CmpKey, 0), 0);
  EXPECT_EQ(Check(root, INT64_MIN, INT64_MAX, false), 499);
  // A caller's path stack that starts small and moves to the heap.
  char area[64];
  mem_block path{area, -static_cast<intptr_t>(sizeof area)};
  EXPECT_EQ(bt_clear(&root, &path), 0);
  EXPECT_EQ(root, nullptr);
  EXPECT_GT(path.cap, 0);
  expand_mem(&path, 0);
}

TEST(Symbols, DefinitionCountsAndEnvironment) {
  clearsym();
  ASSERT_EQ(createsym("BL_ONE", "first"), 1);
  ASSERT_EQ(createsym("BL_ONE", "second"), 1);
  // Two definitions need two removals: after this one the name still exists with the later value.
  removesym("BL_ONE");
  char buf[16];
  EXPECT_STREQ(getsym("BL_ONE", buf, sizeof buf), "second");
  EXPECT_EQ(getsym("BL_ONE", buf, 3), nullptr);  // does not fit
  removesym("BL_ONE");
  EXPECT_EQ(findsym("BL_ONE"), 0);
  removesym("BL_ONE");  // nothing left: no change
  setenv("BL_ENV_ONLY", "/home/tester", 1);
  EXPECT_EQ(findsym("BL_ENV_ONLY"), 1);
  // Without a buffer the value comes back in allocated memory that the caller frees.
  char* v = getsym("BL_ENV_ONLY", nullptr, 0);
  EXPECT_STREQ(v, "/home/tester");
  free(v);
  lock_resource();
  EXPECT_STREQ(getlocksym("BL_ENV_ONLY"), "/home/tester");
  unlock_resource();
  // The table shadows the environment.
  createsym("BL_ENV_ONLY", "mine");
  EXPECT_STREQ(getlocksym("BL_ENV_ONLY"), "mine");
  clearsym();
  EXPECT_STREQ(getlocksym("BL_ENV_ONLY"), "/home/tester");
  unsetenv("BL_ENV_ONLY");
}

TEST(Symbols, Expansion) {
  clearsym();
  setenv("BL_HOME", "/home/u", 1);
  createsym("BL_DIR", "$(BL_HOME)/data");
  // Expands in steps: $(BL_DIR)/x.rsf, then $(BL_HOME)/data/x.rsf, then /home/u/data/x.rsf.
  createsym("BL_FILE", "$(BL_DIR)/x.rsf");
  // These two names refer to each other, so expansion could never finish; null is expected, as for
  // BL_SELF.
  createsym("BL_LOOP_A", "a$(BL_LOOP_B)");
  createsym("BL_LOOP_B", "b$(BL_LOOP_A)");
  createsym("BL_SELF", "$(BL_SELF)");
  createsym("BL_TILDE", "C:\\PROGRA~1");
  struct Case {
    const char* text;
    const char* want;  // null: no result
  };
  const Case cases[] = {
      {"at $(BL_HOME) now", "at /home/u now"},
      {"$(BL_FILE)", "/home/u/data/x.rsf"},
      {"$(BL_TILDE)\\x", "C:\\PROGRA~1\\x"},
      {"plain", "plain"},
      {"", ""},
      {"ends in $", nullptr},
      {"$x", nullptr},
      {"~(X)", nullptr},
      {"$(BL_HOME", nullptr},
      {"$(BL_UNDEFINED_NAME)", nullptr},
      {"$(BL_LOOP_A)", nullptr},
      {"$(BL_SELF)", nullptr},
  };
  for (const auto& c : cases) {
    char* r = resolvesym(c.text);
    if (c.want) {
      ASSERT_NE(r, nullptr) << c.text;
      EXPECT_STREQ(r, c.want);
    } else {
      EXPECT_EQ(r, nullptr) << c.text;
    }
    free(r);
  }
  EXPECT_EQ(resolvesym(nullptr), nullptr);
  clearsym();
  unsetenv("BL_HOME");
}

}  // namespace
