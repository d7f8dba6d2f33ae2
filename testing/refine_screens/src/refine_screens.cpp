#include "testing/refine_screens.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <opencv2/imgproc.hpp>

#include "common/text.h"
#include "testing/synthetic.h"

namespace testkit::refine {

namespace {

// Row centres of the game's own layout, top to bottom.
constexpr double ROW_YS[] = {0.3597, 0.4216, 0.4824, 0.5443, 0.6076, 0.6695};

cv::Scalar hsv_bgr(int h, int s, int v) {
  cv::Mat px(1, 1, CV_8UC3, cv::Scalar(h, s, v)), out;
  cv::cvtColor(px, out, cv::COLOR_HSV2BGR);
  const cv::Vec3b b = out.at<cv::Vec3b>(0, 0);
  return cv::Scalar(b[0], b[1], b[2]);
}

// Card tint and value bar colour of a tier.
cv::Scalar card_colour(const std::string& tier) {
  if (tier == "white") return hsv_bgr(0, 20, 150);
  if (tier == "green") return hsv_bgr(62, 150, 150);
  if (tier == "blue") return hsv_bgr(104, 170, 170);
  if (tier == "purple") return hsv_bgr(140, 150, 160);
  return hsv_bgr(15, 190, 200);  // orange and full orange
}
cv::Scalar bar_colour(const std::string& tier) {
  if (tier == "white") return hsv_bgr(0, 15, 120);
  if (tier == "green") return hsv_bgr(65, 170, 120);
  if (tier == "blue") return hsv_bgr(106, 190, 140);
  if (tier == "purple") return hsv_bgr(142, 170, 130);
  return hsv_bgr(14, 200, 150);
}

cv::Rect px_rect(const common::Frame& f, double x1, double y1, double x2, double y2) {
  const int l = static_cast<int>(std::lround(x1 * f.cols)), t = static_cast<int>(std::lround(y1 * f.rows));
  const int r = static_cast<int>(std::lround(x2 * f.cols)), b = static_cast<int>(std::lround(y2 * f.rows));
  return cv::Rect(cv::Point(l, t), cv::Point(r, b)) & cv::Rect(0, 0, f.cols, f.rows);
}

void box(common::Frame& f, double x1, double y1, double x2, double y2, cv::Scalar c) {
  f(px_rect(f, x1, y1, x2, y2)).setTo(c);
}

// Text with a dark rim, as the game outlines light text over busy grounds.
void outlined_text(common::Frame& f, const std::string& t, common::FracPoint at, int h, cv::Scalar fill, cv::Scalar rim,
                   int width) {
  common::Frame ink(f.size(), CV_8UC3, cv::Scalar(0, 0, 0));
  testkit::text(ink, t, at, h, cv::Scalar(255, 255, 255));
  cv::Mat mask, grown;
  cv::cvtColor(ink, mask, cv::COLOR_BGR2GRAY);
  cv::threshold(mask, mask, 100, 255, cv::THRESH_BINARY);
  cv::dilate(mask, grown, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * width + 1, 2 * width + 1)));
  f.setTo(rim, grown);
  f.setTo(fill, mask);
}

int text_px(const Screen& s, double ratio) { return std::max(9, static_cast<int>(std::lround(ratio * s.height))); }

void draw_arrow(common::Frame& f, double cx, double cy, bool up, cv::Scalar c) {
  const int x = static_cast<int>(cx * f.cols), y = static_cast<int>(cy * f.rows);
  const int w = std::max(4, f.cols / 60), h = std::max(5, f.rows / 90);
  std::vector<cv::Point> tri = up ? std::vector<cv::Point>{{x - w, y + h / 2}, {x + w, y + h / 2}, {x, y - h}}
                                  : std::vector<cv::Point>{{x - w, y - h / 2}, {x + w, y - h / 2}, {x, y + h}};
  cv::fillConvexPoly(f, tri, c, cv::LINE_AA);
}

void draw_row(common::Frame& f, const Screen& s, int i) {
  const Row& r = s.rows[static_cast<std::size_t>(i)];
  const double y = row_centre(s, i);
  // Card: dark frame, tinted inner panel on the left where the name sits.
  box(f, 0.04, y - 0.027, 0.96, y + 0.027, cv::Scalar(58, 48, 42));
  box(f, 0.05, y - 0.024, 0.40, y + 0.024, card_colour(r.tier));
  testkit::text(f, r.name, {0.235, y - 0.004}, text_px(s, 0.016), cv::Scalar(250, 250, 250));
  // Value bar with the white value text.
  box(f, 0.44, y - 0.016, 0.70, y + 0.016, bar_colour(r.tier));
  const common::FracPoint vat{0.57, y - 0.001};
  if (s.ink == ValueInk::Outlined)
    outlined_text(f, value_text(r), vat, text_px(s, 0.0165), cv::Scalar(255, 255, 255), cv::Scalar(30, 25, 20), 2);
  else
    testkit::text(f, value_text(r), vat, text_px(s, 0.0165), cv::Scalar(255, 255, 255));
  // Progress under the row: gold all along with a bright end when full.
  const double fill = r.tier == "orange_max" ? 1.0 : std::clamp(r.cur / std::max(r.cap, 0.01), 0.05, 1.0);
  box(f, 0.50, y + 0.015, 0.86, y + 0.026, cv::Scalar(40, 36, 34));
  const cv::Scalar gold = r.tier == "orange_max" ? hsv_bgr(22, 150, 235) : hsv_bgr(24, 60, 120);
  box(f, 0.50, y + 0.015, 0.50 + 0.36 * fill, y + 0.026, gold);
  if (r.tier == "orange_max") box(f, 0.77, y + 0.015, 0.86, y + 0.026, hsv_bgr(24, 120, 250));
  // The change of the last roll, its colour the only sign.
  if (r.delta) {
    const bool up = *r.delta > 0 || (*r.delta == 0 && !std::signbit(*r.delta));
    const cv::Scalar c = up ? hsv_bgr(62, 230, 235) : hsv_bgr(2, 220, 240);
    testkit::text(f, delta_text(*r.delta), {0.785, y - 0.001}, text_px(s, 0.0165), c);
    draw_arrow(f, 0.905, y, up, c);
  }
}

void draw_dialog(common::Frame& f, const Screen& s) {
  cv::Mat dim = f.clone();
  dim.setTo(cv::Scalar(0, 0, 0));
  cv::addWeighted(f, 0.45, dim, 0.55, 0, f);
  box(f, 0.06, 0.29, 0.94, 0.68, cv::Scalar(225, 238, 246));
  box(f, 0.06, 0.29, 0.94, 0.335, cv::Scalar(120, 160, 200));
  testkit::text(f, "提示", {0.5, 0.312}, text_px(s, 0.02), cv::Scalar(255, 255, 255));
  const cv::Scalar ink(60, 50, 45);
  if (s.dialog == Dialog::Replace) {
    testkit::text(f, "替换后总属性将降低", {0.5, 0.40}, text_px(s, 0.025), ink);
    testkit::text(f, "是否确认替换？", {0.5, 0.45}, text_px(s, 0.023), ink);
  } else {
    testkit::text(f, "本次洗炼总属性有提升", {0.5, 0.40}, text_px(s, 0.023), ink);
    testkit::text(f, "是否重新洗炼？", {0.5, 0.45}, text_px(s, 0.023), ink);
  }
  if (s.no_remind) {
    box(f, 0.365, 0.543, 0.399, 0.571, cv::Scalar(250, 250, 250));
    cv::rectangle(f, px_rect(f, 0.365, 0.543, 0.399, 0.571), cv::Scalar(120, 110, 100), 1);
    if (s.no_remind_ticked) {
      const cv::Scalar green = hsv_bgr(60, 200, 200);
      cv::line(f, common::to_px(common::FracPoint{0.370, 0.556}, f.size()),
               common::to_px(common::FracPoint{0.381, 0.567}, f.size()), green, 4);
      cv::line(f, common::to_px(common::FracPoint{0.381, 0.567}, f.size()),
               common::to_px(common::FracPoint{0.397, 0.545}, f.size()), green, 4);
    }
    // Left-aligned beside the box, centred on its line.
    const cv::Size sz = testkit::text_size("今日不再提示！", text_px(s, 0.018));
    testkit::text(f, "今日不再提示！", {0.427 + sz.width / 2.0 / f.cols, 0.557}, text_px(s, 0.018), ink);
  }
  box(f, 0.14, 0.588, 0.46, 0.646, hsv_bgr(15, 200, 235));
  testkit::text(f, "取消", {0.30, 0.617}, text_px(s, 0.021), cv::Scalar(255, 255, 255));
  box(f, 0.54, 0.588, 0.86, 0.646, hsv_bgr(105, 190, 225));
  testkit::text(f, s.dialog == Dialog::Reroll ? "重新洗炼" : "确定", {0.70, 0.617}, text_px(s, 0.021),
                cv::Scalar(255, 255, 255));
}

void draw_button(common::Frame& f, const Screen& s, double cx, const std::string& label, cv::Scalar colour) {
  box(f, cx - 0.13, 0.832, cx + 0.13, 0.884, colour);
  testkit::text(f, label, {cx, 0.857}, text_px(s, 0.026), cv::Scalar(255, 255, 255));
}

}  // namespace

double row_centre(const Screen& s, int row) { return ROW_YS[std::clamp(row, 0, 5)] + s.shift_y; }

std::string value_text(const Row& r) {
  return common::format_fixed(r.cur, 2) + "%/" + common::format_fixed(r.cap, 2) + "%";
}

std::string delta_text(double delta) {
  std::string t = common::format_fixed(std::fabs(delta), 2);
  return (delta < 0 || std::signbit(delta) ? "-" : "+") + t + "%";
}

common::Frame draw(const Screen& s) {
  common::Frame f = testkit::blank(s.width, s.height, cv::Scalar(70, 46, 32));
  testkit::gradient(f, {0.0, 0.0, 1.0, 0.25}, cv::Scalar(120, 80, 50), cv::Scalar(90, 60, 40));
  testkit::text(f, "宠物洗炼", {0.5, 0.08}, text_px(s, 0.026), cv::Scalar(240, 240, 240));
  box(f, 0.02, 0.30 + s.shift_y, 0.98, 0.71 + s.shift_y, cv::Scalar(48, 40, 35));
  for (int i = 0; i < static_cast<int>(s.rows.size()) && i < 6; ++i) draw_row(f, s, i);
  for (int i : s.covered) {
    const double y = row_centre(s, i);
    box(f, 0.0, y - 0.03, 1.0, y + 0.03, cv::Scalar(20, 20, 20));
    testkit::text(f, "获得奖励", {0.5, y}, text_px(s, 0.018), cv::Scalar(180, 200, 210));
  }
  // Stone counters: an icon, then owned/cost in white.
  const auto counter = [&](double cx, std::optional<long long> owned, cv::Scalar icon) {
    if (!owned) return;
    testkit::circle(f, {cx - 0.095, 0.795}, 0.018, icon);
    testkit::text(f, fmt::format("{}/1", *owned), {cx, 0.795}, text_px(s, 0.019), cv::Scalar(245, 245, 245));
  };
  counter(0.27, s.low_stones, hsv_bgr(100, 160, 200));
  counter(0.73, s.high_stones, hsv_bgr(140, 160, 200));
  switch (s.buttons) {
    case Buttons::Initial:
      draw_button(f, s, 0.499, "洗炼", hsv_bgr(105, 190, 210));
      break;
    case Buttons::Advanced:
      draw_button(f, s, 0.499, "高级洗炼", hsv_bgr(105, 190, 210));
      break;
    case Buttons::Result:
      draw_button(f, s, 0.352, "重新洗炼", hsv_bgr(15, 190, 220));
      draw_button(f, s, 0.702, "替换", hsv_bgr(105, 190, 210));
      break;
    case Buttons::None:
      break;
  }
  if (s.dialog != Dialog::None) draw_dialog(f, s);
  if (s.noise > 0) testkit::noise(f, s.noise);
  return f;
}

Screen sample_screen(int index) {
  static const char* names[] = {"盾兵穿透力", "盾兵生命值", "矛兵穿透力", "矛兵生命值", "射手穿透力", "射手生命值"};
  // One pet's full orange cap per attribute kind; tiers cap at 15/30/50/70/100 %.
  static const double full[] = {19.16, 26.83, 19.16, 26.83, 19.16, 26.83};
  static const char* tiers[] = {"white", "green", "blue", "purple", "orange", "orange_max"};
  static const double ratio[] = {0.15, 0.3, 0.5, 0.7, 1.0, 1.0};
  static const double deltas[] = {0.03, -0.02, 0.0, 0.07, -0.05, 0.11, -0.09, 0.0, 0.04, -0.01, 0.25, -0.3};
  Screen s;
  s.low_stones = 317 + index * 7;
  s.high_stones = 82 + index;
  for (int i = 0; i < 6; ++i) {
    const int t = (index + i * 2) % 6;
    Row r;
    r.name = names[i];
    r.tier = tiers[t];
    r.cap = std::round(full[i] * ratio[t] * 100.0) / 100.0;
    const double lo = t == 0 ? 0.1 : full[i] * (t >= 5 ? 1.0 : ratio[t - 1]);
    r.cur = t == 5 ? r.cap : std::round((lo + (r.cap - lo) * (0.3 + 0.1 * ((index + i) % 5))) * 100.0) / 100.0;
    const double d = deltas[(index * 5 + i * 3) % 12];
    if (d != 0.0) r.delta = d;
    s.rows.push_back(r);
  }
  return s;
}

}  // namespace testkit::refine
