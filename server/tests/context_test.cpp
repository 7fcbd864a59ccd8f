/*
 * Checks the process-wide server context through its single instance: model path slots, automation
 * stop flags, its use as a lock, and its reset. The tests share that instance, so entries one
 * leaves behind stay until DestroyInstance is called. The last two call it themselves, one to
 * compare the defaults and one to clean up.
 */
#include "server/core/context.h"

#include <gtest/gtest.h>

#include <thread>

#include "server/base/log.h"
#include "test_env.h"

namespace server {
namespace {

TEST(Context, SetModelPathFillsEmptySlotsOnce) {
  test::TempEnv env;
  env.EnableLog();
  auto& ctx = CServerContext::GetInstance();
  std::lock_guard<CServerContext> lock(ctx);
  ctx.m_mapModelPath[5].emplace(1, "");
  ctx.m_mapModelPath[5].emplace(2, "");
  ctx.m_mapModelPath[5].emplace(1, "");
  ctx.SetModelPath(5, 1, "/m/a");
  ctx.SetModelPath(5, 1, "/m/b");
  ctx.SetModelPath(5, 1, "/m/c");  // no empty slot left
  // Equal keys keep insertion order, so the first call filled the first slot of key 1 and the
  // second call the next.
  auto [b, e] = ctx.m_mapModelPath[5].equal_range(1);
  std::vector<std::string> got;
  for (; b != e; ++b) got.push_back(b->second);
  EXPECT_EQ(got, (std::vector<std::string>{"/m/a", "/m/b"}));
  EXPECT_EQ(ctx.m_mapModelPath[5].find(2)->second, "");

  ctx.SetModelPath(6, 1, "/m/x");
  // count is used because operator[] would insert key 6 and hide the result.
  EXPECT_EQ(ctx.m_mapModelPath.count(6), 0u);
  const std::string text = test::ReadFile(server::log::GeneralLogPath());
  EXPECT_NE(text.find("\tRun TovanThread::SetModelPath - Not found ReportID: 6\n"),
            std::string::npos);
}

TEST(Context, AutomationStopFlags) {
  auto& ctx = CServerContext::GetInstance();
  EXPECT_FALSE(ctx.IsAutomationStop(3));
  ASSERT_EQ(ctx.m_mapAutomationStop.count(3), 1u);  // a zero entry is left behind
  EXPECT_EQ(ctx.m_mapAutomationStop[3].StopReporting, 0);
  // The leading 1 alone makes key 4 count as stopped, as its StopReporting stays 0.
  ctx.SetAutomationStop(1, 0, 4);
  EXPECT_TRUE(ctx.IsAutomationStop(4));
  EXPECT_EQ(ctx.m_mapAutomationStop[4].StopReporting, 0);
  ctx.ClearAutomationStop(4);
  ctx.ClearAutomationStop(99);
  EXPECT_EQ(ctx.m_mapAutomationStop.count(4), 0u);
}

TEST(Context, LockIsRecursiveAndShared) {
  auto& ctx = CServerContext::GetInstance();
  std::lock_guard<CServerContext> outer(ctx);
  std::lock_guard<CServerContext> inner(ctx);  // the same thread again
  // Starts true, so only a failed try_lock can turn it false.
  bool other = true;
  std::thread t([&] { other = ctx.try_lock(); });
  t.join();
  EXPECT_FALSE(other);
}

TEST(Context, UsableAfterDestruction) {
  auto& ctx = CServerContext::GetInstance();
  ctx.SetWorkingDirectory("/w");
  ctx.m_mapFTPInfo[1].FTP_Port = 21;
  ctx.m_nMaxProcessCnt = 3;
  CServerContext::DestroyInstance();
  auto& fresh = CServerContext::GetInstance();
  EXPECT_EQ(fresh.GetWorkingDirectory(), "");
  EXPECT_TRUE(fresh.m_mapFTPInfo.empty());
  EXPECT_EQ(fresh.m_nMaxProcessCnt, 0);
  // These two defaults are not zero.
  EXPECT_EQ(fresh.m_nDisplayState, 1);
  EXPECT_EQ(fresh.m_nPsExcuteCheckTime, 10);
  EXPECT_FALSE(fresh.IsAutomationStop(1));
}

TEST(Context, SendForReportWithoutConnectionFails) {
  EXPECT_FALSE(CServerContext::GetInstance().SendForReport(BuildFinalReply(1)));
  // The unsent reply is kept, and exactly one is expected, so none may be held beforehand.
  EXPECT_EQ(CServerContext::GetInstance().HeldReplyCount(), 1u);
  CServerContext::DestroyInstance();
}

}  // namespace
}  // namespace server
