// Prints the folder ModuleFolderOf finds for an address inside this
// program, which the tests link whole, as nasdecode is.
#include <stdio.h>

#include <string>

#include "platform/module_path.h"

namespace {
const int kAnchor = 0;
}

int main() {
  const std::string folder = platform::ModuleFolderOf(&kAnchor);
  puts(folder.c_str());
  return folder.empty() ? 1 : 0;
}
