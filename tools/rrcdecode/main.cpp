/*
 * Opens the standard streams first, then hands the registered subcommands and the program's folder
 * to Run.
 */
#include <stdio.h>

#include "platform/module_path.h"
#include "platform/std_streams.h"
#include "rrcdecode.h"

namespace {
const int kAnchor = 0;
}

int main(int argc, char** argv) {
  platform::OpenStandardStreams();
  const std::string folder = platform::ModuleFolderOf(&kAnchor);
  return rrcdecode::Run(argc, argv, rrcdecode::Registered(), folder.c_str(), stdin, stdout, stderr);
}
