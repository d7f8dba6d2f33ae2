#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <opencv2/imgcodecs.hpp>

#include "common/file_text.h"
#include "rime_rush/rime_rush.h"
#include "sortie_rush/pages.h"
#include "testing/button_art.h"
#include "tool_fixture.h"
#include "tools/accel_matchers.h"
#include "tools/image_matcher.h"
#include "tools/image_watch.h"

namespace {

using frontdesk::tools::ImageMatcher;
using frontdesk::tools::ScaleRange;
using frontdesk::tools::ScanFrame;
using frontdesk::tools::TargetRecord;
using frontdesk::tools::TriggerState;
using frontdesk::tools::WatchHit;

TargetRecord kind_target(const std::string& kind) {
  TargetRecord t{{"name", "目标"}, {"type", "image"}, {"enabled", true}};
  if (!kind.empty()) t["_macro_kind"] = kind;
  return t;
}

TEST(ImageMatcherChoice, EachKindGetsItsMatcher) {
  testkit::TempDir dir;
  auto button = (dir / "button.png").string();
  cv::imwrite(button, fdtest::button_picture());
  testkit::write_button_template(dir / "assets/frost_occupation.png", 150, 56, testkit::BUTTON_ORANGE);
  testkit::write_button_template(dir / "assets/fortress_march.png", 130, 46, testkit::BUTTON_ORANGE);
  frontdesk::tools::AccelMatchers shared([&](const std::string& n) { return dir / n; });
  const std::string frost_path = (dir / "assets/frost_occupation.png").string();
  const std::string fortress_path = (dir / "assets/fortress_march.png").string();
  const ScaleRange scales{0.8, 1.2};

  // The built-in buttons share the acceleration loops' very matcher.
  auto frost = frontdesk::tools::make_image_matcher(kind_target("frost"), frost_path, &shared, scales);
  EXPECT_EQ(frost->family(), ImageMatcher::Family::fast_button);
  EXPECT_EQ(frost->fast(), shared._get_frost_matcher(""));
  EXPECT_EQ(frost->label(), "内置极速识别");
  auto fortress = frontdesk::tools::make_image_matcher(kind_target("fortress"), fortress_path, &shared, scales);
  EXPECT_EQ(fortress->fast(), shared._get_fortress_matcher(""));
  EXPECT_NE(dynamic_cast<sortie_rush::FortressMarchMatcher*>(fortress->fast().get()), nullptr);
  // Without a shared one a new matcher is built from the path; unreadable: not ok.
  auto lone = frontdesk::tools::make_image_matcher(kind_target("frost"), (dir / "none.png").string(), nullptr, scales);
  EXPECT_NE(dynamic_cast<rime_rush::OccupationMatcher*>(lone->fast().get()), nullptr);
  EXPECT_FALSE(lone->ok());
  auto built = frontdesk::tools::make_image_matcher(kind_target("frost"), frost_path, nullptr, scales);
  EXPECT_TRUE(built->ok());
  EXPECT_NE(built->fast(), shared._get_frost_matcher(""));

  // Quick claim with a reference size searches the whole picture.
  TargetRecord claim = kind_target("quick_claim");
  claim["reference_size"] = {540, 960};
  auto viewport = frontdesk::tools::make_image_matcher(claim, button, &shared, scales);
  EXPECT_EQ(viewport->family(), ImageMatcher::Family::viewport);
  EXPECT_EQ(viewport->label(), "自适应模板 · 整屏匹配");
  EXPECT_TRUE(viewport->adaptive());
  auto* vm = dynamic_cast<matcher::ViewportTemplateMatcher*>(viewport->templ().get());
  ASSERT_NE(vm, nullptr);
  EXPECT_EQ(vm->reference_size(), cv::Size(540, 960));

  // Every other kind, and quick claim without a size: the plain search over the scale range.
  TargetRecord no_size = kind_target("quick_claim");
  no_size["reference_size"] = nullptr;
  std::vector<TargetRecord> plain{no_size,
                                  kind_target("quick_claim"),
                                  kind_target("castle"),
                                  kind_target("teleport"),
                                  kind_target("bear"),
                                  kind_target("equip"),
                                  kind_target("")};
  for (const TargetRecord& t : plain) {
    auto m = frontdesk::tools::make_image_matcher(t, button, &shared, scales);
    SCOPED_TRACE(t.dump());
    EXPECT_EQ(m->family(), ImageMatcher::Family::plain);
    EXPECT_EQ(m->label(), "图片匹配");
    EXPECT_FALSE(m->adaptive());
    EXPECT_EQ(dynamic_cast<matcher::ViewportTemplateMatcher*>(m->templ().get()), nullptr);
    EXPECT_DOUBLE_EQ(m->templ()->scale_min(), 0.8);
    EXPECT_DOUBLE_EQ(m->templ()->scale_max(), 1.2);
    EXPECT_TRUE(m->ok());
  }
  // Built anew each time: an edited screenshot counts at the next start.
  auto a = frontdesk::tools::make_image_matcher(kind_target(""), button, &shared, scales);
  auto b = frontdesk::tools::make_image_matcher(kind_target(""), button, &shared, scales);
  EXPECT_NE(a->templ(), b->templ());
}

TEST(ImageMatcherChoice, ScaleRangeFromTheStoredTexts) {
  struct Case {
    std::optional<std::string> lo, hi;
    ScaleRange want;
  };
  const std::vector<Case> cases{
      {"0.8", "1.2", {0.8, 1.2}},
      {"1.2", "0.8", {1.0, 1.0}},
      {"0", "1.2", {1.0, 1.0}},
      {"0.8", "-1", {1.0, 1.0}},
      {"abc", "1.2", {1.0, 1.0}},
      {"", "1.2", {1.0, 1.0}},
      {"1.5", "1.5", {1.5, 1.5}},
      {" 0.9 ", "1.1 ", {0.9, 1.1}},
      {std::nullopt, "1.2", {}},
      {"0.8", std::nullopt, {}},
      // The words for infinity are numbers above 0: the matcher gets them.
      {"inf", "inf", {HUGE_VAL, HUGE_VAL}},
      {"0.8", "Infinity", {0.8, HUGE_VAL}},
      {"-inf", "1", {1.0, 1.0}},
      {"1_0", "1_2.5", {10.0, 12.5}},
      {"1__0", "12", {1.0, 1.0}},
      // Any length in either case is the number it spells, a plus sign too.
      {"+0.8", "1.2E0", {0.8, 1.2}},
      {"8" + std::string(400, '0') + "E-401", "1.2", {0.8, 1.2}},
      {"0." + std::string(400, '0') + "8E400", "1.2", {0.8, 1.2}},
      {"1E-400", "1.2", {}},
      {"0.8", "1E400", {0.8, HUGE_VAL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lo.value_or("<none>") + " / " + c.hi.value_or("<none>"));
    EXPECT_EQ(frontdesk::tools::_scale_range(c.lo, c.hi), c.want);
  }
  // Not a number is no number at or below 0, nor below the other end.
  const ScaleRange odd = frontdesk::tools::_scale_range("nan", "1");
  EXPECT_TRUE(std::isnan(odd.min));
  EXPECT_EQ(odd.max, 1.0);
}

TEST(ImageMatcherChoice, MonitorUsesTheWindowsScaleSettings) {
  fdtest::ToolFixture f;
  auto scales = std::make_shared<std::pair<std::optional<std::string>, std::optional<std::string>>>("0.9", "1.1");
  f.make_with([scales](frontdesk::tools::HotkeyHost& h) { h.scale_texts = [scales] { return *scales; }; });
  auto m = f.t->_make_image_matcher(f.image_target("a", "f8"), f.image);
  EXPECT_DOUBLE_EQ(m->templ()->scale_min(), 0.9);
  EXPECT_DOUBLE_EQ(m->templ()->scale_max(), 1.1);
  *scales = {"1.1", "0.9"};
  EXPECT_EQ(f.t->_scale_range(), ScaleRange{});
}

TEST(ImageMatcherChoice, LoadTemplatesKeysByPathAndSaysWhatFailed) {
  fdtest::ToolFixture f;
  auto broken = (f.dir / "broken.png").string();
  common::write_file_with_folders(broken, "not a picture");
  auto missing = (f.dir / "missing.png").string();
  TargetRecord off = f.image_target("关", "f1");
  off["enabled"] = false;
  off["image_path"] = missing;
  TargetRecord no_path = f.image_target("无图", "f2");
  no_path.erase("image_path");
  TargetRecord keyed = f.image_target("按键", "f3");
  keyed["type"] = "key";
  keyed["image_path"] = missing;
  TargetRecord gone = f.image_target("缺图", "f4");
  gone["image_path"] = missing;
  TargetRecord bad = f.image_target("坏图", "f5");
  bad["image_path"] = broken;
  f.t->targets = {off, no_path, keyed, f.image_target("甲", "f6"), gone, bad, f.image_target("乙", "f7")};
  f.t->image_templates["stale"] = nullptr;
  f.t->_load_templates();
  ASSERT_EQ(f.t->image_templates.size(), 1u);
  ASSERT_TRUE(f.t->image_templates.count(f.image));
  EXPECT_TRUE(f.t->image_templates[f.image]->ok());
  EXPECT_EQ(f.get(f.lines),
            (std::vector<std::string>{"[错误] 图片不存在: " + missing, "[错误] 无法加载图片: " + broken}));
}

TEST(ClickOffset, StoredTextsCutTowardZero) {
  fdtest::ToolFixture f;
  auto texts = std::make_shared<std::pair<std::string, std::string>>();
  f.make_with([texts](frontdesk::tools::HotkeyHost& h) { h.offset_texts = [texts] { return *texts; }; });
  struct Case {
    std::string x, y;
    std::pair<long long, long long> want;
  };
  constexpr long long most = std::numeric_limits<long long>::max(), least = std::numeric_limits<long long>::min();
  for (const Case& c : std::vector<Case>{{"3.9", "-2.5", {3, -2}},
                                         {"abc", "4", {0, 4}},
                                         {" 5 ", "\t-1\n", {5, -1}},
                                         {"1e2", "", {100, 0}},
                                         {"nan", "inf", {0, 0}},
                                         {"7px", "0", {0, 0}},
                                         {"250000", "+3", {250000, 3}},
                                         // An offset has no bound of its own: past the screen's
                                         // integers it is the number given, past 64 bits the largest.
                                         {"2147483647", "-2147483648", {2147483647, -2147483648LL}},
                                         {"2147483648", "-2147483649", {2147483648LL, -2147483649LL}},
                                         {"1e10", "-3e9", {10000000000LL, -3000000000LL}},
                                         {"9.2e18", "-9.2e18", {9200000000000000000LL, -9200000000000000000LL}},
                                         {"1e19", "-1e300", {most, least}}}) {
    *texts = {c.x, c.y};
    EXPECT_EQ(f.t->_get_click_offset(), c.want) << c.x << " / " << c.y;
  }
}

// A fired target's click adds the offset however large it is: past the
// desktop the hardware click lands on the desktop's edge, and the line says
// the point the offset gives.
TEST(ClickOffset, AnOffsetPastTheScreensIntegersClicksOnTheDesktopsEdge) {
  struct Case {
    std::string x, y;
    const char* line;
    int dx, dy;
  };
  const Case cases[] = {
      {"0", "0", "      -> 宏: 点击目标 (1232, 326)", -1, -1},
      {"2147482415", "-2147483000", "      -> 宏: 点击目标 (2147483647, -2147482674) [含微调+2147482415,-2147483000]",
       65535, 0},
      {"1e10", "-1e19",
       "      -> 宏: 点击目标 (10000001232, -9223372036854775482) [含微调+10000000000,-9223372036854775808]", 65535, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x + " / " + c.y);
    fdtest::ToolFixture f;
    f.make_with([&](frontdesk::tools::HotkeyHost& h) {
      h.offset_texts = [&] { return std::make_pair(c.x, c.y); };
      h.robust_click = nullptr;  // the hardware click on the desktop
    });
    f.capture->frame_at = [](int n) { return fdtest::scene(n >= 3, {200, 120}); };
    f.t->targets = {f.image_target("领取", "f8", "click")};
    f.t->set_selected_window_title("MuMu");
    f.t->_activate_target(f.t->targets[0]);
    ASSERT_TRUE(f.eventually([&] { return !f.t->active_target(); }));
    f.t->join_finished();
    EXPECT_TRUE(f.logged(c.line));
    const auto sent = f.desk->sent_inputs();
    ASSERT_FALSE(sent.empty());
    if (c.dx >= 0) {
      EXPECT_EQ(sent.front().ii.mi.dx, c.dx);
      EXPECT_EQ(sent.front().ii.mi.dy, c.dy);
    }
  }
}

// The frames without the button that count as gone: at least one, two when
// the stored value reads as no whole number, reals cut toward zero, the
// largest count for digits past the integers.
TEST(ImageScan, GoneFramesAsStored) {
  struct Case {
    TargetRecord value;
    int want;
  };
  const Case cases[] = {
      {TargetRecord(), 2},
      {0, 1},
      {-3, 1},
      {3.9, 3},
      {-0.5, 1},
      {7, 7},
      {"4", 4},
      {" 5 ", 5},
      {"+6", 6},
      {"3.5", 2},
      {"abc", 2},
      {"", 2},
      {true, 1},
      {false, 1},
      {5000, 5000},
      {TargetRecord::array({3}), 2},
      // Digits too many for the integers are still a whole number.
      {"99999999999999999999", std::numeric_limits<int>::max()},
      {"-99999999999999999999", 1},
  };
  EXPECT_EQ(frontdesk::tools::gone_frames_of(kind_target("")), 2) << "absent";
  for (const Case& c : cases) {
    TargetRecord t = kind_target("");
    t["gone_frames"] = c.value;
    EXPECT_EQ(frontdesk::tools::gone_frames_of(t), c.want) << c.value.dump();
  }
}

// A button matcher whose answers a test scripts; it notes the threshold asked.
class ScriptedButton : public warp_finder::FastButtonMatcher {
 public:
  ScriptedButton() : FastButtonMatcher("", {540, 960}) {}
  bool ok() const override { return true; }
  bool supports(int, int) const override { return supported; }
  matcher::MatchResult match(const cv::Mat&, double conf) const override {
    ++calls;
    asked = conf;
    matcher::MatchResult r;
    r.ok = score >= conf;
    r.score = score;
    r.cx = cx;
    r.cy = cy;
    return r;
  }
  bool supported = true;
  double score = 0.0;
  double cx = 0.0, cy = 0.0;
  mutable int calls = 0;
  mutable double asked = 0.0;
};

struct Scan {
  std::shared_ptr<ScriptedButton> button = std::make_shared<ScriptedButton>();
  ImageMatcher m{std::shared_ptr<warp_finder::FastButtonMatcher>(button)};
  TriggerState state;
  std::vector<std::string> lines;
  bool focused = true;
  std::optional<common::Rect> game = common::Rect{100, 200, 400, 300};
  frontdesk::tools::ScanChecks checks{[this] { return focused; }, [this] { return game; }};
  std::optional<WatchHit> run(const ScanFrame& f, std::string_view kind = "", double conf = 0.7) {
    return frontdesk::tools::scan_frame(f, m, kind, conf, state, "目标", checks,
                                        [this](const std::string& l) { lines.push_back(l); });
  }
  static ScanFrame screen(int w = 400, int h = 300, std::optional<common::Rect> viewport = std::nullopt) {
    ScanFrame f;
    f.bgr = cv::Mat(h, w, CV_8UC3, cv::Scalar(0, 0, 0));
    f.left = 100;
    f.top = 200;
    f.viewport = viewport;
    return f;
  }
  static ScanFrame background(int w = 100, int h = 50) {
    ScanFrame f;
    f.bgr = cv::Mat(h, w, CV_8UC3, cv::Scalar(0, 0, 0));
    f.viewport = frontdesk::tools::BG_REGION;
    f.background = true;
    return f;
  }
};

TEST(ImageScan, BuiltInButtonsKeepTheirScoreFloor) {
  struct Case {
    std::string kind;
    double conf, want;
  };
  for (const Case& c : std::vector<Case>{{"frost", 0.7, 0.84},
                                         {"fortress", 0.7, 0.78},
                                         {"", 0.7, 0.7},
                                         {"quick_claim", 0.5, 0.5},
                                         {"frost", 0.9, 0.9},
                                         {"fortress", 0.8, 0.8}}) {
    Scan s;
    s.run(Scan::screen(400, 300, common::Rect{100, 200, 400, 300}), c.kind, c.conf);
    EXPECT_EQ(s.button->calls, 1) << c.kind;
    EXPECT_DOUBLE_EQ(s.button->asked, c.want) << c.kind << " " << c.conf;
  }
  // Frost and fortress are only looked for on the game picture.
  Scan s;
  s.button->score = 1.0;
  EXPECT_FALSE(s.run(Scan::screen(), "frost"));
  EXPECT_FALSE(s.run(Scan::screen(), "fortress"));
  EXPECT_EQ(s.button->calls, 0);
}

TEST(ImageScan, UnsupportedFrameSizeWarnsOnceUntilASupportedOneComes) {
  Scan s;
  s.button->score = 1.0;
  s.button->supported = false;
  auto f = Scan::screen(400, 300, common::Rect{100, 200, 400, 300});
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(s.run(f));
  ASSERT_EQ(s.lines.size(), 1u);
  EXPECT_EQ(s.lines[0],
            "[抢首占] 当前游戏画面 400×300 比例与参考相差过大，或尺寸太小。已暂停模板点击；请恢复相近比例，"
            "或用当前画面重新框选。");
  EXPECT_EQ(s.button->calls, 0);
  s.button->supported = true;
  s.button->score = 0.0;
  EXPECT_FALSE(s.run(f));
  s.button->supported = false;
  EXPECT_FALSE(s.run(f));
  EXPECT_EQ(s.lines.size(), 2u);
  // A frame without a viewport is never asked.
  s.button->score = 1.0;
  EXPECT_TRUE(s.run(Scan::screen()));
}

TEST(ImageScan, BackgroundHitsAreFractionsOfThePicture) {
  Scan s;
  s.button->score = 0.9;
  s.button->cx = 50;
  s.button->cy = 25;
  for (std::string kind : {"fortress", "frost", "quick_claim", ""}) {
    TriggerState fresh;
    s.state = fresh;
    std::optional<WatchHit> hit = s.run(Scan::background(), kind, 0.7);
    ASSERT_TRUE(hit) << kind;
    EXPECT_EQ(hit->x, 5000);
    EXPECT_EQ(hit->y, 5000);
    EXPECT_EQ(hit->desc, "后台识别");
    ASSERT_TRUE(hit->hit_frac);
    EXPECT_EQ(*hit->hit_frac, (common::FracPoint{0.5, 0.5}));
    if (kind == "fortress" || kind == "frost") {
      EXPECT_EQ(hit->viewport, frontdesk::tools::BG_REGION) << kind;
    } else {
      EXPECT_FALSE(hit->viewport) << kind;
    }
  }
  // No focus or window check for a background hit.
  s.focused = false;
  s.game.reset();
  EXPECT_TRUE(s.run(Scan::background()));
  // Nothing fires on a frame of no size.
  EXPECT_FALSE(s.run(Scan::background(0, 0)));
}

TEST(ImageScan, ScreenHitsScaleToTheScreenAndAWholePictureHitChecksFocusAndPlace) {
  Scan s;
  s.button->score = 0.93;
  s.button->cx = 40;
  s.button->cy = 30;
  ScanFrame f = Scan::screen();
  f.rx = 1.25;
  std::optional<WatchHit> hit = s.run(f);
  ASSERT_TRUE(hit);
  EXPECT_EQ(std::make_pair(hit->x, hit->y), std::make_pair(150, 230));
  EXPECT_EQ(hit->desc, "图片匹配");
  EXPECT_FALSE(hit->hit_frac);
  // Half a pixel goes to the even neighbour.
  s.button->cx = 2.5;
  f.left = 0;
  f.rx = 1.0;
  EXPECT_EQ(s.run(f)->x, 2);
  s.button->cx = 3.5;
  EXPECT_EQ(s.run(f)->x, 4);

  // On the game picture: not in front, or moved since the capture, fires nothing.
  s.button->cx = 40;
  ScanFrame g = Scan::screen(400, 300, common::Rect{100, 200, 400, 300});
  s.focused = false;
  EXPECT_FALSE(s.run(g));
  s.focused = true;
  s.game = common::Rect{120, 200, 400, 300};
  EXPECT_FALSE(s.run(g));
  s.game.reset();
  EXPECT_FALSE(s.run(g));
  s.game = common::Rect{100, 200, 400, 300};
  hit = s.run(g);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->desc, "自适应模板");
  EXPECT_FALSE(hit->viewport);
  hit = s.run(g, "fortress", 0.7);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->viewport, g.viewport);
}

TEST(ImageScan, DisappearModeCountsOnlyAfterTheFirstSighting) {
  struct Case {
    bool background;
    int need;
    std::vector<bool> shown;
    int fires_at;
  };
  for (const Case& c : std::vector<Case>{{false, 2, {false, false, true, false, true, false, false}, 6},
                                         {true, 2, {false, false, true, false, true, false, false}, 6},
                                         {false, 1, {false, true, false}, 2}}) {
    Scan s;
    s.state.mode = std::string(frontdesk::tools::TRIGGER_GONE);
    s.state.gone_need = c.need;
    ScanFrame f = c.background ? Scan::background(800, 600) : Scan::screen(800, 600);
    f.left = 10;
    f.top = 20;
    int fired = -1;
    std::optional<WatchHit> hit;
    for (std::size_t i = 0; i < c.shown.size() && fired < 0; ++i) {
      s.button->score = c.shown[i] ? 1.0 : 0.0;
      if ((hit = s.run(f))) fired = static_cast<int>(i);
    }
    EXPECT_EQ(fired, c.fires_at);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->desc, "目标消失");
    EXPECT_DOUBLE_EQ(hit->score, 1.0);
    if (c.background) {
      EXPECT_EQ(std::make_pair(hit->x, hit->y), std::make_pair(5000, 5000));
      EXPECT_EQ(hit->hit_frac, (common::FracPoint{0.5, 0.5}));
    } else {
      EXPECT_EQ(std::make_pair(hit->x, hit->y), std::make_pair(410, 320));
      EXPECT_FALSE(hit->hit_frac);
    }
    EXPECT_EQ(s.lines, (std::vector<std::string>{"  [图片] \"目标\" 已出现，等待其消失后执行",
                                                 "  [图片] \"目标\" 已消失 → 触发执行"}));
  }
}

}  // namespace
