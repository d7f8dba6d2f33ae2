#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include "session_rig.h"
#include "testing/scoped_env.h"
#include "testing/synthetic.h"
#include "testing/temp_dir.h"

namespace autopilot::test {
namespace {

class InstanceChannel : public testkit::ScriptedChannel, public common::InstanceHolder {
 public:
  using ScriptedChannel::ScriptedChannel;
  std::optional<std::string> kind;
  std::optional<std::string> instance_kind() const override { return kind; }
};

common::Frame picture(int seed) {
  common::Frame f = testkit::blank(96, 160, testkit::Color(40 + seed * 50, 80, 120));
  testkit::fill(f, {0.0, 0.0, 0.5, 0.5}, testkit::Color(200, 200 - seed * 60, 30));
  return f;
}

// A channel whose grabs follow a list of frames; the frame before input is A.
struct SettleRig {
  testkit::ScopedFakeClock clock;
  std::shared_ptr<InstanceChannel> ch = std::make_shared<InstanceChannel>();
  std::vector<std::optional<common::Frame>> grabs;
  std::size_t next = 0;
  std::unique_ptr<SessionCore> s;
  SettleRig() {
    ch->set_frame_source([this]() -> std::optional<common::Frame> {
      if (next >= grabs.size()) return grabs.empty() ? std::nullopt : grabs.back();
      return grabs[next++];
    });
    SessionArgs a;
    a.channel = ch;
    s = std::make_unique<SessionCore>(std::move(a));
  }
  void input(const common::Frame& before) {
    grabs.insert(grabs.begin() + next, before);
    ch->key("x");  // stores `before` as the pre-input frame
  }
};

TEST(Settle, NoPreInputFrameIsAPlainSleep) {
  SettleRig rig;
  const double t0 = common::monotonic();
  EXPECT_TRUE(rig.s->settle(1.0));
  const double took = common::monotonic() - t0;
  EXPECT_GE(took, 0.8 - 1e-9);
  EXPECT_LE(took, 1.25);
  EXPECT_EQ(rig.ch->grabs(), 0);
}

TEST(Settle, EndsEarlyOnceTheChangedPictureStandsStill) {
  SettleRig rig;
  const auto a = picture(0), b = picture(1);
  rig.input(a);
  rig.grabs.insert(rig.grabs.end(), {a, a, b, b, b, b});
  const int before = rig.ch->grabs();
  const double t0 = common::monotonic();
  auto _ = rig.s->_urgent();
  EXPECT_TRUE(rig.s->settle(2.0));
  EXPECT_EQ(rig.ch->grabs() - before, 6);
  EXPECT_LT(common::monotonic() - t0, 1.0);
}

TEST(Settle, FlickerBlankAndUnchangedFramesAreWaitedOut) {
  // 0: flicker between two pictures; 1: blank frames; 2: blank after a failed
  // grab; 3: the picture from before the input, standing still.
  for (int mode = 0; mode < 4; ++mode) {
    SettleRig rig;
    const auto a = picture(0), b = picture(1), c = picture(2);
    const common::Frame black = testkit::blank(96, 160);
    rig.input(a);
    for (int i = 0; i < 40; ++i) rig.grabs.push_back(mode == 0 ? (i % 2 ? b : c) : mode == 3 ? a : black);
    if (mode == 2) rig.grabs.insert(rig.grabs.begin() + rig.next, std::nullopt);
    auto _ = rig.s->_urgent();
    const double t0 = common::monotonic();
    EXPECT_TRUE(rig.s->settle(2.0));
    EXPECT_GE(common::monotonic() - t0, 2.0 - 1e-9) << mode;
  }
}

TEST(Settle, MacChannelsPollSlowerAndNeedTwoStillFrames) {
  SettleRig rig;
  rig.ch->kind = "adb_mac";
  const auto a = picture(0), b = picture(1);
  rig.input(a);
  rig.grabs.insert(rig.grabs.end(), {b, b, b, b});
  const int before = rig.ch->grabs();
  auto _ = rig.s->_urgent();
  const double t0 = common::monotonic();
  EXPECT_TRUE(rig.s->settle(3.0));
  EXPECT_EQ(rig.ch->grabs() - before, 3);
  EXPECT_NEAR(common::monotonic() - t0, 0.2 + 2 * 0.28, 0.16);
}

TEST(FrameRead, KeepsFrameAndLinesAndMarksHome) {
  SessionRig rig;
  rig.script.screen("home", home_rows());
  rig.script.screen("gone", {});
  testkit::Screen none;
  none.name = "nothing";
  none.no_frame = true;
  rig.script.screen(none);
  rig.script.start("home");
  const double t0 = common::monotonic();
  auto lines = rig.s->ocr();
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, home_rows());
  EXPECT_EQ(rig.s->options._home_at, t0);
  EXPECT_EQ(rig.s->_empty_frames, 0);
  rig.script.start("nothing");
  EXPECT_FALSE(rig.s->ocr());
  EXPECT_EQ(rig.s->_last_ocr_lines, home_rows());
}

TEST(FrameRead, ThirdEmptyReadSavesOnePicturePerSession) {
  testkit::TempDir dir;
  testkit::ScopedEnv env("LOCALAPPDATA", dir.path().string());
  SessionRig rig;
  rig.script.screen("blank", {});
  rig.script.start("blank");
  for (int i = 0; i < 2; ++i) EXPECT_EQ(rig.s->ocr(), common::OcrLines{});
  EXPECT_FALSE(rig.s->_empty_saved);
  EXPECT_EQ(rig.s->ocr(), common::OcrLines{});
  EXPECT_TRUE(rig.s->_empty_saved);
  EXPECT_EQ(rig.s->ocr(), common::OcrLines{});
  EXPECT_EQ(rig.s->_empty_frames, 4);
  EXPECT_TRUE(rig.s->_empty_saved);
  int saved = 0;
  for (const auto& l : rig.logs)
    if (l.rfind("连续空识别，现场截图已保存：", 0) == 0) {
      ++saved;
      EXPECT_NE(l.find("hosting_empty_1001"), std::string::npos);
    }
  EXPECT_EQ(saved, 1);
  rig.script.screen("home", home_rows());
  rig.script.start("home");
  rig.s->ocr();
  rig.script.start("blank");
  for (int i = 0; i < 3; ++i) rig.s->ocr();
  EXPECT_EQ(std::count_if(rig.logs.begin(), rig.logs.end(),
                          [](const std::string& l) { return l.rfind("连续空识别", 0) == 0; }),
            1);
}

// A picture that cannot be saved is said once per streak of empty reads and
// tried again only in a later streak.
TEST(FrameRead, AnEmptyReadPictureThatCannotBeSavedIsTriedAgainInTheNextStreak) {
  testkit::TempDir dir;
  testkit::ScopedEnv env("LOCALAPPDATA", dir.path().string());
  dir.write("VexoAssistant/logs", "a file where the folder goes");
  SessionRig rig;
  rig.script.screen("blank", {});
  rig.script.screen("home", home_rows());
  const auto failures = [&] { return std::count(rig.logs.begin(), rig.logs.end(), std::string("空识别截图保存失败")); };
  rig.script.start("blank");
  for (int i = 0; i < 5; ++i) rig.s->ocr();
  EXPECT_EQ(failures(), 1);
  EXPECT_FALSE(rig.s->_empty_saved);
  rig.script.start("home");
  rig.s->ocr();
  rig.script.start("blank");
  for (int i = 0; i < 3; ++i) rig.s->ocr();
  EXPECT_EQ(failures(), 2);
  EXPECT_FALSE(rig.s->_empty_saved);
}

// The home confirmation carries the time from before the first capture, also
// when the home screen was read only on the retry after the pause.
TEST(FrameRead, HomeReadOnTheRetryIsDatedBeforeTheFirstCapture) {
  SessionRig rig;
  testkit::Screen s;
  s.name = "slow_home";
  s.reads = {{}, home_rows()};
  rig.script.screen(s);
  rig.script.start("slow_home");
  const double t0 = common::monotonic();
  ASSERT_EQ(rig.s->ocr(), home_rows());
  EXPECT_GT(common::monotonic(), t0);
  EXPECT_EQ(rig.s->options._home_at, t0);
}

TEST(FrameRead, EmptyReadIsRetriedOnceAndDeepOnlyWhileRecovering) {
  SessionRig rig;
  testkit::Screen s;
  s.name = "odd";
  s.reads = {{}, {{"某页", 0.5, 0.5}}};
  s.band_lines = {{"是否退出游戏", 0.5, 0.45}, {"取消", 0.34, 0.62}, {"确定", 0.66, 0.62}};
  rig.script.screen(s);
  rig.script.start("odd");
  auto first = rig.s->ocr();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), 1u);
  EXPECT_FALSE(rig.s->_visual_cancel);
  {
    auto scope = rig.s->_recovery();
    auto nested = rig.s->_recovery();
    auto deep = rig.s->ocr();
    ASSERT_TRUE(deep);
    EXPECT_EQ(classify(*deep), "exit_confirm");
  }
  EXPECT_FALSE(rig.s->_recovering);
  EXPECT_EQ(classify(*rig.s->ocr()), "unknown");
}

}  // namespace
}  // namespace autopilot::test
