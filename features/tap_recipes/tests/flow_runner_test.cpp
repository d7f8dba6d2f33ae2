#include "tap_recipes/flow_runner.h"

#include <deque>

#include <gtest/gtest.h>

#include "tap_recipes/flows.h"
#include "testing/scoped_env.h"
#include "testing/synthetic.h"
#include "testing/temp_dir.h"

namespace tap_recipes {
namespace {

using Json = nlohmann::ordered_json;

std::vector<std::string> sources(const std::vector<Candidate>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.source);
  return out;
}

TEST(TapCandidates, OrderClampAndDuplicates) {
  const Json mid{{"tap", {0.5, 0.5}}};
  auto list = candidates(std::nullopt, mid);
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0], (Candidate{{0.5, 0.5}, "标定"}));
  EXPECT_EQ(list[1].point, (common::FracPoint{0.5, 0.475}));
  EXPECT_EQ(list[4].point, (common::FracPoint{0.525, 0.5}));
  EXPECT_EQ(sources(list), (std::vector<std::string>{"标定", "偏移", "偏移", "偏移", "偏移"}));

  list = candidates(std::nullopt, mid, {0.001, 0.0});
  EXPECT_EQ(sources(list), (std::vector<std::string>{"经验", "偏移", "偏移", "偏移", "偏移"}));
  // 0.005 apart is the same point, 0.01 apart is not.
  EXPECT_EQ(candidates(std::nullopt, mid, {0.005, 0.0}).size(), 5u);
  EXPECT_EQ(candidates(std::nullopt, mid, {0.01, 0.0}).size(), 6u);

  list = candidates(std::nullopt, Json{{"tap", {0.005, 0.5}}});
  EXPECT_EQ(list[0].point, (common::FracPoint{0.01, 0.5}));
  EXPECT_EQ(list.size(), 4u);
  list = candidates(std::nullopt, Json{{"tap", {0.995, 0.995}}});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_NEAR(list[1].point.y, 0.97, 1e-9);
  EXPECT_NEAR(list[2].point.x, 0.97, 1e-9);
  EXPECT_THROW(candidates(std::nullopt, Json::object()), std::invalid_argument);
  // A stored false or true is the number 0 or 1; a text is no number.
  list = candidates(std::nullopt, Json{{"tap", {false, true}}});
  EXPECT_EQ(list[0], (Candidate{{0.01, 0.99}, "标定"}));
  EXPECT_THROW(candidates(std::nullopt, Json{{"tap", {"0.5", 0.5}}}), std::invalid_argument);
}

struct ButtonFixture {
  testkit::TempDir dir;
  common::Frame frame = testkit::blank(1280, 720, {40, 40, 40});
  Json step;
  ButtonFixture() {
    testkit::fill(frame, {0.45, 0.22, 0.55, 0.28}, {30, 200, 240});
    testkit::text(frame, "领取", {0.5, 0.25}, 22, {255, 255, 255});
    const std::string rel = save_template("日常", "领取", frame, {0.44, 0.21, 0.56, 0.29}, dir.path());
    step = Json{{"tap", {0.3, 0.7}}, {"template", rel}, {"expect", {"已领取"}}};
  }
};

TEST(TapCandidates, TemplateFoundInRegionOnly) {
  ButtonFixture fx;
  auto [pt, score] = match_template(fx.frame, fx.step, fx.dir.path());
  ASSERT_TRUE(pt);
  EXPECT_NEAR(pt->x, 0.5, 0.01);
  EXPECT_NEAR(pt->y, 0.25, 0.01);
  EXPECT_GE(score, 0.8);
  Json elsewhere = fx.step;
  elsewhere["region"] = {0.0, 0.5, 1.0, 1.0};
  EXPECT_FALSE(match_template(fx.frame, elsewhere, fx.dir.path()).first);
  elsewhere["region"] = {0.0, 0.5};
  EXPECT_THROW(match_template(fx.frame, elsewhere, fx.dir.path()), std::invalid_argument);
  elsewhere["region"] = {false, false, true, true};
  EXPECT_TRUE(match_template(fx.frame, elsewhere, fx.dir.path()).first);
  // A null or empty region is the whole picture.
  for (const Json& whole : {Json(), Json::array()}) {
    elsewhere["region"] = whole;
    EXPECT_TRUE(match_template(fx.frame, elsewhere, fx.dir.path()).first) << whole.dump();
  }
  Json escaped = fx.step;
  escaped["template"] = "../" + fx.step["template"].get<std::string>();
  EXPECT_FALSE(match_template(fx.frame, escaped, fx.dir.path() / "sub").first);
  EXPECT_EQ(sources(candidates(fx.frame, fx.step, {}, fx.dir.path()))[0], "模板");
}

// A host whose OCR reads a script: after the n-th tap, what each read shows.
struct FakeHost {
  std::vector<common::FracPoint> taps;
  std::function<common::OcrLines(int taps, int read)> screen = [](int, int) { return common::OcrLines{}; };
  std::vector<std::string> logs;
  std::vector<std::pair<std::string, double>> waits;
  int reads = 0;
  bool alive = true;
  bool click_ok = true;
  bool stop_in_sleep = false;
  std::optional<common::Frame> frame;
  std::optional<common::Frame> last = testkit::blank(540, 960, {1, 2, 3});
  FlowHost host() {
    FlowHost h;
    h.grab = [this] { return frame; };
    h.click = [this](common::FracPoint p) {
      taps.push_back(p);
      return click_ok;
    };
    h.ocr = [this]() -> std::optional<common::OcrLines> { return screen(static_cast<int>(taps.size()), reads++); };
    h.settle = [this](double s) {
      waits.emplace_back("settle", s);
      return alive;
    };
    h.sleep = [this](double s) {
      waits.emplace_back("sleep", s);
      return !stop_in_sleep;
    };
    h.alive = [this] { return alive; };
    h.log = [this](const std::string& s) { logs.push_back(s); };
    h.last_frame = [this] { return last; };
    return h;
  }
};

Json one_flow(Json step) { return Json{{"日常", {{"steps", {{"领取", std::move(step)}}}}}}; }

struct RunnerFixture : ::testing::Test {
  testkit::TempDir dir;
  testkit::ScopedEnv env{"LOCALAPPDATA", dir.path().string()};
  FakeHost host;
  void SetUp() override {
    std::filesystem::create_directories(dir.path() / "program");
    detail::set_program_dir(dir.path() / "program");
  }
  void TearDown() override { detail::set_program_dir(std::nullopt); }
  FlowRunner make(Json step) {
    return FlowRunner(host.host(), one_flow(std::move(step)), Learned(dir / "l.json"), dir / "flows");
  }
};

TEST_F(RunnerFixture, MissingStepTapsNothing) {
  auto r = make(Json{{"tap", {0.5, 0.5}}});
  EXPECT_FALSE(r.has("日常", "别的"));
  EXPECT_EQ(r.tap("日常", "别的"),
            (common::TaskResult{false, "日常：没有录制步骤「别的」，请先用 flow_calibrate 录制"}));
  EXPECT_TRUE(host.taps.empty());
  EXPECT_EQ(r.tap("其他", "领取").ok, false);
}

TEST_F(RunnerFixture, ConfirmedAtRecordedPointLearnsZero) {
  host.screen = [](int taps, int) {
    return taps >= 1 ? common::OcrLines{{"已 领", 0.5, 0.5}, {"取", 0.6, 0.5}} : common::OcrLines{};
  };
  auto r = make(Json{{"tap", {0.5, 0.5}}, {"expect", {"已领取"}}});
  EXPECT_EQ(r.tap("日常", "领取"), (common::TaskResult{true, "日常：「领取」已确认"}));
  EXPECT_EQ(r.learned().data().at("日常/领取").at("hits"), Json::array({Json::array({0.0, 0.0})}));
}

TEST_F(RunnerFixture, HalfASecondBetweenReadsAndTheGivenRestAfterATap) {
  using Waits = std::vector<std::pair<std::string, double>>;
  host.screen = [](int, int read) {
    return read % 3 == 2 ? common::OcrLines{{"已领取", 0.5, 0.5}} : common::OcrLines{};
  };
  auto r = make(Json{{"tap", {0.5, 0.5}}, {"expect", {"已领取"}}});
  EXPECT_TRUE(r.tap("日常", "领取").ok);
  EXPECT_EQ(host.waits, (Waits{{"settle", 1.5}, {"sleep", 0.5}, {"sleep", 0.5}}));
  host.waits.clear();
  EXPECT_TRUE(r.tap("日常", "领取", std::nullopt, 0.7).ok);
  EXPECT_EQ(host.waits, (Waits{{"settle", 0.7}, {"sleep", 0.5}, {"sleep", 0.5}}));
}

TEST_F(RunnerFixture, LearnedPointFirstWithNote) {
  Learned l(dir / "l.json");
  l.record("日常/领取", true, common::FracPoint{0.05, 0.0});
  host.screen = [](int taps, int) { return taps >= 1 ? common::OcrLines{{"已领取", 0.5, 0.5}} : common::OcrLines{}; };
  FlowRunner r(host.host(), one_flow(Json{{"tap", {0.5, 0.5}}, {"expect", {"已领取"}}}), Learned(dir / "l.json"));
  EXPECT_EQ(r.tap("日常", "领取").message, "日常：「领取」已确认(用经验位置)");
  EXPECT_NEAR(host.taps.at(0).x, 0.55, 1e-9);
}

TEST_F(RunnerFixture, RejectWinsAndEveryMissIsRecordedWithAPicture) {
  host.screen = [](int, int) { return common::OcrLines{{"已领取 错误页", 0.5, 0.5}}; };
  auto r =
      make(Json{{"tap", {0.5, 0.5}}, {"expect", {"已领取"}}, {"reject", {"错误页"}}, {"back_on_miss", {0.1, 0.1}}});
  const auto res = r.tap("日常", "领取");
  EXPECT_FALSE(res.ok);
  EXPECT_EQ(res.message,
            "日常：「领取」点了 5 个位置都没看到「已领取」：标定(0.50,0.50)、偏移(0.50,0.47)、偏移(0.50,0.53)、"
            "偏移(0.47,0.50)、偏移(0.53,0.50)");
  EXPECT_EQ(host.reads, 5);  // one read per candidate: the reject ends it
  EXPECT_EQ(host.taps.size(), 10u);
  EXPECT_EQ(r.learned().data().at("日常/领取").at("fail"), 1);
  ASSERT_FALSE(host.logs.empty());
  EXPECT_NE(host.logs.back().find("现场截图已保存："), std::string::npos);
  // The picture lands in the diagnostics folder of the program folder, not the per-user logs.
  EXPECT_NE(host.logs.back().find((dir.path() / "program" / "diagnostics").string()), std::string::npos);
}

TEST_F(RunnerFixture, EmptyExpectOverrideNeverConfirmsAndNoPictureWithoutFrame) {
  host.screen = [](int, int) { return common::OcrLines{{"已领取", 0.5, 0.5}}; };
  host.last.reset();
  auto r = make(Json{{"tap", {0.5, 0.5}}, {"expect", {"已领取"}}});
  const auto res = r.tap("日常", "领取", std::vector<std::string>{}, 1.0);
  EXPECT_FALSE(res.ok);
  EXPECT_NE(res.message.find("没看到「」："), std::string::npos);
  EXPECT_EQ(host.reads, 25);
  EXPECT_TRUE(host.logs.empty());
}

TEST_F(RunnerFixture, APictureThatCannotBeEncodedIsNeitherSavedNorLogged) {
  host.last = common::Frame(20, 20, CV_8UC2, cv::Scalar(1, 2));
  auto r = make(Json{{"tap", {0.5, 0.5}}, {"expect", {"已领取"}}});
  EXPECT_EQ(r.snapshot("日常", "领取"), std::nullopt);
  const auto res = r.tap("日常", "领取");
  EXPECT_FALSE(res.ok);
  EXPECT_NE(res.message.find("个位置都没看到「已领取」："), std::string::npos);
  EXPECT_EQ(r.learned().data().at("日常/领取").at("fail"), 1);
  EXPECT_TRUE(host.logs.empty());
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
    EXPECT_NE(e.path().extension(), ".png") << e.path();
}

TEST_F(RunnerFixture, ThePictureKeepsWholeNamesAndAFailedSaveSaysWhy) {
  const std::string flow = "联盟每日领取宝箱与礼物的整套流程";
  const std::string name = "打开联盟礼物页并领取全部礼物 第二页与第三页";
  FlowRunner r(host.host(), Json::object(), Learned(dir / "l.json"));
  const auto saved = r.snapshot(flow, name);
  ASSERT_TRUE(saved);
  const std::string file = common::path_utf8(saved->filename());
  const std::string stem = "flow_" + safe_name(flow) + "_" + safe_name(name) + "_";
  ASSERT_TRUE(file.starts_with(stem)) << file;
  EXPECT_TRUE(file.ends_with(".png"));
  const std::string stamp = file.substr(stem.size(), file.size() - stem.size() - 4);
  EXPECT_FALSE(stamp.empty());
  EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << stamp;
  EXPECT_EQ(host.logs.back(), flow + "：「" + name + "」未确认，现场截图已保存：" + common::path_utf8(*saved));

  // A file where the folder must be: the log says what the file system said.
  std::filesystem::remove_all(dir.path() / "program" / "diagnostics");
  dir.write("program/diagnostics", "in the way");
  std::string why;
  try {
    std::filesystem::create_directory(dir.path() / "program" / "diagnostics");
  } catch (const std::filesystem::filesystem_error& e) {
    why = e.what();
  }
  ASSERT_FALSE(why.empty());
  EXPECT_EQ(r.snapshot(flow, name), std::nullopt);
  EXPECT_EQ(host.logs.back(), flow + "：截图保存失败：" + why);
}

TEST_F(RunnerFixture, ANullStepIsNoStep) {
  auto r = FlowRunner(host.host(), one_flow(Json()), Learned(dir / "l.json"));
  EXPECT_FALSE(r.has("日常", "领取"));
  EXPECT_EQ(r.tap("日常", "领取").message, "日常：没有录制步骤「领取」，请先用 flow_calibrate 录制");
}

TEST_F(RunnerFixture, StopsAndFailedTaps) {
  auto step = Json{{"tap", {0.5, 0.5}}, {"expect", {"x"}}, {"back_on_miss", {0.1, 0.1}}};
  host.alive = false;
  EXPECT_EQ(make(step).tap("日常", "领取").message, "日常：已停止");
  host.alive = true;
  host.click_ok = false;
  EXPECT_EQ(make(step).tap("日常", "领取").message, "日常：点击「领取」失败或已停止");
  host.click_ok = true;
  host.stop_in_sleep = true;
  EXPECT_EQ(make(step).tap("日常", "领取").message, "日常：已停止");
  host.stop_in_sleep = false;
  // The back tap fails: no failure recorded, no picture.
  host.taps.clear();
  FlowHost h = host.host();
  h.click = [this](common::FracPoint p) {
    host.taps.push_back(p);
    return host.taps.size() < 2;
  };
  FlowRunner r(h, one_flow(step), Learned(dir / "l2.json"));
  EXPECT_EQ(r.tap("日常", "领取").message, "日常：点错后返回失败");
  EXPECT_FALSE(r.learned().data().contains("日常/领取"));
  EXPECT_TRUE(host.logs.empty());
  EXPECT_EQ(r._confirm(step, 0),
            (std::pair<std::optional<bool>, std::optional<common::OcrLines>>{false, std::nullopt}));
}

// A step whose picture did not ship is tried at its other candidates,
// quietly: nothing is logged.
TEST_F(RunnerFixture, AMissingStepPictureIsPassedOverQuietly) {
  host.screen = [](int taps, int) { return taps >= 1 ? common::OcrLines{{"x", 0.5, 0.5}} : common::OcrLines{}; };
  auto r = make(Json{{"tap", {0.5, 0.5}}, {"expect", {"x"}}, {"template", "日常/领取.png"}});
  EXPECT_EQ(r.tap("日常", "领取"), (common::TaskResult{true, "日常：「领取」已确认"}));
  EXPECT_TRUE(r.tap("日常", "领取").ok);
  EXPECT_TRUE(host.logs.empty());
}

}  // namespace
}  // namespace tap_recipes
