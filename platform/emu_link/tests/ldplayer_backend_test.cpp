#include "emu_link/ldplayer_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "emu_test_support.h"

namespace {

using emu_link::BackgroundUnavailable;
using emu_link::LdEntry;
using emu_link::LDPlayerBackend;
using emu_test::EmuLinkTest;
using emu_test::FakeLd;
namespace fs = std::filesystem;

// "雷电模拟器" and "测试,多开" in GBK, as ldconsole prints them.
const std::string LD_NAME_GBK = "\xC0\xD7\xB5\xE7\xC4\xA3\xC4\xE2\xC6\xF7";
const std::string COMMA_NAME_GBK = "\xB2\xE2\xCA\xD4\x2C\xB6\xE0\xBF\xAA";

std::string refusal(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const BackgroundUnavailable& e) {
    return e.what();
  }
  return "<no refusal>";
}

TEST_F(EmuLinkTest, FindLdplayerInstallStopsAtTheFirstConsole) {
  fs::path root = tmp / "LDPlayer9";
  FakeLd ld(root);
  auto here = emu_link::find_ldplayer_install((root / "dnplayer.exe").string());
  ASSERT_TRUE(here);
  EXPECT_EQ(here->root, root.string());
  EXPECT_EQ(here->console, (root / "ldconsole.exe").string());
  EXPECT_EQ(here->adb, (root / "adb.exe").string());
  EXPECT_TRUE(emu_link::find_ldplayer_install((root / "a/b/c/d/x.exe").string()));     // four below
  EXPECT_FALSE(emu_link::find_ldplayer_install((root / "a/b/c/d/e/x.exe").string()));  // five below

  // A console without adb beside it ends the search, even below a complete install.
  FakeLd inner(root / "vms", /*with_adb=*/false);
  auto nested = emu_link::find_ldplayer_install((root / "vms" / "x.exe").string());
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->root, (root / "vms").string());
  EXPECT_EQ(nested->adb, std::nullopt);
}

TEST(ParseLdplayerList2, ReadsTheUsableLines) {
  const std::string text =
      "0,  雷电模拟器  ,264324,1248522,1,12076,11548\r\n"
      "1,雷电模拟器-1,0,0,0,-1,-1\n"
      "\n"
      "2,short,1,2\n"
      "x,bad index,1,2,1\r"
      "3,bad handle,abc,2,1,5,6\n"
      "4,LD9,67330,1311232,1,10272,10908,960,540,240\n"
      "5,测试,多开,333,444,1,7,8\n"
      "6,a,b,c,555,666,1,7,8,960,540,240\n"
      "7,few,11,22,yes\n";
  auto list = emu_link::parse_ldplayer_list2(text);
  std::vector<LdEntry> expected = {
      {0, "雷电模拟器", 264324, 1248522, true},
      {1, "雷电模拟器-1", 0, 0, false},
      {4, "LD9", 67330, 1311232, true},
      // A comma in the title shifts the fields after it: read by place, the
      // line is skipped where a handle field is not an integer.
      {7, "few", 11, 22, false},
  };
  EXPECT_EQ(list, expected);
  EXPECT_TRUE(emu_link::parse_ldplayer_list2("").empty());
}

TEST(ParseLdplayerList2, FieldsAreReadByTheirPlace) {
  struct Case {
    std::string text;
    std::vector<LdEntry> entries;
  } cases[] = {
      {"0,a,1,2,3,4660,22136,1,100,200", {{0, "a", 1, 2, false}}},
      {"0,1,2,3,4,5,6,1,7,8", {{0, "1", 2, 3, false}}},
      {"3, 7 , 8 ,5,6,1,-1,-1", {{3, "7", 8, 5, false}}},  // the title's comma moves the handles
      {"4,t,5,6,1,x,y", {{4, "t", 5, 6, true}}},
      {"4,t,5,6,2,7,8", {{4, "t", 5, 6, false}}},
      {"+4, t ,-5,6, 1 ", {{4, "t", -5, 6, true}}},
      {"0," + std::string(5000, 'x') + ",1,2,1,3,4", {{0, std::string(5000, 'x'), 1, 2, true}}},
      // An index past the entry's int cannot be held: the line is skipped.
      {"2147483648,t,5,6,1", {}},
      {"2147483647,t,5,6,1", {{2147483647, "t", 5, 6, true}}},
      // Numbers read as whole numbers: single underscores between digits.
      {"1_0,t,5_0,6,1", {{10, "t", 50, 6, true}}},
      {"1__0,t,5,6,1", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(emu_link::parse_ldplayer_list2(c.text), c.entries) << c.text.substr(0, 40);
}

TEST(MatchLdplayerInstance, TakesEitherHandleAndTheFirstEntry) {
  std::vector<LdEntry> list = {{0, "a", 10, 20, true}, {1, "b", 30, 20, true}};
  EXPECT_EQ(emu_link::match_ldplayer_instance(list, 10)->index, 0);
  EXPECT_EQ(emu_link::match_ldplayer_instance(list, 20)->index, 0);
  EXPECT_EQ(emu_link::match_ldplayer_instance(list, 30)->index, 1);
  EXPECT_FALSE(emu_link::match_ldplayer_instance(list, 40));
  EXPECT_FALSE(emu_link::match_ldplayer_instance({}, 10));
}

class LdLocateTest : public EmuLinkTest {
 protected:
  // Installed under a Chinese folder name, as users do.
  LdLocateTest() : ld(tmp / "雷电" / "LDPlayer"), exe((tmp / "雷电" / "LDPlayer" / "dnplayer.exe").string()) {}
  FakeLd ld;
  std::string exe;
};

TEST_F(LdLocateTest, BuildsTheInstanceFromTheGbkList) {
  ld.set_list("0," + LD_NAME_GBK + ",1001,1002,1,5,6\r\n3," + COMMA_NAME_GBK + ",2001,2002,1,7,8\r\n2," + LD_NAME_GBK +
              ",3001,3002,1,9,9\r\n");
  emu_test::write_file(ld.root / "list2.exit", "1");  // a non-zero exit with a list is used
  auto inst = LDPlayerBackend().locate(1002, exe);
  ASSERT_TRUE(inst);
  EXPECT_EQ(inst->kind, "ldplayer");
  EXPECT_EQ(inst->root, ld.root.string());
  EXPECT_EQ(inst->manager, ld.console.string());
  EXPECT_EQ(inst->adb, ld.adb.string());
  EXPECT_EQ(inst->dll, std::nullopt);
  EXPECT_EQ(inst->index, 0);
  EXPECT_EQ(inst->serial, "127.0.0.1:5555");
  // Instance 2: its adb port two per instance above 5555.
  auto third = LDPlayerBackend().locate(3001, exe);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->index, 2);
  EXPECT_EQ(third->serial, "127.0.0.1:5559");
  // "测试,多开": the comma moves the handles out of their places.
  EXPECT_EQ(refusal([&] { LDPlayerBackend().locate(2001, exe); }),
            "雷电模拟器实例列表里没有这个窗口，请确认选的是模拟器主窗口");
  EXPECT_THAT(emu_link::detail::requested_tool_timeouts(), testing::ElementsAre(10.0, 10.0, 10.0));
}

TEST_F(LdLocateTest, RefusesWhatItCannotUse) {
  ld.set_list("0," + LD_NAME_GBK + ",1001,1002,0,-1,-1\n");
  EXPECT_EQ(refusal([&] { LDPlayerBackend().locate(1001, exe); }), "雷电实例「雷电模拟器」尚未启动完成");
  EXPECT_EQ(refusal([&] { LDPlayerBackend().locate(9, exe); }),
            "雷电模拟器实例列表里没有这个窗口，请确认选的是模拟器主窗口");
  ld.set_list("garbage without commas\n\xFF\xFE");
  EXPECT_EQ(refusal([&] { LDPlayerBackend().locate(1001, exe); }),
            "雷电模拟器实例列表里没有这个窗口，请确认选的是模拟器主窗口");

  emu_test::write_file(ld.root / "list2.sleep", "30");
  emu_link::detail::set_tool_timeout_scale(0.02);  // 10 s become 0.2 s
  EXPECT_THAT(refusal([&] { LDPlayerBackend().locate(1001, exe); }),
              testing::StartsWith("读取雷电模拟器实例信息失败："));
}

TEST_F(EmuLinkTest, LdplayerWithoutAdbOrOutsideAnInstallIsHandled) {
  FakeLd ld(tmp / "LD", /*with_adb=*/false);
  EXPECT_EQ(refusal([&] { LDPlayerBackend().locate(1, (ld.root / "x.exe").string()); }),
            "雷电模拟器目录里没有 adb.exe：" + ld.root.string());
  EXPECT_EQ(LDPlayerBackend().locate(1, (tmp / "other" / "x.exe").string()), nullptr);
  EXPECT_EQ(ld.calls(), 0);
}

}  // namespace
