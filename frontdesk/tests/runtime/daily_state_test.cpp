#include "runtime/daily_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "sandbox.h"
#include "testing/fake_clock.h"

namespace frontdesk {
namespace {

namespace fs = std::filesystem;

struct DailyStateTest : ::testing::Test {
  test::Sandbox box;
  fs::path file = box.app / "hosting_daily_state.json";

  std::vector<fs::path> kept_aside() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(box.app)) {
      if (e.path().filename().string().rfind("hosting_daily_state.json.bad-", 0) == 0) out.push_back(e.path());
    }
    return out;
  }
};

TEST_F(DailyStateTest, NoFileLoadsEmptyAndSavesAsTwoCharacters) {
  std::lock_guard guard(daily_state_lock());
  Json data = _load_daily_state();
  EXPECT_TRUE(data.is_object());
  EXPECT_TRUE(data.empty());
  _save_daily_state(data);
  EXPECT_EQ(testkit::read_file(file), "{}");
  EXPECT_EQ(box.error_records(), 0);
}

TEST_F(DailyStateTest, ARoundTripKeepsOrderAndChineseTextWithOneSpaceIndent) {
  Json data = Json::object();
  data["title:MuMu-2|S12:小明"] = {{"saved_at", 1767268800.25}, {"label", "二号窗口 · 小明"}};
  data["id:1001"] = {{"saved_at", 1767268800.5}, {"fields", {{"_call_completed_day", {2026, 1}}}}};
  std::lock_guard guard(daily_state_lock());
  _save_daily_state(data);
  const std::string text = testkit::read_file(file);
  EXPECT_NE(text.find(test::written("\n \"title:MuMu-2|S12:小明\": {\n  \"saved_at\"")), std::string::npos) << text;
  EXPECT_NE(text.back(), '\n');
  Json back = _load_daily_state();
  EXPECT_EQ(back, data);
  EXPECT_EQ(back.begin().key(), "title:MuMu-2|S12:小明");
  EXPECT_EQ(back["title:MuMu-2|S12:小明"]["saved_at"].get<double>(), 1767268800.25);
}

TEST_F(DailyStateTest, PersistDropsRecordsThreeDaysOldAndKeepsYoungerOnes) {
  const double now = 1767268800.0;
  Json data = Json::object();
  data["expired"] = {{"saved_at", now - 259200}};
  data["young"] = {{"saved_at", now - 259199}};
  data["future"] = {{"saved_at", now + 60}};
  data["no_time"] = {{"label", "x"}};
  data["null"] = nullptr;
  {
    std::lock_guard guard(daily_state_lock());
    _save_daily_state(data);
  }
  persist_daily_record("mine", {{"saved_at", now}}, now);
  Json back = read_daily_state();
  std::vector<std::string> keys;
  for (auto it = back.begin(); it != back.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"young", "future", "mine"}));
}

TEST_F(DailyStateTest, AnUnreadableFileIsKeptAsideLoggedOnceAndNotOverwritten) {
  struct Case {
    const char* name;
    std::string content;
    const char* why;  // as the error log names it
  } cases[] = {
      {"broken", "{\"id:1\": {\"saved_at\": 1", "不是有效的 JSON 对象"},
      {"array", "[1, 2]", "不是有效的 JSON 对象"},
      {"number", "5", "不是有效的 JSON 对象"},
      {"deep", std::string(5000, '['), "嵌套超过 200 层"},
      {"valid but deep", "{\"id:1\": " + std::string(200, '[') + std::string(200, ']') + "}", "嵌套超过 200 层"},
      {"byte-order mark", "\xEF\xBB\xBF{\"id:1\": {\"saved_at\": 1767268800.0}}", "不是有效的 JSON 对象"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& p : kept_aside()) fs::remove(p);
    std::ofstream(file, std::ios::binary) << c.content;
    const int before = box.error_records();
    persist_daily_record("id:2", {{"saved_at", 1767268800.0}}, 1767268800.0);
    auto aside = kept_aside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(testkit::read_file(aside[0]), c.content);
    EXPECT_EQ(box.error_records(), before + 1);
    EXPECT_NE(box.error_text().find(std::string("每日状态文件无法读取（") + c.why + "），已移到"), std::string::npos)
        << box.error_text();
    // The new file holds what could be kept: the new record alone.
    EXPECT_EQ(read_daily_state().size(), 1u);
  }
}

TEST_F(DailyStateTest, AnUnreadableFileThatCannotBeMovedAsideIsNeverSavedOver) {
  testkit::ScopedTimeZone tz("UTC");
  testkit::ScopedFakeClock clock(1767268800.0);  // 2026-01-01 12:00:00
  std::ofstream(file, std::ios::binary) << "{broken";
  // Something already sits at the name the file would be moved to.
  fs::create_directories(box.app / "hosting_daily_state.json.bad-20260101-120000" / "x");
  const int before = box.error_records();
  EXPECT_FALSE(persist_daily_record("id:3", {{"saved_at", 1767268800.0}}, 1767268800.0));
  EXPECT_FALSE(persist_daily_record("id:4", {{"saved_at", 1767268800.0}}, 1767268800.0));
  EXPECT_EQ(testkit::read_file(file), "{broken");
  // Told once for the file, not once a save.
  EXPECT_EQ(box.error_records(), before + 1) << box.error_text();
  EXPECT_NE(box.error_text().find("也无法移到一旁"), std::string::npos) << box.error_text();
}

// A file held where it cannot be read (here a folder in its place, as a
// file another program holds open is on Windows): nothing is saved over it,
// and the error log tells of it once until a load can read it again.
TEST_F(DailyStateTest, AFileThatCannotBeOpenedIsToldOnceUntilItCanBeReadAgain) {
  const auto unopenable = [&] { fs::create_directories(file / "held"); };
  unopenable();
  const int before = box.error_records();
  EXPECT_TRUE(read_daily_state().empty());
  EXPECT_FALSE(persist_daily_record("id:1", {{"saved_at", 1767268800.0}}, 1767268800.0));
  EXPECT_FALSE(persist_daily_record("id:2", {{"saved_at", 1767268800.0}}, 1767268800.0));
  EXPECT_TRUE(read_daily_state().empty());
  EXPECT_EQ(box.error_records(), before + 1) << box.error_text();
  EXPECT_NE(box.error_text().find("每日状态文件暂时无法打开"), std::string::npos) << box.error_text();
  EXPECT_EQ(box.error_text().find("未保存"), std::string::npos) << box.error_text();
  EXPECT_TRUE(fs::is_directory(file / "held")) << "left where it is";
  EXPECT_TRUE(kept_aside().empty());
  // Readable again: saved as always, and nothing more is told.
  fs::remove_all(file);
  std::ofstream(file, std::ios::binary) << "{\"id:1\": {\"saved_at\": 1767268800.0}}";
  EXPECT_TRUE(persist_daily_record("id:2", {{"saved_at", 1767268800.0}}, 1767268800.0));
  EXPECT_EQ(read_daily_state().size(), 2u);
  EXPECT_EQ(box.error_records(), before + 1);
  // Held again after that read: told again, once.
  fs::remove(file);
  unopenable();
  EXPECT_FALSE(persist_daily_record("id:3", {{"saved_at", 1767268800.0}}, 1767268800.0));
  EXPECT_TRUE(read_daily_state().empty());
  EXPECT_EQ(box.error_records(), before + 2) << box.error_text();
}

TEST_F(DailyStateTest, AFailedSaveLeavesTheFileAndLogsIt) {
  {
    std::lock_guard guard(daily_state_lock());
    _save_daily_state({{"a", 1}});
    Json bad = Json::object();
    bad["b"] = std::string("\xff\xfe");  // not UTF-8: JSON cannot hold it
    _save_daily_state(bad);
  }
  EXPECT_EQ(testkit::read_file(file), test::written("{\n \"a\": 1\n}"));
  EXPECT_EQ(box.error_records(), 1);
  persist_daily_record("c", {{"saved_at", 1.0}}, 2.0);
  EXPECT_TRUE(read_daily_state().contains("c"));
}

// The save goes through "hosting_daily_state.json.tmp": a failed one leaves
// it with what it got (the file as it was), and the next save empties it,
// writes it whole and puts it in the file's place.
TEST_F(DailyStateTest, TheTemporaryFileStaysAfterAFailedSaveAndTheNextSaveRewritesIt) {
  const fs::path temp = box.app / "hosting_daily_state.json.tmp";
  const auto names = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(box.app)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  std::lock_guard guard(daily_state_lock());
  ASSERT_TRUE(_save_daily_state({{"a", 1}}));
  EXPECT_EQ(names(), std::vector<std::string>{"hosting_daily_state.json"});
  const std::string before = testkit::read_file(file);

  // A value JSON cannot hold: stopped part way, the temporary file keeps the
  // part written before it.
  Json bad = Json::object();
  bad["b"] = 2;
  bad["c"] = std::string("\xff\xfe");
  EXPECT_FALSE(_save_daily_state(bad));
  EXPECT_EQ(testkit::read_file(file), before);
  EXPECT_EQ(names(), (std::vector<std::string>{"hosting_daily_state.json", "hosting_daily_state.json.tmp"}));
  EXPECT_EQ(testkit::read_file(temp), test::written("{\n \"b\": 2,\n \"c\": \""));
  EXPECT_EQ(box.error_records(), 1);

  // The replace refused (a folder holds the file's name): the temporary
  // file holds the whole new content, and no temporary file of another name
  // is made.
  const fs::path other = box.dir.path() / "other";
  fs::create_directories(other);
  fs::rename(file, other / "kept");
  fs::create_directories(file / "held");
  EXPECT_FALSE(_save_daily_state({{"new", "二号"}}));
  EXPECT_EQ(testkit::read_file(temp), test::written("{\n \"new\": \"二号\"\n}"));
  EXPECT_EQ(names(), (std::vector<std::string>{"hosting_daily_state.json", "hosting_daily_state.json.tmp"}));
  EXPECT_TRUE(fs::is_directory(file / "held"));
  EXPECT_EQ(box.error_records(), 2);
  fs::remove_all(file);
  fs::rename(other / "kept", file);

  // A left-over longer than the new content: emptied first, so the file is
  // the new content alone.
  std::ofstream(temp, std::ios::binary | std::ios::trunc) << std::string(4096, 'x');
  ASSERT_TRUE(_save_daily_state(Json::object()));
  EXPECT_EQ(testkit::read_file(file), "{}");
  EXPECT_EQ(names(), std::vector<std::string>{"hosting_daily_state.json"});
  EXPECT_EQ(box.error_records(), 2);
}

// A save into a folder that is gone: logged, nothing made, the temporary
// file included.
TEST_F(DailyStateTest, ASaveIntoAMissingFolderIsLoggedAndMakesNothing) {
  fs::remove_all(box.app);
  std::lock_guard guard(daily_state_lock());
  EXPECT_FALSE(_save_daily_state({{"a", 1}}));
  EXPECT_FALSE(fs::exists(box.app));
  EXPECT_EQ(box.error_records(), 1);
}

TEST_F(DailyStateTest, TwoWritersAtOnceBothEndUpInTheFile) {
  constexpr int PER_WRITER = 25;
  auto writer = [](const std::string& prefix) {
    for (int i = 0; i < PER_WRITER; ++i)
      persist_daily_record(prefix + std::to_string(i), {{"saved_at", 1767268800.0}}, 1767268800.0);
  };
  std::thread a(writer, "engine-a-");
  std::thread b(writer, "engine-b-");
  a.join();
  b.join();
  EXPECT_EQ(read_daily_state().size(), 2u * PER_WRITER);
  EXPECT_TRUE(kept_aside().empty());
}

}  // namespace
}  // namespace frontdesk
