// What reaches the collection client of a worker's statuses that the server
// cannot pass on as they are: statuses outside the protocol, and a model
// folder the server keeps its own files in.
#include <gtest/gtest.h>

#include <filesystem>

#include "server/base/log.h"
#include "server/core/context.h"
#include "server/worker/tovan_thread.h"
#include "worker_test_env.h"

namespace server {
namespace {

constexpr ReportKey kKey{7, 43, 3};  // mobile, report, index

std::string ModelSlot() {
  auto& ctx = CServerContext::GetInstance();
  std::lock_guard<CServerContext> lock(ctx);
  const auto& slots = ctx.m_mapModelPath[kKey.nReportID];
  return slots.empty() ? "<none>" : slots.begin()->second;
}

TEST(WorkerStatus, OnlyStatusesOfTheProtocolAreRelayed) {
  struct Case {
    const char* statuses;
    std::vector<std::int32_t> dm;
    const char* modelSlot;
  } cases[] = {
      // No status DM could read: the failure status, and the run is over.
      {"6,-1", {6, 8}, "ERROR"},
      {"2147483647,15", {8}, "ERROR"},
      {"-2147483648", {8}, "ERROR"},
      // A status byte the server does not know is passed on as it is.
      {"0,255,15", {0, 255, 15}, ""},
      // TEMP holds the live log copies: no model folder, and DM hears of
      // the run's end without a folder stored.
      {"15:TEMP", {15}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statuses);
    test::WorkerEnv env(0.05);
    env.EnableLog();
    std::filesystem::create_directories(env.work + "/TEMP");
    env.Knob("TOVANWORK_STATUSES", c.statuses);
    {
      auto& ctx = CServerContext::GetInstance();
      std::lock_guard<CServerContext> lock(ctx);
      ctx.m_mapModelPath[kKey.nReportID].insert({kKey.nMobileID, ""});
    }
    test::FakeSink sink;
    CTovanThread thread(test::FreePort(), kKey.nMobileID, kKey.nReportID, kKey.nIndexID, &sink);
    ReportStartSpec start;
    start.key = kKey;
    start.path = "D:\\logs\\s1.drm";
    thread.OnPushBuffer(BuildReportStart(start));
    thread.OnPushBuffer(BuildDMMessage(kKey, BuildDMRecord(7, 1, 0, "abc")));
    thread.OnPushBuffer(BuildBare(CMD_REPORT_END, kKey));
    ASSERT_TRUE(test::RunToEnd(thread));

    EXPECT_EQ(sink.Statuses(), c.dm);
    EXPECT_EQ(ModelSlot(), c.modelSlot);
    EXPECT_TRUE(std::filesystem::is_directory(env.work + "/TEMP"));
    if (c.modelSlot == std::string("ERROR")) {
      EXPECT_NE(test::ReadFile(log::GeneralLogPath()).find("outside the protocol"),
                std::string::npos);
    }
  }
}

}  // namespace
}  // namespace server
