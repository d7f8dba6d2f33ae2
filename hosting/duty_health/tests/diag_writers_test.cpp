#include "duty_health/diag_writers.h"

#include <atomic>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "common/clock.h"
#include "common/text.h"
#include "common/paths.h"
#include "diag_test_support.h"
#include "duty_health/diag_files.h"
#include "testing/fake_clock.h"
#include "testing/synthetic.h"
#include "testing/temp_dir.h"

namespace duty_health {
namespace {

namespace fs = std::filesystem;
using test::make_file;
using test::MiB;
using test::ScopedEnv;

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  if (!fs::is_directory(dir)) return names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

class LogRotation : public ::testing::Test {
 protected:
  fs::path log(const std::string& name, std::uintmax_t size) { return make_file(tmp_ / name, size, 1.7e9); }
  testkit::TempDir tmp_;
  fs::path path_ = tmp_ / "error.log";
};

TEST_F(LogRotation, NothingToRotate) {
  EXPECT_FALSE(rotate_log_file(path_));
  EXPECT_FALSE(rotate_log_file(tmp_.path(), {.max_bytes = 0}));
  log("error.log", 5242880 - 1);
  EXPECT_FALSE(rotate_log_file(path_));
  EXPECT_EQ(names_in(tmp_.path()), std::set<std::string>{"error.log"});
}

TEST_F(LogRotation, ShiftsBackupsAtExactlyTheLimit) {
  log("error.log", 5242880);
  tmp_.write("error.log.1", "one");
  tmp_.write("error.log.2", "two");
  EXPECT_TRUE(rotate_log_file(path_));
  EXPECT_EQ(names_in(tmp_.path()), (std::set<std::string>{"error.log.1", "error.log.2"}));
  EXPECT_EQ(fs::file_size(tmp_ / "error.log.1"), 5242880u);
  EXPECT_EQ(testkit::read_file(tmp_ / "error.log.2"), "one");
}

TEST_F(LogRotation, MissingBackupsInBetweenAreSkipped) {
  log("error.log", 200);
  tmp_.write("error.log.2", "two");
  EXPECT_TRUE(rotate_log_file(path_, {.max_bytes = 100}));
  EXPECT_EQ(names_in(tmp_.path()), std::set<std::string>{"error.log.1"});
}

TEST_F(LogRotation, BackupCounts) {
  log("trace.jsonl", 300);
  tmp_.write("trace.jsonl.1", "one");
  EXPECT_TRUE(rotate_log_file(tmp_ / "trace.jsonl", {.max_bytes = 100, .backups = 1}));
  EXPECT_EQ(names_in(tmp_.path()), std::set<std::string>{"trace.jsonl.1"});
  EXPECT_EQ(fs::file_size(tmp_ / "trace.jsonl.1"), 300u);

  log("gone.log", 300);
  EXPECT_TRUE(rotate_log_file(tmp_ / "gone.log", {.max_bytes = 100, .backups = 0}));
  EXPECT_FALSE(fs::exists(tmp_ / "gone.log"));
}

TEST_F(LogRotation, FailedRenameGivesFalse) {
  log("error.log", 300);
  tmp_.write("error.log.1/blocker", "a folder holds the backup name");
  EXPECT_FALSE(rotate_log_file(path_, {.max_bytes = 100, .backups = 1}));
  EXPECT_TRUE(fs::exists(path_));
}

class DiagWriters : public ::testing::Test {
 protected:
  DiagWriters() : frame_(testkit::blank(32, 24, testkit::Color(0, 128, 255))) {}
  fs::path diag_dir() const { return tmp_ / "VexoAssistant" / "logs" / "diagnostics"; }
  testkit::ScopedTimeZone tz_{"Asia/Shanghai"};
  testkit::ScopedFakeClock clock_{1'780'000'000.25};  // 2026-05-29 04:26:40 in Shanghai
  testkit::TempDir tmp_;
  ScopedEnv env_{"LOCALAPPDATA", tmp_.path().string()};
  cv::Mat frame_;
};

TEST_F(DiagWriters, SafeNames) {
  EXPECT_EQ(safe_name("", "diag"), "diag");
  EXPECT_EQ(safe_name("a/b c:d", "diag"), "a_b_c_d");
  EXPECT_EQ(safe_name("x\\\\/|<>\"*?  \t y", "diag"), "x_y");
  EXPECT_EQ(safe_name("  ", "diag"), "_");
  EXPECT_EQ(safe_name("模拟器 A_intel", "task"), "模拟器_A_intel");
  EXPECT_EQ(safe_name(std::string(60, 'p'), "diag"), std::string(40, 'p'));
  std::string chinese;
  for (int i = 0; i < 50; ++i) chinese += "错";
  EXPECT_EQ(common::cp_len(safe_name(chinese, "diag")), 40);
}

TEST_F(DiagWriters, DiagnosticFrameNameAndFolder) {
  EXPECT_FALSE(save_diagnostic_frame(cv::Mat(), "x").has_value());
  EXPECT_FALSE(fs::exists(tmp_ / "VexoAssistant"));

  auto p = save_diagnostic_frame(frame_, "hosting_empty_ 123");
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->parent_path(), diag_dir());
  EXPECT_EQ(p->filename().string(), "hosting_empty__123_1780000000250000000.png");
  EXPECT_TRUE(imread_unicode(*p).has_value());

  auto plain = save_diagnostic_frame(frame_, "", "自定义");
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->parent_path(), tmp_ / "VexoAssistant/logs/自定义");
  EXPECT_TRUE(plain->filename().string().starts_with("diag_"));
}

TEST_F(DiagWriters, DiagnosticFramesAtTheSameInstantGetTheirOwnNames) {
  auto a = save_diagnostic_frame(frame_, "lab");
  auto b = save_diagnostic_frame(frame_, "lab");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(names_in(diag_dir()).size(), 2u);
}

TEST_F(DiagWriters, ThreadsSavingAndPruningOneFolder) {
  std::atomic<int> saved{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        clock_->advance(0.001);
        if (save_diagnostic_frame(frame_, "t" + std::to_string(t), "diagnostics", {.max_files = 30})) ++saved;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(saved.load(), 100);
  const auto names = names_in(diag_dir());
  EXPECT_LE(names.size(), 30u);
  for (const auto& n : names) EXPECT_TRUE(n.ends_with(".png")) << n;
}

TEST_F(DiagWriters, DiagnosticFramePrunesOnlyPngs) {
  fs::create_directories(diag_dir());
  const double now = common::now();
  for (int i = 0; i < 100; ++i) make_file(diag_dir() / ("old_" + std::to_string(i) + ".png"), 10, now - 500 + i);
  make_file(diag_dir() / "castle_stop_trace.jsonl", 10, now - 30 * 86400);
  auto p = save_diagnostic_frame(frame_, "arena");
  ASSERT_TRUE(p.has_value());
  const auto names = names_in(diag_dir());
  EXPECT_EQ(names.size(), 101u);
  EXPECT_FALSE(names.count("old_0.png"));
  EXPECT_TRUE(names.count("old_1.png"));
  EXPECT_TRUE(names.count(p->filename().string()));
  EXPECT_TRUE(names.count("castle_stop_trace.jsonl"));
}

TEST_F(DiagWriters, DiagnosticFrameFailureGivesNoValue) {
  tmp_.write("VexoAssistant/logs", "a file in the way");
  EXPECT_FALSE(save_diagnostic_frame(frame_, "war_call").has_value());
}

TEST_F(DiagWriters, AFrameThatCannotBeWrittenAsPngLeavesOnlyItsFolder) {
  EXPECT_FALSE(save_diagnostic_frame(cv::Mat(4, 4, CV_64FC2, cv::Scalar(0.5, 0.5)), "lab").has_value());
  EXPECT_TRUE(fs::is_directory(diag_dir()));
  EXPECT_TRUE(fs::is_empty(diag_dir()));
}

TEST_F(DiagWriters, ErrorSnapshotTextOnly) {
  const fs::path dir = tmp_ / "snapshots";
  auto base = save_error_snapshot(cv::Mat(), {{"体力", 0.5, 0.25}, {"ok", 1, 0}}, "t", dir);
  ASSERT_TRUE(base.has_value());
  EXPECT_EQ(*base, dir / "20260529_042640_t");
  EXPECT_EQ(names_in(dir), std::set<std::string>{"20260529_042640_t.txt"});
  // A text file in the system's own line ends.
#if defined(_WIN32)
  EXPECT_EQ(testkit::read_file(dir / "20260529_042640_t.txt"), "体力\t0.500\t0.250\r\nok\t1.000\t0.000");
#else
  EXPECT_EQ(testkit::read_file(dir / "20260529_042640_t.txt"), "体力\t0.500\t0.250\nok\t1.000\t0.000");
#endif
}

TEST_F(DiagWriters, ErrorSnapshotPictureAndEmptyText) {
  const fs::path dir = tmp_ / "logs" / "snapshots";
  auto base = save_error_snapshot(frame_, {}, "", dir);
  ASSERT_TRUE(base.has_value());
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"20260529_042640_task.png", "20260529_042640_task.txt"}));
  EXPECT_EQ(testkit::read_file(dir / "20260529_042640_task.txt"), "");
  EXPECT_TRUE(imread_unicode(dir / "20260529_042640_task.png").has_value());
}

TEST_F(DiagWriters, ErrorSnapshotKeepsChineseTaskNames) {
  const fs::path dir = tmp_ / "snapshots";
  auto base = save_error_snapshot(frame_, {{"a", 0.1, 0.2}}, "模拟器 A  _intel", dir);
  ASSERT_TRUE(base.has_value());
  EXPECT_EQ(base->filename(), common::utf8_path("20260529_042640_模拟器_A__intel"));
}

TEST_F(DiagWriters, ErrorSnapshotPrunesPicturesAndTexts) {
  const fs::path dir = tmp_ / "snapshots";
  fs::create_directories(dir);
  const double now = common::now();
  for (int i = 0; i < 100; ++i) {
    make_file(dir / ("s" + std::to_string(i) + ".png"), 10, now - 1000 + i);
    make_file(dir / ("s" + std::to_string(i) + ".txt"), 10, now - 1000 + i);
  }
  make_file(dir / "notes.md", 10, now - 30 * 86400);
  ASSERT_TRUE(save_error_snapshot(frame_, {}, "t", dir).has_value());
  const auto names = names_in(dir);
  EXPECT_EQ(names.size(), 201u);
  EXPECT_FALSE(names.count("s0.png") || names.count("s0.txt"));
  EXPECT_TRUE(names.count("notes.md"));
}

TEST_F(DiagWriters, ErrorSnapshotFailureGivesNoValue) {
  const fs::path blocked = tmp_.write("snapshots", "a file where the folder should be");
  EXPECT_FALSE(save_error_snapshot(frame_, {}, "t", blocked).has_value());
  EXPECT_FALSE(save_error_snapshot(frame_, {}, "t", "").has_value());
}

}  // namespace
}  // namespace duty_health
