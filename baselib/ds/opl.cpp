// Operation histories: two bounded lists of entries replayed through the
// caller's function.
#include "baselib/opl.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "baselib/ds.h"

namespace {

bool ListOk(const opl_history* h, int32_t list) {
  return h && (list == 0 || list == 1);
}

void Unlink(opl_history* h, int32_t list, opl_entry* e) {
  void* root = h->root[list];
  cut_dlist(&root, e);
  h->root[list] = static_cast<opl_entry*>(root);
}

bool InList(const opl_history* h, int32_t list, const opl_entry* e) {
  const opl_entry* first = h->root[list];
  for (const opl_entry* p = first; p; p = p->next) {
    if (p == e) return true;
    if (p->next == first) break;
  }
  return false;
}

void Discard(opl_history* h, int32_t list, opl_entry* e) {
  if (h->replay) {
    opl_entry* p = e;
    h->replay(h, 1, &p);
  }
  Unlink(h, list, e);
  free(e);
}

// Replays the head entry; the answer, with a non-negative one acted on.
int32_t ReplayHead(opl_history* h, int32_t list) {
  opl_entry* e = h->root[list];
  opl_entry* p = e;
  const int32_t a = h->replay ? h->replay(h, 0, &p) : 0;
  if (a < 0) return a;
  // An entry the function took out of the list is its own.
  if (!(a & 1) && p && InList(h, list, p)) Discard(h, list, p);
  return a;
}

}  // namespace

opl_history* opl_create(int32_t, opl_replay_fn replay, void* param) {
  auto* h = static_cast<opl_history*>(calloc(1, sizeof(opl_history)));
  if (!h) return nullptr;
  h->replay = replay;
  h->param = param;
  return h;
}

opl_entry* opl_add_limited(opl_history* h, int32_t list, int32_t size, void* data, const char* text,
                           int32_t limit) {
  if (!ListOk(h, list) || size < static_cast<int32_t>(sizeof(opl_entry))) return nullptr;
  const size_t extra = text ? strlen(text) + 1 : 0;
  if (extra > SIZE_MAX - static_cast<size_t>(size)) return nullptr;
  auto* e = static_cast<opl_entry*>(malloc(static_cast<size_t>(size) + extra));
  if (!e) return nullptr;
  *e = opl_entry{};
  if (h->state & OPL_GROUP) {
    e->flags = OPL_GROUP;
    h->state &= ~OPL_GROUP;
  }
  if (text) {
    char* copy = reinterpret_cast<char*>(e) + size;
    memcpy(copy, text, extra);
    e->data = copy;
    e->flags |= OPL_TEXT;
  } else {
    e->data = data;
  }
  void* root = h->root[list];
  add_dlist(&root, nullptr, e, LIST_CIRCULAR);
  h->root[list] = static_cast<opl_entry*>(root);
  if (limit >= 0) {
    // The new entry itself always stays.
    const int32_t keep = std::max(limit, 1);
    while (count_circ(h->root[list]) > keep) {
      opl_entry* oldest = h->root[list]->prev;
      Unlink(h, list, oldest);
      free(oldest);
    }
  }
  // A new operation makes the redo history stale, except while that history
  // is being replayed: its replays add to list 0 and it must survive them.
  if (list == 0 && !(h->state & OPL_REDOING)) opl_clear(h, 1);
  return e;
}

opl_entry* opl_add(opl_history* h, int32_t list, int32_t size, void* data, const char* text) {
  return opl_add_limited(h, list, size, data, text, OPL_DEFAULT_LIMIT);
}

int32_t opl_exec(opl_history* h, int32_t list) {
  if (!ListOk(h, list)) return -1;
  if (!h->root[list]) return 0;
  const int32_t other = 1 - list;
  opl_entry* oldOther = h->root[other];
  const int32_t marks = h->state & (OPL_MARK0 | OPL_MARK1);
  if (list == 1)
    h->state = (h->state & ~OPL_MARK1) | OPL_REDOING;
  else
    h->state &= ~OPL_MARK0;
  h->state |= OPL_GROUP;
  auto finish = [&](int32_t r) {
    h->state = (h->state & ~(OPL_MARK0 | OPL_MARK1 | OPL_REDOING | OPL_GROUP)) | marks;
    return r;
  };
  if (h->root[list]->flags & OPL_GROUP) {
    for (;;) {
      opl_entry* before = h->root[list];
      const int32_t a = ReplayHead(h, list);
      if (a < 0) return finish(a);
      opl_entry* now = h->root[list];
      // A head kept in place would be replayed for ever.
      if (!now || now == before || !(a & 2) || (now->flags & OPL_GROUP)) break;
    }
    h->state &= ~OPL_GROUP;
    for (;;) {
      opl_entry* now = h->root[list];
      if (!now || (now->flags & OPL_GROUP)) break;
      const int32_t a = ReplayHead(h, list);
      if (a < 0) return finish(a);
      if (h->root[list] == now) break;
    }
  }
  if (h->root[list]) {
    const int32_t a = ReplayHead(h, list);
    if (a < 0) return finish(a);
  }
  opl_entry* added = h->root[other];
  if (added && added != oldOther) {
    // One entry added is a group of its own; several form a group marked at
    // both ends.
    const opl_entry* alone = oldOther ? oldOther : added;
    if (added->next == alone)
      added->flags &= ~OPL_GROUP;
    else
      added->flags |= OPL_GROUP;
  }
  return finish(0);
}

void opl_clear(opl_history* h, int32_t list) {
  if (!ListOk(h, list)) return;
  while (h->root[list]) Discard(h, list, h->root[list]);
}

opl_entry* opl_get_root(opl_history* h, int32_t list) {
  return ListOk(h, list) ? h->root[list] : nullptr;
}

void* opl_get_param(opl_history* h) {
  return h ? h->param : nullptr;
}

int32_t opl_set_state(opl_history* h, int32_t list, int32_t on) {
  if (!ListOk(h, list)) return 0;
  const int32_t mark = list == 0 ? OPL_MARK0 : OPL_MARK1;
  if (on) {
    h->state |= mark;
    return mark;
  }
  h->state &= ~mark;
  opl_clear(h, list);
  return 0;
}

void opl_remove(opl_history* h) {
  if (!h) return;
  opl_clear(h, 0);
  opl_clear(h, 1);
  free(h);
}
