// Checks that a shared library exports exactly the listed names:
// export_check LIBRARY NAME... ; prints what is missing or extra.
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "exported_names.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s LIBRARY NAME...\n", argv[0]);
    return 2;
  }
  // The names come back sorted, as the binary searches in both loops need.
  const std::vector<std::string> have = testkit::detail::ExportedNames(argv[1]);
  std::vector<std::string> want(argv + 2, argv + argc);
  // Command-line names may come in any order, so they are sorted too; a missing name listed twice
  // is reported and counted twice.
  std::sort(want.begin(), want.end());
  // This comes before any comparison, so a library that exports nothing gives status 1 even when
  // no names were listed.
  if (have.empty()) {
    fprintf(stderr, "%s: no exported names (or nm failed)\n", argv[1]);
    return 1;
  }
  int bad = 0;
  for (const auto& n : want)
    if (!std::binary_search(have.begin(), have.end(), n)) {
      fprintf(stderr, "%s: missing export %s\n", argv[1], n.c_str());
      ++bad;
    }
  for (const auto& n : have)
    if (!std::binary_search(want.begin(), want.end(), n)) {
      fprintf(stderr, "%s: exports %s, which is not listed\n", argv[1], n.c_str());
      ++bad;
    }
  printf("%s: %zu names checked, %d wrong\n", argv[1], have.size(), bad);
  return bad ? 1 : 0;
}
