#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include "common/paths.h"
#include "rota_engine/hosting_logs.h"
#include "testing/temp_dir.h"

namespace rota_engine {
namespace {

namespace fs = std::filesystem;

TEST(HostingLogs, SnapshotOnlyWhenTheVersionMoved) {
  HostingLogs logs;
  auto [v0, lines0] = logs.snapshot(std::nullopt);
  EXPECT_EQ(v0, 0);
  ASSERT_TRUE(lines0);
  EXPECT_TRUE(lines0->empty());
  EXPECT_FALSE(logs.snapshot(0).second);
  logs.append("一");
  auto [v1, lines1] = logs.snapshot(0);
  EXPECT_EQ(v1, 1);
  EXPECT_EQ(*lines1, std::vector<std::string>{"一"});
}

TEST(HostingLogs, KeepsTheNewestLinesAndCountsEveryAppend) {
  HostingLogs logs;
  for (int i = 1; i <= 5001; ++i) logs.append(std::to_string(i));
  auto [version, lines] = logs.snapshot(5000);
  EXPECT_EQ(version, 5001);
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 5000u);
  EXPECT_EQ(lines->front(), "2");
  EXPECT_EQ(lines->back(), "5001");
  EXPECT_FALSE(logs.snapshot(5001).second);
}

TEST(HostingLogs, ConcurrentAppendsLoseNothing) {
  HostingLogs logs;
  auto writer = [&](char tag) {
    for (int i = 0; i < 1000; ++i) logs.append(std::string(1, tag) + std::to_string(i));
  };
  std::thread a(writer, 'a');
  std::thread b(writer, 'b');
  a.join();
  b.join();
  auto [version, lines] = logs.snapshot(std::nullopt);
  EXPECT_EQ(version, 2000);
  std::set<std::string> unique(lines->begin(), lines->end());
  EXPECT_EQ(unique.size(), 2000u);
}

}  // namespace
}  // namespace rota_engine
