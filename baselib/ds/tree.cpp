// Intrusive binary search trees, optionally kept AVL-balanced.
#include <stdlib.h>
#include <string.h>

#include <cstdint>

#include "baselib/ds.h"

namespace {

// A path entry: a node and the side taken below it (0 left, 1 right; for
// walks, how far the visit has got).
struct Step {
  bt_node* node;
  intptr_t dir;
};

// A path of 33 entries needs a balanced tree of over nine million nodes, so balanced work rarely
// leaves the local area. An unbalanced tree can be as deep as its node count.
constexpr int32_t kLocalSteps = 32;

// The path from the root, in a caller's block or in a local area that moves to
// the heap when it runs out.
class Path {
 public:
  // Bits 8 to 15 of the flags give the number of entries to add per growth once 32 are in place; 0
  // means 4.
  Path(mem_block* caller, int32_t flags) : growth_((flags >> 8) & 0xFF) {
    if (caller) {
      block_ = caller;
    } else {
      own_.ptr = local_;
      // The negative capacity marks the area as not owned, so expand_mem moves the entries to the
      // heap instead of reallocating a member array.
      own_.cap = -static_cast<intptr_t>(sizeof local_);
      block_ = &own_;
    }
    if (!block_->ptr) block_->cap = 0;
  }
  ~Path() {
    // The capacity turns positive only after a move to the heap. A caller's block is left alone,
    // grown or not, so it can serve the next walk and the caller frees it.
    if (block_ == &own_ && own_.cap > 0) free(own_.ptr);
  }
  // A copy's block_ would still point into the source object.
  Path(const Path&) = delete;
  Path& operator=(const Path&) = delete;

  // Growing may move the entries, so a Step reference from At must not be used after a Push. False
  // means no memory, with the existing entries still counted.
  bool Push(bt_node* n, intptr_t dir) {
    const intptr_t have = (block_->cap > 0 ? block_->cap : -block_->cap) / intptr_t{sizeof(Step)};
    if (!block_->ptr || size_ >= have) {
      // With the 32 local entries full and no growth given, the next Push asks for 36.
      const intptr_t more = have < kLocalSteps ? kLocalSteps : (growth_ ? growth_ : 4);
      const intptr_t want = (size_ > have ? size_ : have) + more;
      if (expand_mem(block_, want * intptr_t{sizeof(Step)}) < 0) return false;
    }
    At(size_++) = Step{n, dir};
    return true;
  }
  Step& At(intptr_t i) { return static_cast<Step*>(block_->ptr)[i]; }
  intptr_t Size() const { return size_; }
  void Pop() { --size_; }

 private:
  mem_block own_{};
  mem_block* block_;
  Step local_[kLocalSteps];
  intptr_t size_ = 0;
  int32_t growth_;
};

// Expects n at balance 2 and returns the subtree's new top, which the caller must store in the
// link that held n. Key order is kept.
bt_node* RotateLeftHeavy(bt_node* n) {
  bt_node* l = n->left;
  if (l->balance >= 0) {
    n->left = l->right;
    l->right = n;
    if (l->balance == 1) {
      n->balance = l->balance = 0;
    } else {
      // The left child was even, which only a removal brings about. The subtree keeps its height,
      // and the top's nonzero balance tells bt_cut_ext so.
      n->balance = 1;
      l->balance = -1;
    }
    return l;
  }
  // The left child leans right, so its right child lr rises above both and hands one subtree to
  // each. With lr at 1 its right part is the shorter one and goes to n, leaving n at -1 and l at
  // 0.
  bt_node* lr = l->right;
  l->right = lr->left;
  n->left = lr->right;
  lr->left = l;
  lr->right = n;
  n->balance = lr->balance == 1 ? -1 : 0;
  l->balance = lr->balance == -1 ? 1 : 0;
  lr->balance = 0;
  return lr;
}

// Mirror image of RotateLeftHeavy, for n at balance -2.
bt_node* RotateRightHeavy(bt_node* n) {
  bt_node* r = n->right;
  if (r->balance <= 0) {
    n->right = r->left;
    r->left = n;
    if (r->balance == -1) {
      n->balance = r->balance = 0;
    } else {
      n->balance = -1;
      r->balance = 1;
    }
    return r;
  }
  bt_node* rl = r->left;
  r->left = rl->right;
  n->right = rl->left;
  rl->right = r;
  rl->left = n;
  n->balance = rl->balance == -1 ? 1 : 0;
  r->balance = rl->balance == 1 ? -1 : 0;
  rl->balance = 0;
  return rl;
}

// The link that points at path entry i.
bt_node*& LinkTo(bt_node** root, Path& path, intptr_t i) {
  // An index equal to the path's size is valid too: it names the link below the last entry, where
  // a new node goes or a found one hangs.
  if (i == 0) return *root;
  Step& up = path.At(i - 1);
  return up.dir ? up.node->right : up.node->left;
}

// Finds `key`, recording the path; answers the node or null (the path then
// ends with the node below which the key belongs). -1 through `err` when the
// path cannot grow.
bt_node* Descend(bt_node** root, const void* key, bt_cmp_fn cmp, Path& path, bool* err) {
  bt_node* n = *root;
  while (n) {
    // The found node itself is not pushed, so its index would be path.Size().
    const int32_t c = cmp(n, key);
    if (c == 0) return n;
    if (!path.Push(n, c < 0 ? 1 : 0)) {
      *err = true;
      return nullptr;
    }
    n = c < 0 ? n->right : n->left;
  }
  return nullptr;
}

// Expects the path Descend left after a miss. Balances are maintained only when asked for, so a
// tree must get BT_BALANCED on every insertion and removal or on none.
void Link(bt_node** root, Path& path, bt_node* node, bool balanced) {
  node->left = node->right = nullptr;
  node->balance = 0;
  LinkTo(root, path, path.Size()) = node;
  if (!balanced) return;
  for (intptr_t i = path.Size() - 1; i >= 0; --i) {
    bt_node* p = path.At(i).node;
    p->balance += path.At(i).dir ? -1 : 1;
    // The new node filled the shorter side, so this subtree is no taller and nothing above
    // changes. At 1 or -1 it grew a level and the climb goes on.
    if (p->balance == 0) return;
    if (p->balance == 2 || p->balance == -2) {
      LinkTo(root, path, i) = p->balance == 2 ? RotateLeftHeavy(p) : RotateRightHeavy(p);
      // After an insertion the rotation restores the height the subtree had before, so one is
      // enough.
      return;
    }
  }
}

// Answers 0 when linked and 1 when the key exists; then `out` gets the present node and a given
// node stays unlinked with the caller.
int32_t Insert(bt_node** out, bt_node** root, bt_node* given, const void* key, bt_cmp_fn cmp,
               int32_t size, int32_t flags) {
  if (!root || !cmp) return -7;
  Path path(nullptr, flags);
  bool err = false;
  if (bt_node* hit = Descend(root, key, cmp, path, &err)) {
    if (out) *out = hit;
    return 1;
  }
  if (err) return -4;
  bt_node* node = given;
  if (!node) {
    if (size < static_cast<int32_t>(sizeof(bt_node))) return -7;
    node = static_cast<bt_node*>((flags & BT_ZERO) ? calloc(1, static_cast<size_t>(size))
                                                   : malloc(static_cast<size_t>(size)));
    if (!node) return -3;
  }
  // The key is not written into the node here. The creator must fill it in before the next search
  // compares it, as createsym does when it gets 0.
  Link(root, path, node, (flags & BT_BALANCED) != 0);
  if (out) *out = node;
  return 0;
}

}  // namespace

bt_node* bt_search(bt_node* root, const void* key, bt_cmp_fn cmp) {
  if (!cmp) return nullptr;
  while (root) {
    const int32_t c = cmp(root, key);
    if (c == 0) return root;
    root = c < 0 ? root->right : root->left;
  }
  return nullptr;
}

int32_t bt_create_ext(bt_node** out, bt_node** root, const void* key, bt_cmp_fn cmp, int32_t size,
                      int32_t flags) {
  return Insert(out, root, nullptr, key, cmp, size, flags);
}

int32_t bt_add_ext(bt_node** root, bt_node* node, const void* key, bt_cmp_fn cmp, int32_t flags) {
  if (!node) return -7;
  return Insert(nullptr, root, node, key, cmp, 0, flags);
}

// Answers 3 when the key is absent. The node is unlinked but not freed; it passes to the caller
// through `out`.
int32_t bt_cut_ext(bt_node** out, bt_node** root, const void* key, bt_cmp_fn cmp, int32_t flags) {
  if (out) *out = nullptr;
  if (!root || !cmp) return -7;
  Path path(nullptr, flags);
  bool err = false;
  bt_node* node = Descend(root, key, cmp, path, &err);
  if (err) return -4;
  if (!node) return 3;
  const bool balanced = (flags & BT_BALANCED) != 0;
  const intptr_t at = path.Size();  // index the node's own entry will take
  if (node->left && node->right) {
    // The leftmost node of the right subtree takes the node's place, children
    // and balance; the path runs through it in the node's stead.
    if (!path.Push(node, 1)) return -4;
    // Every Push comes before the first change to a link, so running out of memory leaves the tree
    // intact.
    bt_node* s = node->right;
    while (s->left) {
      if (!path.Push(s, 0)) return -4;
      s = s->left;
    }
    // This must precede the copying of node->right. When the successor is the direct right child,
    // this line rewrites node->right, and copying it earlier would make s its own child.
    LinkTo(root, path, path.Size()) = s->right;  // unlink the successor
    s->left = node->left;
    s->right = node->right;
    s->balance = node->balance;
    LinkTo(root, path, at) = s;
    path.At(at).node = s;
  } else {
    // At most one child exists and moves up; for a leaf the link becomes null.
    LinkTo(root, path, at) = node->left ? node->left : node->right;
  }
  if (balanced) {
    // The subtree on side path[i].dir of path[i].node lost one level.
    for (intptr_t i = path.Size() - 1; i >= 0; --i) {
      bt_node* p = path.At(i).node;
      // The signs are the reverse of those in Link. Losing a left level at balance -1 gives -2 and
      // a right-heavy rotation. A result of 0 means the subtree got shorter, so the climb
      // continues and may rotate again higher up.
      p->balance += path.At(i).dir ? 1 : -1;
      if (p->balance == 1 || p->balance == -1) break;  // height unchanged
      if (p->balance == 2 || p->balance == -2) {
        bt_node* top = p->balance == 2 ? RotateLeftHeavy(p) : RotateRightHeavy(p);
        LinkTo(root, path, i) = top;
        if (top->balance != 0) break;  // the rotation kept the height
      }
    }
  }
  node->left = node->right = nullptr;
  node->balance = 0;
  if (out) *out = node;
  return 0;
}

// The node must have come from malloc or calloc, with the header at the start of its block.
int32_t bt_remove_ext(bt_node** root, const void* key, bt_cmp_fn cmp, int32_t flags) {
  bt_node* node = nullptr;
  const int32_t r = bt_cut_ext(&node, root, key, cmp, flags);
  if (r == 0) free(node);
  return r;
}

// Walks with an explicit stack instead of recursion. A nonzero answer from fn stops the walk and
// is returned. An empty tree gives 0 before the other arguments are checked.
int32_t bt_traverse(bt_node* root, bt_walk_fn fn, void* user, int32_t order, mem_block* stack) {
  if (!root) return 0;
  if (!fn || order < 0 || order > 2) return -7;
  Path path(stack, 0);
  if (!path.Push(root, 0)) return -4;
  while (path.Size() > 0) {
    Step& s = path.At(path.Size() - 1);
    bt_node* n = s.node;
    if (s.dir == 0) {
      // The stage is advanced before the Push below, which may move the entry s refers to.
      s.dir = 1;
      if (order == 0) {
        if (const int32_t r = fn(n, user)) return r;
      }
      // The node's links are read after the visit, so with order 0 or 1 fn must not free it.
      if (n->left && !path.Push(n->left, 0)) return -4;
    } else if (s.dir == 1) {
      s.dir = 2;
      if (order == 1) {
        if (const int32_t r = fn(n, user)) return r;
      }
      if (n->right && !path.Push(n->right, 0)) return -4;
    } else {
      // Popped before the visit and not read afterwards, so fn may free n; both subtrees are
      // already done.
      path.Pop();
      if (order == 2) {
        if (const int32_t r = fn(n, user)) return r;
      }
    }
  }
  return 0;
}

// Order 2 frees children before their parent, whose links are still needed until then.
int32_t bt_clear(bt_node** root, mem_block* path) {
  if (!root) return -7;
  const int32_t r = bt_traverse(
      *root,
      [](bt_node* n, void*) -> int32_t {
        free(n);
        return 0;
      },
      nullptr, 2, path);
  if (r == 0) *root = nullptr;
  return r;
}
