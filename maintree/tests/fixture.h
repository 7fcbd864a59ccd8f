/*
 * Gives a test a host analyzer, model and work module, and points the host at a fresh temporary
 * journal file. SetUp must run before any host call that a test wants to see, and TearDown removes
 * the file. Tests act through the manager, then read what reached the host with Lines.
 */
#pragma once

// A host analyzer, model and work module with a journal of record-set calls.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hoststub/host.h"

namespace maintree_test {

class HostFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char path[] = "/tmp/maintree_journal_XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    journal_ = path;
    ::setenv("TOVAN_HOST_JOURNAL", journal_.c_str(), 1);
    // The running test's name is part of the folder, so tests that use the same record set name do
    // not meet.
    model_.SetModelPath(
        ("/models/" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))
            .c_str());
    model_.SetLogSize(2);
  }
  void TearDown() override {
    ::unsetenv("TOVAN_HOST_JOURNAL");
    ::unlink(journal_.c_str());
  }

  // Adds one parameter; the defaults suit a test that cares about the code and record set name
  // alone.
  void AddParam(unsigned code, const char* rsName, const char* colName = "", int rcol = 3,
                const char* paramString = nullptr, const char* paramName = "") {
    CDaParam p;
    p.SetParamCode(code);
    p.SetRSName(rsName);
    p.SetColName(colName);
    p.SetRCol(rcol);
    p.SetParamName(paramName);
    p.SetParamString(paramString);
    analyzer_.AddParam(p, true);
  }

  // Journal lines holding `part`, in order; the journal is emptied.
  std::vector<std::string> Lines(const std::string& part = "") {
    std::ifstream in(journal_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      if (line.find(part) != std::string::npos) lines.push_back(line);
    in.close();
    // Opening with trunc empties the file, so a later call sees just what was logged since.
    std::ofstream(journal_, std::ios::trunc).close();
    return lines;
  }

  CDaAnalyzer analyzer_;
  CDaModel model_;
  CDaAnalyzer* pAnalyzer_ = &analyzer_;
  CDaModel* pModel_ = &model_;
  CWorkParameter work_;
  std::string journal_;
};

}  // namespace maintree_test
