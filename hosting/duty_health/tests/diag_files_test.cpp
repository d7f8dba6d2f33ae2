#include "duty_health/diag_files.h"

#include <fstream>
#include <set>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "common/paths.h"
#include "diag_test_support.h"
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
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

TEST(DiagnosticsDir, UnderLocalAppDataElseHome) {
  testkit::TempDir tmp;
  ScopedEnv home("HOME", (tmp / "家").string());
  for (std::optional<std::string> local : {std::optional<std::string>(), std::optional<std::string>("")}) {
    ScopedEnv env("LOCALAPPDATA", local);
    const fs::path root = diagnostics_dir();
    EXPECT_EQ(root, tmp / "家" / "VexoAssistant" / "logs");
    EXPECT_TRUE(fs::is_directory(root));
  }
  ScopedEnv env("LOCALAPPDATA", (tmp / "本地").string());
  EXPECT_EQ(diagnostics_dir(""), tmp / "本地" / "VexoAssistant" / "logs");
  for (int i = 0; i < 2; ++i) {
    const fs::path sub = diagnostics_dir("shield_miss");
    EXPECT_EQ(sub, tmp / "本地" / "VexoAssistant" / "logs" / "shield_miss");
    EXPECT_TRUE(fs::is_directory(sub));
  }
}

TEST(DiagnosticsDir, RaisesWhenAFileIsInTheWay) {
  testkit::TempDir tmp;
  ScopedEnv env("LOCALAPPDATA", tmp.path().string());
  tmp.write("VexoAssistant/logs", "not a folder");
  EXPECT_THROW(diagnostics_dir(), fs::filesystem_error);
  EXPECT_THROW(diagnostics_dir("diagnostics"), fs::filesystem_error);
}

class DiagImageFiles : public ::testing::Test {
 protected:
  DiagImageFiles() {
    frame_ = testkit::blank(64, 48, testkit::Color(10, 20, 200));
    testkit::fill(frame_, {0.0, 0.0, 0.5, 0.5}, testkit::Color(250, 250, 250));
  }
  testkit::TempDir tmp_;
  cv::Mat frame_;
};

TEST_F(DiagImageFiles, RoundTripOnChinesePathCreatingFolders) {
  const fs::path p = tmp_.path() / common::utf8_path("诊断 图片/子目录/截图.png");
  ASSERT_TRUE(imwrite_unicode(p, frame_));
  auto back = imread_unicode(p);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->type(), CV_8UC3);
  EXPECT_EQ(cv::norm(*back, frame_, cv::NORM_INF), 0.0);

  auto grey = imread_unicode(p, cv::IMREAD_GRAYSCALE);
  ASSERT_TRUE(grey.has_value());
  EXPECT_EQ(grey->channels(), 1);
  // No temporary file is left beside the picture.
  EXPECT_EQ(names_in(p.parent_path()), std::set<std::string>{"截图.png"});
}

TEST_F(DiagImageFiles, ReadFailuresGiveNoValue) {
  const fs::path empty = tmp_.write("空.png", "");
  const fs::path text = tmp_.write("文本.png", "just some text, not an image");
  EXPECT_FALSE(imread_unicode(tmp_ / "缺失.png").has_value());
  EXPECT_FALSE(imread_unicode(empty).has_value());
  EXPECT_FALSE(imread_unicode(text).has_value());
  EXPECT_FALSE(imread_unicode(tmp_.path()).has_value());
}

TEST_F(DiagImageFiles, WriteWithoutFrameCreatesNothing) {
  EXPECT_FALSE(imwrite_unicode(tmp_ / "new" / "a.png", cv::Mat()));
  EXPECT_FALSE(fs::exists(tmp_ / "new"));
}

TEST_F(DiagImageFiles, ExtensionArgumentChoosesTheFormat) {
  const fs::path png_in_jpg = tmp_ / "a.jpg";
  ASSERT_TRUE(imwrite_unicode(png_in_jpg, frame_));
  EXPECT_TRUE(testkit::read_file(png_in_jpg).starts_with("\x89PNG"));

  const fs::path jpeg = tmp_ / "b.png";
  ASSERT_TRUE(imwrite_unicode(jpeg, frame_, "jpg"));
  EXPECT_TRUE(testkit::read_file(jpeg).starts_with("\xFF\xD8"));

  EXPECT_FALSE(imwrite_unicode(tmp_ / "c.png", frame_, ".nosuchformat"));
  EXPECT_FALSE(fs::exists(tmp_ / "c.png"));
}

TEST_F(DiagImageFiles, WriteReplacesAnExistingFileAndFailsOnAFolder) {
  const fs::path p = tmp_.write("a.png", "old");
  ASSERT_TRUE(imwrite_unicode(p, frame_));
  EXPECT_TRUE(imread_unicode(p).has_value());

  fs::create_directories(tmp_ / "dir.png" / "inside");
  EXPECT_FALSE(imwrite_unicode(tmp_ / "dir.png", frame_));
  EXPECT_EQ(names_in(tmp_.path()), (std::set<std::string>{"a.png", "dir.png"}));
}

class DiagPruning : public ::testing::Test {
 protected:
  testkit::ScopedFakeClock clock_{1'780'000'000.0};
  testkit::TempDir tmp_;
  double now() const { return 1'780'000'000.0; }
};

TEST_F(DiagPruning, MissingFolderOrEmptyNameGivesZero) {
  EXPECT_EQ(prune_directory(""), 0);
  EXPECT_EQ(prune_directory(tmp_ / "missing"), 0);
  const fs::path file = tmp_.write("file.png", "x");
  EXPECT_EQ(prune_directory(file), 0);
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(DiagPruning, ByteBudgetFillsNewestFirst) {
  make_file(tmp_ / "a30.bin", 30 * MiB, now() - 10);
  make_file(tmp_ / "b25.bin", 25 * MiB, now() - 20);
  make_file(tmp_ / "c10.bin", 10 * MiB, now() - 30);
  EXPECT_EQ(prune_directory(tmp_.path(), {.max_files = std::nullopt, .max_bytes = 50 * MiB, .max_age_days = {}}), 1);
  EXPECT_EQ(names_in(tmp_.path()), (std::set<std::string>{"a30.bin", "c10.bin"}));
}

TEST_F(DiagPruning, NewestFileStaysEvenWhenAloneOverBudget) {
  make_file(tmp_ / "big.png", 60 * MiB, now() - 5);
  EXPECT_EQ(prune_directory(tmp_.path(), {.max_bytes = 50 * MiB}), 0);
  EXPECT_TRUE(fs::exists(tmp_ / "big.png"));
}

TEST_F(DiagPruning, CountLimitDropsTheOldest) {
  for (int i = 0; i < 130; ++i) make_file(tmp_ / ("f" + std::to_string(i) + ".png"), 100, now() - 1000 + i);
  EXPECT_EQ(prune_directory(tmp_.path()), 10);
  const auto names = names_in(tmp_.path());
  EXPECT_EQ(names.size(), 120u);
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(names.count("f" + std::to_string(i) + ".png")) << i;
  EXPECT_TRUE(names.count("f10.png"));
}

TEST_F(DiagPruning, ExpiredFilesGoWhateverTheBudget) {
  make_file(tmp_ / "fresh.png", 10, now() - 13.9 * 86400);
  make_file(tmp_ / "old.png", 10, now() - 14 * 86400 - 1);
  make_file(tmp_ / "older.png", 10, now() - 30 * 86400);
  EXPECT_EQ(prune_directory(tmp_.path()), 2);
  EXPECT_EQ(names_in(tmp_.path()), std::set<std::string>{"fresh.png"});
}

TEST_F(DiagPruning, ZeroOrUnsetLimitsAreOff) {
  for (int i = 0; i < 5; ++i) make_file(tmp_ / ("f" + std::to_string(i)), 10 * MiB, now() - 100 * 86400 - i);
  for (const PruneOptions& o : {
           PruneOptions{.max_files = 0, .max_bytes = 0, .max_age_days = 0},
           PruneOptions{.max_files = std::nullopt, .max_bytes = std::nullopt, .max_age_days = std::nullopt},
           PruneOptions{.max_files = 0, .max_bytes = 0, .max_age_days = -3},
       }) {
    EXPECT_EQ(prune_directory(tmp_.path(), o), 0);
  }
  EXPECT_EQ(names_in(tmp_.path()).size(), 5u);
  EXPECT_EQ(prune_directory(tmp_.path(), {.max_files = 2, .max_bytes = 0, .max_age_days = 0}), 3);
  EXPECT_EQ(names_in(tmp_.path()), (std::set<std::string>{"f0", "f1"}));
}

TEST_F(DiagPruning, SuffixesAreMatchedOnTheLowerCasedName) {
  const double old = now() - 20 * 86400;
  make_file(tmp_ / "A.PNG", 10, old);
  make_file(tmp_ / "b.png", 10, old);
  make_file(tmp_ / "c.txt", 10, old);
  fs::create_directories(tmp_ / "sub.png");
  make_file(tmp_ / "sub.png" / "inner.png", 10, old);

  EXPECT_EQ(prune_directory(tmp_.path(), {.suffixes = std::vector<std::string>{".PNG"}}), 0);
  EXPECT_EQ(prune_directory(tmp_.path(), {.suffixes = std::vector<std::string>{".png"}}), 2);
  EXPECT_EQ(names_in(tmp_.path()), (std::set<std::string>{"c.txt", "sub.png"}));
  EXPECT_TRUE(fs::exists(tmp_ / "sub.png" / "inner.png"));
  // An empty list counts every file.
  EXPECT_EQ(prune_directory(tmp_.path(), {.suffixes = std::vector<std::string>{}}), 1);
}

TEST_F(DiagPruning, LeftoversOfInterruptedWritesGoOnceAMinuteOld) {
  // Real pictures fill the count budget; the leftovers must not push one out.
  for (int i = 0; i < 3; ++i) make_file(tmp_ / ("f" + std::to_string(i) + ".png"), 100, now() - 100 + i);
  make_file(tmp_ / "f9.png.tmp-9c1e07aa5b3f2d11-0", 100, now() - 60.5);
  make_file(tmp_ / "F8.PNG.tmp-ab-1f", 100, now() - 14 * 86400 - 1);
  make_file(tmp_ / "f7.png.tmp-ab-2", 100, now() - 30);  // a write may still be going on
  make_file(tmp_ / "f6.txt.tmp-ab-3", 100, now() - 3600);
  make_file(tmp_ / "f5.png.tmp-xyz-4", 100, now() - 3600);
  make_file(tmp_ / ".tmp-ab-5", 100, now() - 3600);

  const PruneOptions png{.max_files = 3, .suffixes = std::vector<std::string>{".png"}};
  EXPECT_EQ(prune_directory(tmp_.path(), png), 2);
  EXPECT_EQ(names_in(tmp_.path()), (std::set<std::string>{"f0.png", "f1.png", "f2.png", "f7.png.tmp-ab-2",
                                                          "f6.txt.tmp-ab-3", "f5.png.tmp-xyz-4", ".tmp-ab-5"}));
  // Unfiltered, any file's leftover goes; names that only look alike are ordinary files.
  EXPECT_EQ(prune_directory(tmp_.path(), {.max_files = 6, .max_age_days = {}}), 1);
  EXPECT_EQ(names_in(tmp_.path()),
            (std::set<std::string>{"f0.png", "f1.png", "f2.png", "f7.png.tmp-ab-2", "f5.png.tmp-xyz-4", ".tmp-ab-5"}));
}

}  // namespace
}  // namespace duty_health
