#pragma once

// Names made from templates and key paths. A template is never handed to
// printf: only "%d" fields (with flags and width, "%f" read as "%d") take
// keys, in order, and no more keys than are given; "%%" gives "%"; any other
// '%' stays as it is.

#include <cstddef>
#include <deque>

#include "hoststub/cstring.h"
#include "maintree/api.h"

namespace maintree_manager {

MAINTREE_API CString FormatWithKeys(const CString& format, const int* keys, size_t keyCount);
MAINTREE_API CString FormatWithKeys(const CString& format, const std::deque<int>& keys);
// Number of fields that FormatWithKeys would fill, given keys enough.
MAINTREE_API size_t CountKeyFields(const CString& format);

}  // namespace maintree_manager
