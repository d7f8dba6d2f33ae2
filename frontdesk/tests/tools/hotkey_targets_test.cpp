#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "runtime/error_log.h"
#include "shell/detail/aside_moves.h"
#include "tests/tools/tool_fixture.h"

using fdtest::ToolFixture;
using frontdesk::tools::TargetRecord;

namespace {

TEST(HotkeyBinding, FirstEnabledTargetKeepsASharedKeyAndSwitchedOffKeysAreNamed) {
  ToolFixture f;
  f.t->targets = {f.image_target("甲", "F8 "), f.image_target("乙", " f8"), f.image_target("丙", "z"),
                  f.image_target("丁", ""), f.image_target("戊", "x")};
  f.t->targets[2]["enabled"] = false;
  f.keyboard.refuse = "x";
  f.t->pet_hotkey = "Z";
  f.t->_bind_all_hotkeys();
  using Pair = std::pair<std::string, std::string>;
  EXPECT_EQ(f.t->hotkey_map(), (std::vector<Pair>{{"f8", "甲"}, {"z", "宠物洗炼启停"}}));
  auto lines = f.get(f.lines);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "[警告] 快捷键 F8 被多个目标占用，\"乙\" 未绑定（已分配给 \"甲\"）");
  EXPECT_EQ(lines[1], "[警告] 快捷键 X 绑定失败: 系统拒绝");
  EXPECT_EQ(lines[2], "已绑定快捷键: F8→甲, Z→宠物洗炼启停");
  EXPECT_EQ(lines[3], "[提示] \"丙\" 设了快捷键 Z 但未勾选，不会生效；请在监控目标列表勾选它");
}

TEST(HotkeyBinding, KeysActOnlyWhileTheChosenWindowIsInFront) {
  ToolFixture f;
  f.t->targets = {f.image_target("领取", "f8")};
  f.t->_bind_all_hotkeys();
  // No window chosen: the key acts, and asks for a window first.
  f.keyboard.press("f8");
  EXPECT_FALSE(f.t->active_target());
  EXPECT_EQ(f.get(f.warnings), std::vector<std::string>{"请先选择模拟器窗口"});
  f.t->set_selected_window_title("mumu模拟器");
  // Another program in front.
  f.desk->set_foreground(f.other);
  f.keyboard.press("f8");
  EXPECT_FALSE(f.t->active_target());
  // The emulator in front: starts, and the second press stops.
  f.desk->set_foreground(f.emu);
  f.keyboard.press("f8");
  ASSERT_TRUE(f.t->active_target());
  EXPECT_TRUE(f.t->is_monitoring());
  EXPECT_TRUE(f.logged("开始监控: \"领取\" [图片匹配]"));
  f.keyboard.press("f8");
  EXPECT_FALSE(f.t->active_target());
  EXPECT_FALSE(f.t->is_monitoring());
  EXPECT_TRUE(f.logged("已停止: \"领取\""));
  EXPECT_EQ(f.get(f.statuses).back(), "就绪");
  f.t->join_finished();
  EXPECT_TRUE(f.get(f.did).empty());
}

// A blank title counts as in front (no window chosen: keys act anywhere); no
// foreground window at all does not.
TEST(HotkeyBinding, ABlankTitleIsInFrontAndNoForegroundWindowIsNot) {
  ToolFixture f;
  f.t->set_selected_window_title("MuMu");
  EXPECT_TRUE(f.t->_emulator_focused());
  EXPECT_TRUE(f.t->_emulator_focused(std::string("  ")));
  f.desk->set_foreground(f.other);
  EXPECT_FALSE(f.t->_emulator_focused());
  f.desk->set_foreground(0);
  EXPECT_FALSE(f.t->_emulator_focused());
  // A title getter that throws drops the key.
  f.desk->set_foreground(f.emu);
  int ran = 0;
  auto guard = f.t->_hk_guard([&] { ++ran; }, []() -> std::string { throw std::runtime_error("x"); });
  guard();
  EXPECT_EQ(ran, 0);
  f.t->_hk_guard([&] { ++ran; })();
  EXPECT_EQ(ran, 1);
}

TEST(HotkeyActivation, OneToolAtATime) {
  ToolFixture f;
  f.t->targets = {f.image_target("甲", "f8"), f.image_target("乙", "f9")};
  f.t->set_selected_window_title("MuMu");
  f.t->_bind_all_hotkeys();
  f.keyboard.press("f8");
  f.keyboard.press("f9");
  auto active = f.t->active_target();
  ASSERT_TRUE(active);
  EXPECT_EQ((*active)["name"], "乙");
  auto lines = f.get(f.lines);
  auto stop_at = std::find(lines.begin(), lines.end(), "已停止: \"甲\"");
  auto start_at = std::find(lines.begin(), lines.end(), "开始监控: \"乙\" [图片匹配]");
  ASSERT_NE(stop_at, lines.end());
  EXPECT_LT(stop_at, start_at);
  f.t->_stop_active();
  f.t->join_finished();
}

TEST(HotkeyActivation, MiningAndMissingTemplateRefuse) {
  ToolFixture f;
  f.t->set_selected_window_title("MuMu");
  TargetRecord gone = f.image_target("缺图", "f8");
  gone["image_path"] = (f.dir / "deleted.png").string();
  f.t->_activate_target(gone);
  EXPECT_FALSE(f.t->active_target());
  ASSERT_EQ(f.get(f.warnings).size(), 1u);
  EXPECT_EQ(f.get(f.warnings)[0], "目标「缺图」缺少按钮模板。请编辑目标并重新选择按钮截图。");
  // A built-in button the package lacks: the box names the file, not a
  // package that would hold it.
  for (const auto& [kind, file] : {std::pair<std::string, std::string>{"frost", "assets/frost_occupation.png"},
                                   {"fortress", "assets/fortress_march.png"}}) {
    TargetRecord builtin = f.image_target("内置", "f8");
    builtin["_macro_kind"] = kind;
    f.t->_activate_target(builtin);
    EXPECT_FALSE(f.t->active_target());
    EXPECT_EQ(f.get(f.warnings).back(), "目标「内置」缺少按钮模板。安装包不含 " + file + "。");
  }
}

// A picture that is there but cannot be read: one line naming it, nothing
// starts and the status stays as it was.
TEST(HotkeyActivation, AnUnreadablePictureIsSaidAndNothingStarts) {
  ToolFixture f;
  f.t->set_selected_window_title("MuMu");
  const std::string broken = (f.dir / "broken.png").string();
  std::ofstream(broken) << "not a picture";
  TargetRecord t = f.image_target("坏图", "f8");
  t["image_path"] = broken;
  t["cruise"] = TargetRecord{{"enabled", true}, {"interval", 0.1}, {"mode", "鼠标点击"}, {"keys", ""}};
  f.t->_activate_target(t);
  EXPECT_FALSE(f.t->active_target());
  EXPECT_FALSE(f.t->is_monitoring());
  EXPECT_FALSE(f.t->cruise_active());
  EXPECT_TRUE(f.logged("[错误] 无法加载图片: " + broken));
  EXPECT_FALSE(f.logged("开始监控"));
  EXPECT_FALSE(f.logged("巡航连点开启"));
  EXPECT_TRUE(f.get(f.warnings).empty());
  EXPECT_TRUE(f.get(f.statuses).empty());
}

TEST(ImageMonitor, PlainTargetFiresItsMacroOnceWhenTheButtonAppears) {
  ToolFixture f;
  f.capture->frame_at = [](int n) { return fdtest::scene(n >= 3, {200, 120}); };
  f.t->targets = {f.image_target("领取", "f8", "click, wait 0.5, key q")};
  f.t->set_selected_window_title("MuMu");
  f.t->_bind_all_hotkeys();
  f.keyboard.press("f8");
  ASSERT_TRUE(f.eventually([&] { return !f.t->active_target(); }));
  f.t->join_finished();
  // A plain target watches the whole window (990, 160, 420 x 360): the
  // 400 x 300 frame's button centre (230, 138) scales by 1.05 x 1.2.
  EXPECT_EQ(f.get(f.did), (std::vector<std::string>{"click 1232 326", "key q"}));
  EXPECT_TRUE(f.logged("[DPI] 截图 400x300 / 窗口 420x360，缩放倍率 1.050x1.200"));
  EXPECT_EQ(f.capture->grabs.load(), 4);
  EXPECT_TRUE(f.logged("检测到目标，监控已自动停止"));
  EXPECT_TRUE(f.logged("检测到 \"领取\" [图片匹配 "));
  EXPECT_FALSE(f.t->is_monitoring());
  EXPECT_FALSE(f.t->macro_running());
  EXPECT_EQ(f.get(f.statuses).back(), "就绪");
}

// An old record without `macro` acts by its `action`: "click" taps where the
// button was seen; anything else presses its `key`, none when it has none.
TEST(ImageMonitor, AnOldRecordWithoutAMacroClicksOrPressesItsKey) {
  struct Case {
    TargetRecord fields;
    const char* text;
    std::vector<std::string> did;
  };
  const std::vector<Case> cases = {
      {{{"action", "click"}, {"key", "q"}}, "click", {"click 1232 326"}},
      {{{"action", "key"}, {"key", "f"}}, "key f", {"key f"}},
      {{{"action", "Click"}, {"key", "Q"}}, "key Q", {"key q"}},
      {{{"key", "e"}}, "key e", {"key e"}},
      {TargetRecord::object(), "key ", {}},
      // A key stored as no text is its Python text.
      {{{"key", 5}}, "key 5", {"key 5"}},
      {{{"key", nullptr}}, "key None", {"key none"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ToolFixture f;
    f.capture->frame_at = [](int n) { return fdtest::scene(n >= 1, {200, 120}); };
    TargetRecord r = f.image_target("旧目标", "f8");
    r.erase("macro");
    for (const auto& [k, v] : c.fields.items()) r[k] = v;
    f.t->set_selected_window_title("MuMu");
    f.t->_activate_target(r);
    ASSERT_TRUE(f.eventually([&] { return !f.t->active_target(); }));
    f.t->join_finished();
    EXPECT_EQ(f.get(f.did), c.did);
    EXPECT_TRUE(f.logged(std::string("]，开始执行: ") + c.text));
    EXPECT_FALSE(f.t->macro_running());
  }
}

// A stored macro that is no text runs nothing: the hit line and the error
// line show it as Python prints it, and the run ends.
TEST(ImageMonitor, AMacroThatIsNoTextFailsWithItsPythonText) {
  const std::vector<std::pair<TargetRecord, std::string>> cases = {
      {5, "5"},
      {nullptr, "None"},
      {true, "True"},
      {1e16, "1e+16"},
      {{"click", 1}, "['click', 1]"},
      {{{"k", nullptr}}, "{'k': None}"},
  };
  for (const auto& [macro, text] : cases) {
    SCOPED_TRACE(text);
    ToolFixture f;
    f.capture->frame_at = [](int n) { return fdtest::scene(n >= 1); };
    TargetRecord r = f.image_target("非文字", "f8", "click");
    r["macro"] = macro;
    f.t->set_selected_window_title("MuMu");
    f.t->_activate_target(r);
    ASSERT_TRUE(f.eventually([&] { return !f.t->active_target(); }));
    f.t->join_finished();
    EXPECT_TRUE(f.get(f.did).empty());
    EXPECT_TRUE(f.logged("检测到 \"非文字\" [图片匹配 "));
    EXPECT_TRUE(f.logged("]，开始执行: " + text));
    EXPECT_TRUE(f.logged("[执行错误] 宏指令 '" + text + "' 失败: 宏不是文字"));
    EXPECT_FALSE(f.t->macro_running());
    EXPECT_EQ(f.get(f.statuses).back(), "就绪");
  }
}

// A name stored as no text shows as Python prints it in the hit line.
TEST(ImageMonitor, ANameThatIsNoTextShowsAsItsPythonText) {
  ToolFixture f;
  f.capture->frame_at = [](int n) { return fdtest::scene(n >= 1); };
  TargetRecord r = f.image_target("x", "f8", "");
  r["name"] = 7;
  f.t->set_selected_window_title("MuMu");
  f.t->_activate_target(r);
  ASSERT_TRUE(f.eventually([&] { return !f.t->active_target(); }));
  f.t->join_finished();
  EXPECT_TRUE(f.logged("检测到 \"7\" [图片匹配 "));
}

TEST(ImageMonitor, DisappearModeFiresAfterTheButtonLeaves) {
  ToolFixture f;
  // miss, miss, hit, miss, hit, miss, miss: fires on the last.
  const bool shown[] = {false, false, true, false, true, false, false, false};
  f.capture->frame_at = [&](int n) { return fdtest::scene(n < 8 && shown[n]); };
  TargetRecord r = f.image_target("消失目标", "f8", "click");
  r["trigger"] = "消失";
  r["gone_frames"] = 2;
  f.t->set_selected_window_title("MuMu");
  f.t->_activate_target(r);
  ASSERT_TRUE(f.eventually([&] { return !f.t->active_target(); }));
  f.t->join_finished();
  EXPECT_EQ(f.capture->grabs.load(), 7);
  // The frame's centre on the window rectangle.
  EXPECT_EQ(f.get(f.did), std::vector<std::string>{"click 1200 340"});
  int seen = 0;
  for (const auto& l : f.get(f.lines)) seen += l.find("已出现") != std::string::npos;
  EXPECT_EQ(seen, 1);
}

// A watch whose capture fails ends: its error goes to the error log, the run
// log gets no line of its own, and the status says no watch runs.
TEST(ImageMonitor, AWatchThatDiesLeavesTheRunToItsKeyAndItsErrorGoesToTheErrorLog) {
  ToolFixture f;
  frontdesk::install_error_log(std::make_unique<frontdesk::ErrorLog>(f.dir / "error.log"));
  struct Restore {
    ~Restore() { frontdesk::install_error_log(nullptr); }
  } restore;
  f.capture->fail = true;
  f.t->set_selected_window_title("MuMu");
  f.t->_activate_target(f.image_target("坏", "f8"));
  ASSERT_TRUE(
      f.eventually([&] { return testkit::read_file(f.dir / "error.log").find("截图失败") != std::string::npos; }));
  f.t->join_finished();
  EXPECT_TRUE(f.t->is_monitoring());
  ASSERT_TRUE(f.t->active_target());
  EXPECT_FALSE(f.logged("截图失败"));
  const std::string errors = testkit::read_file(f.dir / "error.log");
  EXPECT_NE(errors.find("监控 坏"), std::string::npos) << errors;
  EXPECT_TRUE(f.get(f.statuses).empty() || f.get(f.statuses).back() != "就绪");
  // The user's stop ends it as any run.
  f.t->_stop_active();
  EXPECT_FALSE(f.t->active_target());
  EXPECT_FALSE(f.t->is_monitoring());
  EXPECT_EQ(f.get(f.statuses).back(), "就绪");
}

// A hit the scan has taken fires even when the stop key comes in that very
// moment; only a run started since keeps it back, whose watch goes on.
TEST(ImageMonitor, AHitTakenAsTheStopComesStillFiresUnlessANewerRunStarted) {
  for (const bool newer : {false, true}) {
    SCOPED_TRACE(newer ? "a newer run" : "a stop");
    ToolFixture f;
    f.capture->frame_at = [](int n) { return fdtest::scene(n >= 3); };
    TargetRecord second = f.image_target("乙", "f9");
    second["_macro_kind"] = "probe";
    std::atomic<bool> once{false};
    // The confidence is read after the pass's own test, just before the scan
    // of the frame that shows the button.
    f.make_with([&](frontdesk::tools::HotkeyHost& h) {
      h.confidence_text = [&] {
        if (f.capture->grabs.load() == 4 && !once.exchange(true)) {
          if (newer)
            f.t->_activate_target(second);
          else
            f.t->_stop_active();
        }
        return std::string("0.7");
      };
    });
    // 乙's tool starts no thread: joining the tool threads waits for 甲's alone.
    f.t->register_tool("probe", [](const frontdesk::tools::HotkeyTargets::RunHandle&) {});
    f.t->targets = {f.image_target("甲", "f8", "key q"), second};
    f.t->set_selected_window_title("MuMu");
    f.t->_activate_target(f.t->targets[0]);
    ASSERT_TRUE(f.eventually([&] { return once.load(); }));
    if (newer) {
      ASSERT_TRUE(f.eventually([&] { return f.logged("已停止: \"甲\""); }));
      f.t->join_finished();
      EXPECT_FALSE(f.logged("检测到 \"甲\""));
      EXPECT_TRUE(f.get(f.did).empty());
      auto a = f.t->active_target();
      ASSERT_TRUE(a);
      EXPECT_EQ((*a)["name"], "乙");
      f.t->_stop_active();
    } else {
      ASSERT_TRUE(f.eventually([&] { return !f.get(f.did).empty(); }));
      f.t->join_finished();
      EXPECT_TRUE(f.logged("已停止: \"甲\""));
      EXPECT_TRUE(f.logged("检测到目标，监控已自动停止"));
      EXPECT_TRUE(f.logged("检测到 \"甲\" [图片匹配 "));
      EXPECT_EQ(f.get(f.did), (std::vector<std::string>{"key q"}));
      EXPECT_EQ(f.triggers.load(), 1);
      EXPECT_FALSE(f.t->active_target());
      EXPECT_FALSE(f.t->macro_running());
      EXPECT_EQ(f.get(f.statuses).back(), "就绪");
    }
  }
}

TEST(ImageMonitor, ZeroWidthWindowPausesInsteadOfSpinning) {
  ToolFixture f;
  f.outer = {1000, 200, 0, 300};
  f.t->set_selected_window_title("MuMu");
  f.t->_activate_target(f.image_target("零宽", "f8"));
  ASSERT_TRUE(f.eventually([&] { return f.clock->slept() >= 1.0; }));
  f.t->_stop_active();
  f.t->join_finished();
  EXPECT_EQ(f.capture->grabs.load(), 0);
}

// A stop while a target's macro runs (its key again, or another target's)
// does what a stop does at once: the stop line, "就绪", the target no longer
// active. The macro itself goes on to its end, its wait run whole, and only
// its end clears the macro flag and says "就绪" again; a run started since
// is left as it was, its status too, and so is the macro flag that run took.
TEST(ImageMonitor, AStopDuringTheMacroLetsItRunToItsEndAndItsEndLeavesTheNextRun) {
  struct Case {
    std::string key;
    bool takes_flag;  // the run started since sends input of its own
  };
  for (const Case& c : {Case{"f8", false}, Case{"f9", false}, Case{"f9", true}}) {
    const std::string& key = c.key;
    SCOPED_TRACE(key + (c.takes_flag ? " taking the macro flag" : ""));
    ToolFixture f;
    f.capture->frame_at = [](int n) { return fdtest::scene(n >= 1); };
    // 乙's tool starts no thread: joining the tool threads waits for 甲's alone.
    f.t->register_tool("probe", [&f, &c](const frontdesk::tools::HotkeyTargets::RunHandle& run) {
      if (c.takes_flag) f.t->set_macro_running(run, true);
    });
    TargetRecord second = f.image_target("乙", "f9");
    second["_macro_kind"] = "probe";
    f.t->targets = {f.image_target("甲", "f8", "key a, wait 5, key b"), second};
    f.t->set_selected_window_title("MuMu");
    f.t->_bind_all_hotkeys();
    std::atomic<double> stopped_at{-1.0};
    std::atomic<bool> flag_after_stop{false};
    f.clock->on_advance([&](double mono) {
      if (stopped_at < 0 && f.logged("等待 5.0 秒")) {
        stopped_at = mono;
        f.keyboard.press(key);
        flag_after_stop = f.t->macro_running();
      }
    });
    f.keyboard.press("f8");
    ASSERT_TRUE(f.eventually([&] {
      auto did = f.get(f.did);
      return std::find(did.begin(), did.end(), "key b") != did.end();
    }));
    f.t->join_finished();
    EXPECT_EQ(f.get(f.did), (std::vector<std::string>{"key a", "key b"}));
    EXPECT_GE(f.clock->monotonic() - stopped_at, 4.9) << "the wait ran its time";
    EXPECT_TRUE(f.logged("已停止: \"甲\""));
    EXPECT_TRUE(flag_after_stop) << "the macro still sends input";
    EXPECT_EQ(f.t->macro_running(), c.takes_flag);
    auto a = f.t->active_target();
    if (key == "f9") {
      ASSERT_TRUE(a);
      EXPECT_EQ((*a)["name"], "乙");
    } else {
      EXPECT_FALSE(a);
    }
    auto statuses = f.get(f.statuses);
    EXPECT_EQ(statuses.back(), "就绪");
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "就绪"), key == "f8" ? 2 : 1)
        << "by the stop, and by the macro's end unless a run started since";
    f.t->_stop_active();
  }
}

// The program's close is the one stop a macro sees: its wait ends at once
// and nothing after it runs, so the exit does not wait for it. A close that
// does not end the program leaves the next macro to run whole.
TEST(ImageMonitor, TheProgramsCloseCutsTheMacrosWaitAndEndsItThere) {
  ToolFixture f;
  f.clock->set_waits_move_time(false, 60.0);
  f.capture->frame_at = [](int n) { return fdtest::scene(n % 2 == 1); };
  f.t->targets = {f.image_target("甲", "f8", "key a, wait 500, key b")};
  f.t->set_selected_window_title("MuMu");
  f.t->_bind_all_hotkeys();
  f.keyboard.press("f8");
  ASSERT_TRUE(f.eventually([&] { return f.logged("等待 500.0 秒"); }));
  f.t->close_tools();
  EXPECT_EQ(f.get(f.did), std::vector<std::string>{"key a"});
  EXPECT_LT(f.clock->slept(), 1.0);
  EXPECT_TRUE(f.logged("已停止: \"甲\""));
  EXPECT_FALSE(f.t->macro_running());
  EXPECT_FALSE(f.t->active_target());

  f.clock->set_waits_move_time(true);
  f.keyboard.press("f8");
  ASSERT_TRUE(f.eventually([&] { return !f.t->active_target(); }));
  f.t->join_finished();
  EXPECT_EQ(f.get(f.did), (std::vector<std::string>{"key a", "key a", "key b"}));
}

// An edit puts the new record in the old one's place whole, its start key
// and cruise gone with the rest; deleting a running target leaves its tool
// running without its key, and deleting a record already gone still saves
// and says so.
TEST(TargetEditing, EditReplacesTheRecordWholeAndDeleteLeavesTheToolRunning) {
  ToolFixture f;
  TargetRecord r = f.image_target("甲", "f8");
  r["cruise"] = {{"enabled", false}};
  f.t->targets = {r};
  TargetRecord from_dialog{{"name", "甲2"},    {"type", "image"}, {"image_path", r["image_path"]},
                           {"macro", "key w"}, {"cooldown", 3.0}, {"enabled", true}};
  f.t->edit_target(0, from_dialog);
  EXPECT_EQ(f.t->targets[0], from_dialog) << f.t->targets[0].dump();
  EXPECT_TRUE(f.t->hotkey_map().empty());
  EXPECT_TRUE(f.logged("已修改目标: 甲2"));
  f.t->set_selected_window_title("MuMu");
  f.t->_activate_target(f.t->targets[0]);
  ASSERT_TRUE(f.t->active_target());
  f.t->delete_target(0, "甲2");
  EXPECT_TRUE(f.t->active_target()) << "the tool goes on";
  EXPECT_TRUE(f.t->is_monitoring());
  EXPECT_TRUE(f.t->targets.empty());
  EXPECT_TRUE(f.t->hotkey_map().empty());
  EXPECT_TRUE(f.logged("已删除目标: 甲2"));
  // Saved as it changed.
  EXPECT_EQ(testkit::read_file(f.dir / "auto_targets.json"), "[]");
  f.t->delete_target(std::nullopt, "乙");
  EXPECT_TRUE(f.logged("已删除目标: 乙"));
  f.t->_stop_active();
  f.t->join_finished();
}

TEST(TargetEditing, ToggleSetsEveryRecordOfTheNameAndSaves) {
  ToolFixture f;
  f.t->targets = {f.image_target("同名", "f8"), f.image_target("同名", "f9")};
  f.t->_toggle_target("同名", false);
  EXPECT_FALSE(f.t->targets[0]["enabled"].get<bool>());
  EXPECT_FALSE(f.t->targets[1]["enabled"].get<bool>());
  EXPECT_TRUE(f.t->hotkey_map().empty());
  auto again = frontdesk::tools::load_target_file(f.dir / "auto_targets.json");
  ASSERT_EQ(again.list.targets.size(), 2u);
  EXPECT_FALSE(again.list.targets[0]["enabled"].get<bool>());
}

// A refused file that cannot be moved aside (held open by another program)
// is never written over: every save of the session says so with the save's
// failure line, and the file stays as it was. One that can be moved is kept
// aside and the next save writes a new file.
TEST(TargetEditing, UnreadableFileIsNotOverwrittenWhenItCannotBeMoved) {
  for (const bool stuck : {true, false}) {
    SCOPED_TRACE(stuck ? "the file cannot be moved" : "it can");
    ToolFixture f;
    f.make();
    // A first run: no targets file, and no preset in the assets folder.
    EXPECT_TRUE(f.t->_load_targets().empty());
    f.t->targets = {f.image_target("甲", "f8")};
    f.t->_save_targets();
    // Refused at its second element; the retired record before it stays set aside.
    const std::string bad = R"([{"name":"旧王","_macro_kind":"king"}, 5])";
    { std::ofstream(f.dir / "auto_targets.json") << bad; }
    frontdesk::shell::detail::AsideMover old;
    if (stuck)
      old = frontdesk::shell::detail::set_aside_mover(
          [](const auto&, const auto&) { return std::make_error_code(std::errc::device_or_resource_busy); });
    auto notices = f.t->_load_targets();
    if (stuck) frontdesk::shell::detail::set_aside_mover(old);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(f.t->targets.empty());
    f.t->targets = {f.image_target("乙", "f9")};
    EXPECT_EQ(f.t->_save_targets(), !stuck);
    EXPECT_EQ(f.t->_save_targets(), !stuck);
    EXPECT_EQ(f.logged("保存配置失败: 原配置文件无法读取也无法移开，未覆盖它"), stuck);
    const std::string now = testkit::read_file(f.dir / "auto_targets.json");
    if (stuck) {
      EXPECT_EQ(now, bad);
    } else {
      EXPECT_NE(now.find("\"乙\""), std::string::npos) << now;
      EXPECT_GT(now.find("\"旧王\""), now.find("\"乙\"")) << now;
    }
  }
}

// A file the loader refuses is named in the run log and kept, with its
// reason, in the error log; a valid file of any size is read.
TEST(TargetEditing, ARefusedFileIsWrittenToTheErrorLog) {
  // The list, its record and a note of that many levels.
  auto noted = [](int levels) {
    return R"([{"name": "图", "macro": "click", "note": )" + std::string(levels, '[') + std::string(levels, ']') + "}]";
  };
  std::string wide = R"([{"name": "图", "macro": "click")";
  for (int i = 0; i < 20000; ++i) wide += ", \"k" + std::to_string(i) + "\": " + std::to_string(i);
  wide += "}]";
  struct Case {
    std::string text;
    std::string refusal;  // empty: read
  };
  const Case cases[] = {
      {"[1, 2", "文件不是有效的 JSON"},
      {noted(199), "文件嵌套超过 200 层"},
      {noted(199).substr(0, 300), "文件嵌套超过 200 层"},
      {noted(198), ""},
      {wide, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    ToolFixture f;
    f.make();
    frontdesk::install_error_log(std::make_unique<frontdesk::ErrorLog>(f.dir / "error.log"));
    struct Restore {
      ~Restore() { frontdesk::install_error_log(nullptr); }
    } restore;
    { std::ofstream(f.dir / "auto_targets.json") << c.text; }
    auto notices = f.t->_load_targets();
    if (c.refusal.empty()) {
      EXPECT_TRUE(notices.empty());
      ASSERT_EQ(f.t->targets.size(), 1u);
      EXPECT_EQ(f.t->targets[0]["name"], "图");
      continue;
    }
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("[警告] 读取快捷配置失败，已回退默认配置: " + c.refusal + "；", 0), 0u) << notices[0];
    const std::string errors = testkit::read_file(f.dir / "error.log");
    EXPECT_NE(errors.find("读取快捷配置"), std::string::npos) << errors;
    EXPECT_NE(errors.find(c.refusal), std::string::npos) << errors;
    EXPECT_TRUE(f.t->targets.empty());
  }
}

}  // namespace

namespace {

TargetRecord with_cruise(TargetRecord r, frontdesk::tools::TargetRecord cruise) {
  r["cruise"] = std::move(cruise);
  return r;
}

TEST(CruiseClicking, KeysCycleInOrderUntilTheTriggerBrakesThem) {
  ToolFixture f;
  f.capture->frame_at = [&](int n) {
    // The button shows once a few keys went out.
    return fdtest::scene(n >= 3 && f.get(f.did).size() >= 4);
  };
  f.t->set_selected_window_title("MuMu");
  f.t->_activate_target(
      with_cruise(f.image_target("巡航", "f8", "click"),
                  {{"enabled", true}, {"interval", 0.1}, {"mode", "键盘按键"}, {"keys", " N , m,,"}}));
  EXPECT_TRUE(f.t->cruise_active());
  ASSERT_TRUE(f.eventually([&] { return !f.t->active_target(); }));
  f.t->join_finished();
  auto did = f.get(f.did);
  auto click = std::find_if(did.begin(), did.end(), [](const std::string& s) { return s.rfind("click", 0) == 0; });
  ASSERT_NE(click, did.end());
  ASSERT_GE(click - did.begin(), 4);
  for (auto it = did.begin(); it != click; ++it) EXPECT_EQ(*it, (it - did.begin()) % 2 == 0 ? "key n" : "key m");
  EXPECT_LE(did.end() - click, 2);  // a press already on its way may land; none after it
  EXPECT_FALSE(f.t->cruise_active());
  EXPECT_TRUE(f.logged("巡航连点开启 [键盘:  N , m,,]"));
  EXPECT_TRUE(f.logged("检测到目标，巡航连点已自动停止"));
  EXPECT_GT(f.t->last_triggered("巡航").value_or(0.0), 0.0) << "the fire's time is kept";
}

// The cruise thread ends on the brake before the fire has said its lines:
// the fire still says the cruise stopped, as the flag was on when it came.
TEST(CruiseClicking, TheFireSaysTheCruiseStoppedEvenWhenItsThreadEndedFirst) {
  ToolFixture f;
  f.make_with([&](frontdesk::tools::HotkeyHost& h) {
    h.count_trigger = [&] {
      ++f.triggers;
      // The brake is set by now; the cruise thread sees it and clears its flag.
      f.eventually([&] { return !f.t->cruise_active(); });
    };
  });
  f.capture->frame_at = [&](int n) { return fdtest::scene(n >= 3 && !f.get(f.did).empty()); };
  f.t->set_selected_window_title("MuMu");
  f.t->_activate_target(with_cruise(f.image_target("巡航", "f8", "key q"),
                                    {{"enabled", true}, {"interval", 0.1}, {"mode", "键盘按键"}, {"keys", "n"}}));
  ASSERT_TRUE(f.eventually([&] { return !f.t->active_target(); }));
  f.t->join_finished();
  EXPECT_EQ(f.triggers.load(), 1);
  EXPECT_FALSE(f.t->cruise_active());
  EXPECT_TRUE(f.logged("检测到目标，巡航连点已自动停止"));
  EXPECT_TRUE(f.logged("检测到目标，监控已自动停止"));
}

// A plain target's cruise sends its input whatever window is in front: the
// keys and clicks go on when another program comes forward.
TEST(CruiseClicking, APlainTargetsCruiseSendsWhateverWindowIsInFront) {
  ToolFixture f;
  f.t->set_selected_window_title("MuMu");
  f.t->_activate_target(with_cruise(f.image_target("巡航", "f8"),
                                    {{"enabled", true}, {"interval", 0.1}, {"mode", "键盘按键"}, {"keys", "n"}}));
  ASSERT_TRUE(f.eventually([&] { return f.get(f.did).size() >= 2; }));
  EXPECT_EQ(f.t->last_triggered("巡航"), 0.0) << "a start sets the last trigger time to 0";
  f.desk->set_foreground(f.other);
  const std::size_t held = f.get(f.did).size();
  ASSERT_TRUE(f.eventually([&] { return f.get(f.did).size() >= held + 3; }))
      << "the cruise goes on with another program in front";
  EXPECT_TRUE(f.t->cruise_active());
  f.t->_stop_active();
  f.t->join_finished();
}

// A negative or endless interval runs no cruise; one of 0 sends one input
// after another.
TEST(CruiseClicking, ANegativeOrEndlessIntervalRunsNoCruiseAndZeroRuns) {
  for (double bad : {-0.5, std::numeric_limits<double>::infinity()}) {
    ToolFixture f;
    f.t->set_selected_window_title("MuMu");
    f.t->_activate_target(with_cruise(f.image_target("巡航", "f8"), {{"enabled", true}, {"interval", bad}}));
    EXPECT_FALSE(f.t->cruise_active());
    EXPECT_TRUE(f.logged("[警告] 巡航连点间隔无效（须为有限且不小于 0 的秒数），本次不连点"));
    EXPECT_TRUE(f.t->is_monitoring());
    f.t->_stop_active();
    f.t->join_finished();
    EXPECT_TRUE(f.get(f.did).empty());
  }
  {
    ToolFixture f;
    f.t->set_selected_window_title("MuMu");
    f.t->_activate_target(with_cruise(f.image_target("巡航", "f8"),
                                      {{"enabled", true}, {"interval", 0.0}, {"mode", "键盘按键"}, {"keys", "n"}}));
    EXPECT_TRUE(f.t->cruise_active());
    EXPECT_TRUE(f.logged("巡航连点开启 [键盘: n]"));
    EXPECT_TRUE(f.eventually([&] { return f.get(f.did).size() >= 2; }));
    f.t->_stop_active();
    f.t->join_finished();
  }
  struct Interval {
    std::optional<TargetRecord> stored;  // none: no interval in the block
    std::optional<double> seconds;
  };
  const Interval intervals[] = {
      {std::nullopt, 0.1},
      {TargetRecord(0.0), 0.0},
      {TargetRecord("abc"), 0.1},
      {TargetRecord("0.25"), 0.25},
      {TargetRecord(" +0.25 "), 0.25},
      // The words for infinity and not-a-number, and a number past a
      // double, are numbers: endless, they run no cruise.
      {TargetRecord("inf"), std::nullopt},
      {TargetRecord("nan"), std::nullopt},
      {TargetRecord("1e999"), std::nullopt},
      {TargetRecord(std::numeric_limits<double>::infinity()), std::nullopt},
      // Truth values read as the numbers they stand for.
      {TargetRecord(true), 1.0},
      {TargetRecord(false), 0.0},
      {TargetRecord(), 0.1},
      {TargetRecord::array({0.5}), 0.1},
  };
  for (const Interval& c : intervals) {
    TargetRecord cruise = TargetRecord::object();
    if (c.stored) cruise["interval"] = *c.stored;
    EXPECT_EQ(frontdesk::tools::cruise_interval(cruise), c.seconds) << cruise.dump();
  }
}

// A stopped cruise sends nothing more; its pause, however long, ends at
// the program's close, which does not wait for it.
TEST(CruiseClicking, TheProgramsCloseEndsALongPauseAndNothingMoreIsSent) {
  ToolFixture f;
  f.clock->set_waits_move_time(false, 60.0);
  f.t->set_selected_window_title("MuMu");
  f.t->_activate_target(with_cruise(f.image_target("巡航", "f8"),
                                    {{"enabled", true}, {"interval", 500.0}, {"mode", "键盘按键"}, {"keys", "n"}}));
  ASSERT_TRUE(f.eventually([&] { return f.get(f.did).size() == 1; }));
  f.t->close_tools();
  EXPECT_EQ(f.get(f.did), std::vector<std::string>{"key n"});
  EXPECT_LT(f.clock->slept(), 1.0);
  EXPECT_FALSE(f.t->cruise_active());
}

// A stop during a long pause lets the pause run out: the cruise sees the
// stop at its next test, after the whole interval, and sends nothing more.
TEST(CruiseClicking, AStopDuringALongPauseLetsThePauseRunOut) {
  // The cruise's own waits move the fake clock; the first step of its pause
  // is held until the stop is in.
  std::mutex seen;
  std::optional<std::thread::id> cruise_thread;
  std::atomic<bool> in_pause{false}, go{false};
  std::atomic<double> held_at{0.0};
  ToolFixture f;
  f.make_with([&](frontdesk::tools::HotkeyHost& h) {
    h.press_key = [&](const std::string& k) {
      {
        std::lock_guard<std::mutex> g(seen);
        cruise_thread = std::this_thread::get_id();
      }
      f.add(f.did, "key " + k);
      return true;
    };
  });
  f.clock->on_advance([&](double mono) {
    {
      std::lock_guard<std::mutex> g(seen);
      if (cruise_thread != std::this_thread::get_id()) return;
    }
    if (in_pause.exchange(true)) return;
    held_at = mono;
    EXPECT_TRUE(testkit::wait_until([&] { return go.load(); }));
  });
  f.t->set_selected_window_title("MuMu");
  f.t->_activate_target(with_cruise(f.image_target("巡航", "f8"),
                                    {{"enabled", true}, {"interval", 500.0}, {"mode", "键盘按键"}, {"keys", "n"}}));
  ASSERT_TRUE(testkit::wait_until([&] { return in_pause.load(); }));
  const double pause_began = held_at - testkit::FakeClock::WAIT_STEP_S;
  f.t->_stop_active();
  go = true;
  f.t->join_finished();
  EXPECT_GE(f.clock->monotonic(), pause_began + 500.0) << "the stop cut the pause short";
  EXPECT_EQ(f.get(f.did), std::vector<std::string>{"key n"});
  EXPECT_FALSE(f.t->cruise_active());
}

// Keys that hold no name: the watch alone goes on. A cruise whose input
// fails ends alone: its error goes to the error log, not the run log, its
// flag stays until the watch ends, and the watch goes on.
TEST(CruiseClicking, EmptyKeysOnlyWatchAndACruiseThatDiesEndsAlone) {
  // No key to send: the cruise only says so and leaves its flag on, so the
  // fire still says the cruise stopped. Blanks are keys as written.
  struct Case {
    const char* keys;
    const char* start;
  };
  for (const Case& c : {Case{" , ", "巡航连点开启 [键盘:  , ]"}, Case{"  ", "巡航连点开启 [键盘:   ]"},
                        Case{"", "巡航连点开启 [键盘: (空)]"}}) {
    SCOPED_TRACE(std::string("keys \"") + c.keys + "\"");
    ToolFixture f;
    std::atomic<bool> show{false};
    f.capture->frame_at = [&](int) { return fdtest::scene(show.load()); };
    f.t->set_selected_window_title("MuMu");
    f.t->_activate_target(
        with_cruise(f.image_target("甲", "f8"), {{"enabled", true}, {"mode", "键盘按键"}, {"keys", c.keys}}));
    ASSERT_TRUE(f.eventually([&] { return f.logged("巡航连点: 未填按键，仅监控不连点"); }));
    EXPECT_TRUE(f.logged(c.start));
    EXPECT_TRUE(f.t->cruise_active());
    EXPECT_TRUE(f.t->is_monitoring());
    EXPECT_TRUE(f.get(f.did).empty());
    show = true;
    ASSERT_TRUE(f.eventually([&] { return !f.t->active_target(); }));
    f.t->join_finished();
    EXPECT_TRUE(f.logged("检测到目标，巡航连点已自动停止"));
    EXPECT_FALSE(f.t->cruise_active());
  }

  ToolFixture g;
  frontdesk::install_error_log(std::make_unique<frontdesk::ErrorLog>(g.dir / "error.log"));
  struct Restore {
    ~Restore() { frontdesk::install_error_log(nullptr); }
  } restore;
  g.t.reset();
  std::atomic<int> presses{0};
  frontdesk::tools::HotkeyHost h;
  h.log = [&](const std::string& l) { g.add(g.lines, l); };
  h.game_rect = [&](const std::string&) { return std::optional<common::Rect>(g.game); };
  h.press_key = [&](const std::string&) -> bool {
    ++presses;
    throw std::runtime_error("按键失败");
  };
  g.t = std::make_unique<frontdesk::tools::HotkeyTargets>(g.dir / "auto_targets.json", g.keyboard, std::move(h));
  g.t->set_selected_window_title("MuMu");
  g.t->_activate_target(
      with_cruise(g.image_target("乙", "f8"), {{"enabled", true}, {"mode", "键盘按键"}, {"keys", "n"}}));
  ASSERT_TRUE(
      g.eventually([&] { return testkit::read_file(g.dir / "error.log").find("按键失败") != std::string::npos; }));
  // The error is written as the cruise ends: no key after it.
  EXPECT_EQ(presses.load(), 1);
  EXPECT_NE(testkit::read_file(g.dir / "error.log").find("巡航连点"), std::string::npos);
  EXPECT_FALSE(g.logged("按键失败"));
  EXPECT_TRUE(g.t->cruise_active());
  EXPECT_TRUE(g.t->is_monitoring());
  g.t->_stop_active();
  g.t->join_finished();
  EXPECT_FALSE(g.t->cruise_active());
  EXPECT_EQ(presses.load(), 1);
}

}  // namespace

namespace {

TEST(ImageMonitor, FrameRateIsSaidEverySecondOnlyInVerboseMode) {
  for (bool verbose : {true, false}) {
    fdtest::ToolFixture f;
    f.verbose = verbose;
    auto* clock = &*f.clock;
    f.capture->frame_at = [clock](int n) {
      clock->advance(0.25);
      return fdtest::scene(n >= 10, {200, 120});
    };
    f.t->targets = {f.image_target("领取", "f8", "key q")};
    f.t->set_selected_window_title("MuMu");
    f.t->_bind_all_hotkeys();
    f.keyboard.press("f8");
    ASSERT_TRUE(f.eventually([&] { return !f.t->active_target(); }));
    f.t->join_finished();
    int rate_lines = 0;
    for (const auto& l : f.get(f.lines)) {
      if (l.rfind("[速率] ", 0) != 0) continue;
      ++rate_lines;
      EXPECT_EQ(l, "[速率] 4 帧/秒 (每帧 250ms)");
    }
    EXPECT_EQ(rate_lines, verbose ? 2 : 0);
  }
}

}  // namespace

namespace {

TEST(ImageMonitor, WholePictureTargetWatchesTheGameAreaAndFiresOnlyInFront) {
  ToolFixture f;
  f.capture->frame_at = [](int) { return fdtest::scene(true, {200, 120}); };
  TargetRecord r = f.image_target("抢首占", "f8", "click");
  r["_macro_kind"] = "quick_claim";
  r["reference_size"] = {400, 300};
  f.t->set_selected_window_title("MuMu");
  f.desk->set_foreground(f.other);
  f.t->_activate_target(r);
  // The button shows while another program is in front: nothing fires.
  ASSERT_TRUE(f.eventually([&] { return f.capture->grabs.load() >= 5; }));
  EXPECT_TRUE(f.t->active_target());
  EXPECT_TRUE(f.get(f.did).empty());
  f.desk->set_foreground(f.emu);
  ASSERT_TRUE(f.eventually([&] { return !f.t->active_target(); }));
  f.t->join_finished();
  EXPECT_TRUE(f.logged("开始监控: \"抢首占\" [自适应模板 · 整屏匹配]"));
  EXPECT_TRUE(f.logged("检测到 \"抢首占\" [自适应模板 "));
  // On the game rectangle (1000, 200), one frame pixel per screen pixel.
  EXPECT_EQ(f.get(f.did), std::vector<std::string>{"click 1230 338"});
  EXPECT_FALSE(f.logged("[DPI]"));
}

// The game rectangle's passes: a rectangle without area gives no frame and
// the next pass follows at once; no rectangle at all waits 0.05 s for the
// window's return. Neither counts as a frame.
TEST(ImageMonitor, AGameAreaWithoutSizeIsLookedAtAgainAtOnceAMissingOneAfterAPause) {
  struct Case {
    const char* what;
    std::optional<common::Rect> first;
    double pause;
  };
  for (const Case& c :
       {Case{"no width", common::Rect{1000, 200, 0, 300}, 0.0}, Case{"no height", common::Rect{1000, 200, 400, 0}, 0.0},
        Case{"no window", std::nullopt, 0.05}}) {
    SCOPED_TRACE(c.what);
    std::mutex tm;
    std::vector<double> asked;
    ToolFixture f;
    f.make_with([&](frontdesk::tools::HotkeyHost& h) {
      h.game_rect = [&](const std::string&) -> std::optional<common::Rect> {
        std::lock_guard<std::mutex> lock(tm);
        asked.push_back(common::monotonic());
        if (asked.size() <= 3) return c.first;
        return f.game;
      };
    });
    f.capture->frame_at = [](int n) { return fdtest::scene(n >= 1, {200, 120}); };
    TargetRecord r = f.image_target("抢首占", "f8", "click");
    r["_macro_kind"] = "quick_claim";
    r["reference_size"] = {400, 300};
    f.t->set_selected_window_title("MuMu");
    f.t->_activate_target(r);
    ASSERT_TRUE(f.eventually([&] { return !f.t->active_target(); }));
    f.t->join_finished();
    std::lock_guard<std::mutex> lock(tm);
    ASSERT_GE(asked.size(), 4u);
    for (int i = 1; i < 4; ++i) EXPECT_NEAR(asked[i] - asked[i - 1], c.pause, 1e-9) << i;
    EXPECT_EQ(f.capture->grabs.load(), 2);
    EXPECT_EQ(f.get(f.did), std::vector<std::string>{"click 1230 338"});
  }
}

}  // namespace

namespace {

// The window row: a failed listing is said and recorded and changes
// nothing; an empty one is a box from the button and a line at start; a
// found list picks a window and says how many were found, in that order;
// a label not in the list picks the first window.
TEST(WindowChoice, RefreshAndPickTellWhatTheyFoundAndChooseByLabel) {
  ToolFixture f;
  std::vector<frontdesk::CandidateWindow> wins;
  bool fail = false;
  f.make_with([&](frontdesk::tools::HotkeyHost& h) {
    h.list_windows = [&] {
      if (fail) throw std::runtime_error("枚举失败");
      return wins;
    };
  });
  frontdesk::install_error_log(std::make_unique<frontdesk::ErrorLog>(f.dir / "error.log"));
  struct Restore {
    ~Restore() { frontdesk::install_error_log(nullptr); }
  } restore;

  f.t->_refresh_wins(false);
  EXPECT_EQ(f.get(f.lines), std::vector<std::string>{"未检测到可用窗口，请先打开模拟器"});
  EXPECT_TRUE(f.get(f.infos).empty());
  f.t->_refresh_wins();
  EXPECT_EQ(f.get(f.infos), std::vector<std::string>{"未检测到可用窗口，请先打开模拟器"});
  EXPECT_TRUE(f.get(f.warnings).empty()) << "an information box, not a warning";
  EXPECT_EQ(f.get(f.lines).size(), 1u) << "the box writes no line";
  EXPECT_EQ(f.t->selected_window_title(), "");

  wins = {{"MuMu-1", 540, 960, 11}, {"MuMu-2", 720, 1280, 12}, {"MuMu-2", 720, 1280, 13}};
  f.lines.clear();
  f.t->_refresh_wins();
  EXPECT_EQ(f.get(f.lines), (std::vector<std::string>{"已选择窗口: MuMu-1", "检测到 3 个可用窗口"}));
  EXPECT_EQ(f.t->window_labels(),
            (std::vector<std::string>{"MuMu-1  (540x960)", "MuMu-2  (720x1280)", "MuMu-2  (720x1280)"}));
  f.t->_on_win_sel("MuMu-2  (720x1280)");
  EXPECT_EQ(f.t->selected_window_title(), "MuMu-2");
  f.t->_on_win_sel("-- 请先刷新窗口列表 --");
  EXPECT_EQ(f.t->selected_window_title(), "MuMu-1") << "a label not in the list picks the first window";

  // Nothing found, or the listing failing, keeps the list and the choice.
  f.t->_on_win_sel("MuMu-2  (720x1280)");
  wins.clear();
  f.t->_refresh_wins(false);
  fail = true;
  f.lines.clear();
  f.t->_refresh_wins();
  EXPECT_EQ(f.get(f.lines), std::vector<std::string>{"[窗口] 刷新窗口列表失败: 枚举失败"});
  EXPECT_EQ(f.t->window_labels().size(), 3u);
  EXPECT_EQ(f.t->selected_window_title(), "MuMu-2");
  EXPECT_NE(testkit::read_file(f.dir / "error.log").find("枚举失败"), std::string::npos) << "and the error log has it";
}

}  // namespace

namespace {

TEST(ScorePercent, WholePercentHalfWayToTheEvenOne) {
  const std::pair<double, const char*> cases[] = {
      {0.934, "93%"}, {1.0, "100%"}, {0.875, "88%"}, {0.125, "12%"}, {0.0, "0%"}};
  for (const auto& [score, text] : cases) EXPECT_EQ(frontdesk::tools::score_percent(score), text) << score;
}

}  // namespace
