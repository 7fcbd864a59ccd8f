/*
 * Builds a member path's text by collecting the steps innermost first, then writing them in
 * reverse.
 */
#include "member_path.h"

#include <vector>

namespace asn1 {

std::string memberPath(const MemberStep* top) {
  std::vector<const MemberStep*> down;
  for (const MemberStep* st = top; st != nullptr; st = st->up) down.push_back(st);
  std::string p;
  for (auto it = down.rbegin(); it != down.rend(); ++it) {
    const MemberStep& st = **it;
    if (st.name == nullptr) {
      p += '[';
      p += std::to_string(st.index);
      p += ']';
    } else {
      // A leading name takes no dot: a, [2], c give "a[2].c".
      if (!p.empty()) p += '.';
      p += st.name;
    }
  }
  return p;
}

}  // namespace asn1
