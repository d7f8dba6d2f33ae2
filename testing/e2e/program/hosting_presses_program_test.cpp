// What the automation window does with the presses that come while hosting
// changes hands: a close or 停止托管 while a start's windows are checked, a
// close while the engines start, 开始托管 while the last session ends, and
// the window's close after a stop and a start, over and over. Through the
// program's own start, on the simulated desktop and devices.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCloseEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "close_request.h"
#include "common/on_exit.h"
#include "familiar_reforge/ocr.h"
#include "hosting/page_coordinator.h"
#include "program_rig.h"
#include "testing/wait.h"

namespace programtest {
namespace {

class HostingPresses : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!familiar_reforge::get_ocr()) GTEST_FAIL() << "no OCR engine: " << familiar_reforge::ocr_error().value_or("");
  }
};

// The first check of the window waits at the gate; later ones pass.
void gate_the_check(ProgramRig& rig, const std::shared_ptr<testkit::Gate>& gate) {
  rig.change_services([gate](frontdesk::hosting::HostingServices& s) {
    auto keptlive = s.keptlive_warning;
    s.keptlive_warning = [gate, keptlive](long long hwnd) {
      gate->hold();
      return keptlive ? keptlive(hwnd) : std::nullopt;
    };
  });
}

bool checking(HostingWindow* h) { return h->coordinator().pool.preflight_busy(); }

// The check is answered and what it would start has had its time: the
// first engine is kicked 500 ms after the answer.
void let_the_check_answer(ProgramRig& r, testkit::Gate& gate, HostingWindow* h) {
  gate.open();
  ASSERT_TRUE(r.pump_until([&] { return !checking(h); }, 600'000)) << r.trail();
  r.pump(3'000);
}

// Every account's session is running.
bool sessions_run(ProgramRig& r) {
  const auto engines = r.engines();
  if (engines.empty()) return false;
  for (const auto& e : engines)
    if (!e->host_session() || e->host_state_seen() != "running") return false;
  return true;
}

// Closing the window while a start's windows are checked: the window hides,
// and the check's answer starts nothing in it; a start after it starts.
TEST_F(HostingPresses, AWindowClosedWhileItsStartIsCheckedStartsNothing) {
  ProgramRig rig(1);
  auto gate = std::make_shared<testkit::Gate>();
  gate_the_check(rig, gate);
  rig.run([&](ProgramRig& r) {
    common::OnExit let_go{[gate] { gate->open(); }};  // a failed test holds no worker
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(r.choose_windows({0}));
    const std::size_t before = r.hosting_lines().size();
    ProgramRig::click(h->btn_master());
    ASSERT_TRUE(checking(h));
    ASSERT_TRUE(r.pump_until([&] { return gate->reached(); }, 60'000)) << r.trail();
    h->close();
    EXPECT_FALSE(h->isVisible());
    let_the_check_answer(r, *gate, h);
    EXPECT_TRUE(r.engines().empty());
    EXPECT_EQ(count_from(r.hosting_lines(), before, "后台模式："), 0u) << r.trail();
    EXPECT_EQ(count_from(r.hosting_lines(), before, "托管开启"), 0u) << r.trail();
    EXPECT_FALSE(h->isVisible());

    // Closed and opened again while no start is checked: the next start starts.
    ASSERT_EQ(r.open_hosting(), h);
    h->close();
    ASSERT_EQ(r.open_hosting(), h);
    r.pump(500);
    EXPECT_EQ(h->btn_master()->text(), "开始托管");
    ASSERT_TRUE(h->btn_master()->isEnabled());
    ProgramRig::click(h->btn_master());
    ASSERT_TRUE(r.pump_until([&] { return sessions_run(r); }, 600'000)) << r.trail();
    EXPECT_EQ(count_from(r.hosting_lines(), before, "托管开启"), 1u) << r.trail();
    ProgramRig::click(h->btn_stop());
    r.pump_until([&] { return r.engines().empty(); }, 600'000);
  });
}

// 停止托管 while a start's windows are checked: the page says hosting stopped,
// and the check's answer keeps it so.
TEST_F(HostingPresses, StopHostingWhileTheStartIsCheckedStartsNothing) {
  ProgramRig rig(2);
  auto gate = std::make_shared<testkit::Gate>();
  gate_the_check(rig, gate);
  rig.run([&](ProgramRig& r) {
    common::OnExit let_go{[gate] { gate->open(); }};  // a failed test holds no worker
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(r.choose_windows({0, 1}));
    const std::size_t before = r.hosting_lines().size();
    ProgramRig::click(h->btn_master());
    ASSERT_TRUE(r.pump_until([&] { return gate->reached() && h->btn_stop()->isEnabled(); }, 60'000)) << r.trail();
    EXPECT_EQ(h->btn_master()->text(), "检查中…");
    ProgramRig::click(h->btn_stop());
    let_the_check_answer(r, *gate, h);
    EXPECT_TRUE(r.engines().empty());
    EXPECT_EQ(count_from(r.hosting_lines(), before, "后台模式："), 0u) << r.trail();
    EXPECT_EQ(count_from(r.hosting_lines(), before, "托管开启"), 0u) << r.trail();
    EXPECT_EQ(h->btn_master()->text(), "开始托管");
    EXPECT_TRUE(h->btn_master()->isEnabled());
    EXPECT_FALSE(h->btn_stop()->isEnabled());
    std::string said;
    for (const auto& [title, lines] : r.table_rows())
      for (const auto& l : lines) said += l + "|";
    EXPECT_NE(said.find("托管已停止，已保留子功能选择"), std::string::npos) << said;
  });
}

// Closing the window while an engine starts and reads which app is in front
// of its window (two game apps take turns there): the close is answered
// once that start has begun its first task, and it stops that task.
TEST_F(HostingPresses, AWindowClosedWhileItsEngineStartsStopsWhatBegan) {
  nlohmann::ordered_json settings;
  settings["hosting_apps"]["MuMu模拟器12-1"]["apps"] = {
      {{"package", "com.gof.china"}, {"label", "无尽冬日"}, {"selected", true}},
      {{"package", "com.gof.china.bilibili"}, {"label", "无尽冬日(B服)"}, {"selected", true}}};
  ProgramRig rig(1, settings);
  testkit::SimulatedDevice& device = *rig.world().windows()[0].device;
  device.install("com.gof.china");
  device.install("com.gof.china.bilibili");
  device.set_focus("com.gof.china");
  // The close request comes while the engine's start reads the app in front.
  auto target = std::make_shared<QPointer<HostingWindow>>();
  rig.change_services([target](frontdesk::hosting::HostingServices& s) {
    auto front = s.foreground_package;
    s.foreground_package = [target, front](long long hwnd) {
      if (*target) QCoreApplication::postEvent(target->data(), new QCloseEvent);
      *target = nullptr;
      return front ? front(hwnd) : std::nullopt;
    };
  });
  rig.run([&](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(r.choose_windows({0}));
    r.pump(400);
    ASSERT_EQ(r.table_rows().size(), 2u) << r.trail();
    const std::size_t before = r.hosting_lines().size();
    *target = h;
    ProgramRig::click(h->btn_master());
    ASSERT_TRUE(r.pump_until([&] { return !h->isVisible(); }, 600'000)) << r.trail();
    EXPECT_EQ(*target, nullptr) << "the engine did not read the app in front";
    const auto lines = r.hosting_lines();
    const auto first = [&](const std::string& part) {
      for (std::size_t i = before; i < lines.size(); ++i)
        if (lines[i].find(part) != std::string::npos) return i;
      return lines.size();
    };
    const std::size_t began = first("托管开启，共2个账号");
    const std::size_t task = first("多号 · 核对当前角色");
    const std::size_t stopped = first("已关闭托管总开关，请求停止当前操作");
    EXPECT_LT(began, task) << r.trail();
    EXPECT_LT(task, stopped) << r.trail();
    EXPECT_LT(stopped, lines.size()) << r.trail();
    EXPECT_TRUE(r.engines().empty());
    ASSERT_TRUE(r.pump_until([&] { return r.controller().services.closing->size() == 0; }, 6'000'000, 300))
        << r.trail();
  });
}

// 开始托管 while the last session ends after 停止托管: the switch says
// hosting is still on and takes no press; once the session has ended it
// starts again. After a close and a reopening instead, the switch is
// offered and the start says to wait.
TEST_F(HostingPresses, AStartWhileTheLastSessionEndsWaitsForIt) {
  ProgramRig rig(1);
  testkit::SimulatedDevice& device = *rig.world().windows()[0].device;
  // The game keeps the scan's first command after its home screen until
  // the test lets it go: the session cannot end before.
  device.hold_after_entering("home");
  rig.run([&](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(r.choose_windows({0}));
    ProgramRig::click(h->btn_master());
    ASSERT_TRUE(r.pump_until([&] { return device.held(); }, 600'000)) << r.trail();
    ProgramRig::click(h->btn_stop());
    const std::size_t stopped = r.hosting_lines().size();
    r.pump(500);
    EXPECT_EQ(h->btn_master()->text(), "托管中");
    EXPECT_FALSE(h->btn_master()->isEnabled());
    ProgramRig::click(h->btn_master());
    r.pump(1'000);
    EXPECT_EQ(r.hosting_lines().size(), stopped) << r.trail();
    EXPECT_FALSE(checking(h));
    ASSERT_EQ(r.engines().size(), 1u);
    EXPECT_FALSE(r.engines().front()->host_enabled_seen());

    device.release();
    ASSERT_TRUE(r.pump_until([&] { return r.engines().empty(); }, 600'000)) << r.trail();
    r.pump(500);
    EXPECT_EQ(h->btn_master()->text(), "开始托管");
    ASSERT_TRUE(h->btn_master()->isEnabled());
    device.hold_after_entering("home");
    ProgramRig::click(h->btn_master());
    ASSERT_TRUE(r.pump_until([&] { return device.held(); }, 600'000)) << r.trail();
    EXPECT_EQ(count_from(r.hosting_lines(), stopped, "托管开启"), 1u) << r.trail();

    h->close();
    ASSERT_EQ(r.open_hosting(), h);
    r.pump(500);
    ASSERT_EQ(r.controller().services.closing->size(), 1u);
    ASSERT_TRUE(h->btn_master()->isEnabled());
    std::string boxed;
    QTimer::singleShot(0, [&boxed] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
          boxed = b->text().toStdString();
          b->accept();
        }
    });
    const std::size_t reopened = r.hosting_lines().size();
    ProgramRig::click(h->btn_master());
    EXPECT_EQ(boxed, "请先等待上次托管完全停止，再启动托管");
    EXPECT_FALSE(checking(h));
    r.pump(1'000);
    EXPECT_TRUE(r.engines().empty());
    EXPECT_EQ(r.hosting_lines().size(), reopened) << r.trail();
    device.release();
    ASSERT_TRUE(r.pump_until([&] { return r.controller().services.closing->size() == 0; }, 6'000'000, 300))
        << r.trail();
  });
}

// Each device keeps its next command once its game shows the profile (the
// scan's first step) until the test lets it go: the scan cannot end before.
void hold_scans(const std::vector<testkit::SimulatedDevice*>& devices) {
  for (auto* d : devices) d->hold_after_entering("profile");
}
bool scans_held(const std::vector<testkit::SimulatedDevice*>& devices) {
  for (auto* d : devices)
    if (!d->held()) return false;
  return true;
}
void let_scans_go(const std::vector<testkit::SimulatedDevice*>& devices) {
  for (auto* d : devices) d->release();
}

// The player's round, many times over: open the window, 开始托管, 15 s,
// 停止托管 in the middle of the scans, 开始托管 2 s later, 20 s, and the
// window's close. The start is taken when the stopped scans have ended and
// refused by its switch (托管中) while they still end; either way each close
// hides the window at once and stops what runs, and the scans it cut leave
// the closing set as they end.
TEST_F(HostingPresses, EveryCloseOfTheStopAndStartRoundHidesTheWindowAndStopsHosting) {
  ProgramRig rig(2);
  std::vector<testkit::SimulatedDevice*> devices;
  for (auto& w : rig.world().windows()) devices.push_back(w.device.get());
  rig.run([&](ProgramRig& r) {
    common::OnExit let_go{[&devices] { let_scans_go(devices); }};  // a failed test holds no session
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(r.choose_windows({0, 1}));
    const auto closing = [&r] { return r.controller().services.closing->size(); };
    for (int round = 0; round < 8; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      // Even rounds: the stopped scans end before the second start.
      const bool ended_first = round % 2 == 0;
      if (round) {
        ASSERT_EQ(r.open_hosting(), h);
      }
      ASSERT_TRUE(h->isVisible());
      r.pump(500);
      ASSERT_EQ(h->btn_master()->text().toStdString(), "开始托管");
      hold_scans(devices);
      ProgramRig::click(h->btn_master());
      ASSERT_TRUE(r.pump_until([&] { return sessions_run(r) && scans_held(devices); }, 600'000)) << r.trail();
      r.pump(15'000);

      ProgramRig::click(h->btn_stop());
      if (ended_first) {
        let_scans_go(devices);
        ASSERT_TRUE(r.pump_until([&] { return r.engines().empty(); }, 600'000)) << r.trail();
      }
      r.pump(2'000);
      const std::size_t pressed = r.hosting_lines().size();
      if (ended_first) {
        ASSERT_TRUE(h->btn_master()->isEnabled());
        hold_scans(devices);
        ProgramRig::click(h->btn_master());
        ASSERT_TRUE(r.pump_until([&] { return sessions_run(r) && scans_held(devices); }, 600'000)) << r.trail();
        EXPECT_EQ(count_from(r.hosting_lines(), pressed, "托管开启"), 2u) << r.trail();
      } else {
        EXPECT_EQ(h->btn_master()->text().toStdString(), "托管中");
        EXPECT_FALSE(h->btn_master()->isEnabled());
        ProgramRig::click(h->btn_master());
        EXPECT_FALSE(checking(h));
        EXPECT_EQ(r.hosting_lines().size(), pressed) << r.trail();
      }
      r.pump(20'000);
      ASSERT_EQ(r.engines().size(), 2u) << r.trail();

      const std::size_t closed = r.hosting_lines().size();
      request_close(h);
      EXPECT_FALSE(h->isVisible());
      EXPECT_TRUE(r.engines().empty());
      EXPECT_EQ(closing(), 2u);
      EXPECT_GE(count_from(r.hosting_lines(), closed, "已关闭托管总开关，请求停止当前操作"), 2u) << r.trail();
      let_scans_go(devices);
      ASSERT_TRUE(r.pump_until([&] { return closing() == 0; }, 6'000'000, 300)) << r.trail();
      r.pump(3'000);
      EXPECT_EQ(count_from(r.hosting_lines(), closed, "托管开启"), 0u) << r.trail();
      EXPECT_FALSE(h->isVisible());
    }
  });
}

}  // namespace
}  // namespace programtest
