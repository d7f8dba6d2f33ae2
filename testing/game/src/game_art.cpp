#include "testing/game/game_art.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "testing/synthetic.h"

namespace simgame {

namespace {

using cv::Point;
using cv::Scalar;

// A square of side `s` at (x, y): points and boxes in its own ratios.
struct Square {
  double x, y, s;
  Point p(double fx, double fy) const { return {int(std::lround(x + fx * s)), int(std::lround(y + fy * s))}; }
  cv::Rect r(double fx1, double fy1, double fx2, double fy2) const {
    const Point a = p(fx1, fy1), b = p(fx2, fy2);
    return {a, b};
  }
  int len(double f) const { return std::max(1, int(std::lround(f * s))); }
};

void box(cv::Mat& f, const Square& q, double x1, double y1, double x2, double y2, Scalar c) {
  cv::rectangle(f, q.r(x1, y1, x2, y2), c, cv::FILLED, cv::LINE_AA);
}

void poly(cv::Mat& f, const Square& q, std::initializer_list<std::pair<double, double>> pts, Scalar c) {
  std::vector<Point> v;
  for (const auto& [x, y] : pts) v.push_back(q.p(x, y));
  cv::fillConvexPoly(f, v, c, cv::LINE_AA);
}

void disc(cv::Mat& f, const Square& q, double cx, double cy, double r, Scalar c) {
  cv::circle(f, q.p(cx, cy), q.len(r), c, cv::FILLED, cv::LINE_AA);
}

// A plate with a darker rim, the ground of every icon.
void plate(cv::Mat& f, const Square& q, Scalar c) {
  box(f, q, 0, 0, 1, 1, c * 0.5);
  box(f, q, 0.08, 0.08, 0.92, 0.92, c);
}

void draw(cv::Mat& f, Icon icon, const Square& q) {
  const Scalar white(245, 245, 245), dark(30, 30, 30), gold(40, 200, 250), yellow(30, 220, 255);
  switch (icon) {
    case Icon::WarCall:
      plate(f, q, Scalar(40, 40, 200));
      poly(f, q, {{0.18, 0.42}, {0.82, 0.18}, {0.82, 0.82}, {0.18, 0.58}}, gold);
      box(f, q, 0.12, 0.38, 0.3, 0.62, white);
      disc(f, q, 0.72, 0.5, 0.1, Scalar(20, 20, 120));
      break;
    case Icon::SupplyCan:
      plate(f, q, Scalar(60, 110, 60));
      box(f, q, 0.25, 0.22, 0.75, 0.85, Scalar(30, 130, 240));
      box(f, q, 0.25, 0.42, 0.75, 0.58, white);
      box(f, q, 0.3, 0.14, 0.7, 0.24, dark);
      disc(f, q, 0.5, 0.5, 0.06, Scalar(20, 20, 200));
      break;
    case Icon::SupplyChest:
      plate(f, q, Scalar(140, 90, 50));
      box(f, q, 0.15, 0.35, 0.85, 0.85, Scalar(30, 70, 130));
      box(f, q, 0.15, 0.2, 0.85, 0.38, Scalar(40, 100, 170));
      box(f, q, 0.15, 0.5, 0.85, 0.58, gold);
      box(f, q, 0.43, 0.42, 0.57, 0.66, yellow);
      break;
    case Icon::AllianceHelp:
      plate(f, q, Scalar(190, 120, 40));
      poly(f, q, {{0.15, 0.55}, {0.45, 0.3}, {0.6, 0.45}, {0.3, 0.7}}, white);
      poly(f, q, {{0.85, 0.55}, {0.55, 0.3}, {0.4, 0.45}, {0.7, 0.7}}, Scalar(200, 230, 250));
      disc(f, q, 0.5, 0.42, 0.09, gold);
      break;
    case Icon::Survivors:
      plate(f, q, Scalar(60, 160, 60));
      disc(f, q, 0.5, 0.3, 0.14, white);
      poly(f, q, {{0.25, 0.85}, {0.35, 0.5}, {0.65, 0.5}, {0.75, 0.85}}, white);
      box(f, q, 0.7, 0.12, 0.88, 0.3, Scalar(30, 30, 220));
      break;
    case Icon::PetChest:
      plate(f, q, Scalar(200, 140, 40));
      box(f, q, 0.15, 0.4, 0.85, 0.85, Scalar(230, 160, 50));
      box(f, q, 0.15, 0.2, 0.85, 0.42, Scalar(250, 210, 120));
      box(f, q, 0.42, 0.35, 0.58, 0.6, white);
      break;
    case Icon::SignCheck: {
      const Scalar green(60, 200, 60);
      const std::vector<Point> tick = {q.p(0.1, 0.5), q.p(0.4, 0.82), q.p(0.92, 0.18)};
      cv::polylines(f, tick, false, green, q.len(0.2), cv::LINE_AA);
      break;
    }
    case Icon::CaveBadge:
      disc(f, q, 0.5, 0.5, 0.48, yellow);
      box(f, q, 0.42, 0.16, 0.58, 0.6, dark);
      disc(f, q, 0.5, 0.78, 0.09, dark);
      break;
    case Icon::CaveBadgeAlt:
      poly(f, q, {{0.5, 0.02}, {0.98, 0.96}, {0.02, 0.96}}, yellow);
      box(f, q, 0.44, 0.3, 0.56, 0.7, dark);
      disc(f, q, 0.5, 0.84, 0.07, dark);
      break;
    case Icon::IntelDone:
      plate(f, q, Scalar(60, 170, 60));
      cv::polylines(f, std::vector<Point>{q.p(0.2, 0.5), q.p(0.42, 0.75), q.p(0.82, 0.25)}, false, white, q.len(0.14),
                    cv::LINE_AA);
      break;
    case Icon::IntelButton:
      plate(f, q, Scalar(120, 60, 30));
      disc(f, q, 0.5, 0.5, 0.32, Scalar(230, 190, 80));
      disc(f, q, 0.5, 0.5, 0.18, Scalar(120, 60, 30));
      box(f, q, 0.46, 0.1, 0.54, 0.9, white);
      box(f, q, 0.1, 0.46, 0.9, 0.54, white);
      break;
    case Icon::IntelExpert:
      plate(f, q, Scalar(130, 50, 130));
      disc(f, q, 0.5, 0.34, 0.16, gold);
      poly(f, q, {{0.22, 0.85}, {0.32, 0.55}, {0.68, 0.55}, {0.78, 0.85}}, gold);
      box(f, q, 0.12, 0.12, 0.3, 0.3, white);
      break;
  }
}

void bottom_bar(common::Frame& f, bool town) {
  const cv::Rect bar(0, f.rows * 9 / 10, f.cols, f.rows - f.rows * 9 / 10);
  f(bar).setTo(Scalar(30, 26, 22));
  const char* const labels[] = {"探险", "英雄", "背包", "商店", "联盟", town ? "野外" : "城镇"};
  const double xs[] = {0.105, 0.27, 0.43, 0.584, 0.75, 0.9};
  for (int i = 0; i < 6; ++i) testkit::text(f, labels[i], {xs[i], 0.955}, 20, Scalar(255, 255, 255));
}

}  // namespace

const IconFacts& facts(Icon icon) {
  for (const auto& f : ICONS)
    if (f.icon == icon) return f;
  throw std::invalid_argument("simgame: no icon");
}

void paint_icon(common::Frame& f, Icon icon, common::FracPoint at, int side_px) {
  const double s = side_px;
  const Square q{at.x * f.cols - s / 2, at.y * f.rows - s / 2, s};
  draw(f, icon, q);
}

void paint_icon(common::Frame& f, Icon icon, common::FracPoint at) {
  paint_icon(f, icon, at, static_cast<int>(std::lround(facts(icon).screen_px * f.cols / 540.0)));
}

common::Frame icon_picture(Icon icon) {
  const IconFacts& i = facts(icon);
  const int side = static_cast<int>(std::lround(i.screen_px * i.ref_width / 540.0));
  // The check mark is matched as a mask of its green strokes.
  if (icon == Icon::SignCheck) {
    common::Frame colour(side, side, CV_8UC3, Scalar(0, 0, 0));
    draw(colour, icon, Square{0, 0, double(side)});
    common::Frame hsv, mask;
    cv::cvtColor(colour, hsv, cv::COLOR_BGR2HSV);
    cv::inRange(hsv, Scalar(36, 90, 140), Scalar(85, 255, 255), mask);
    return mask;
  }
  // The cave badges are cut with a little of the page around them, which
  // the program's mask leaves out.
  const bool ringed = icon == Icon::CaveBadge || icon == Icon::CaveBadgeAlt;
  const int pad = ringed ? 3 : 0;
  common::Frame out(side + 2 * pad, side + 2 * pad, CV_8UC3, Scalar(44, 36, 30));
  draw(out, icon, Square{double(pad), double(pad), double(side)});
  return out;
}

void paint_town(common::Frame& f, int shade) {
  f.setTo(Scalar(70 + shade % 16, 96, 84));
  // Paths between the buildings.
  const int w = f.cols, h = f.rows;
  for (int i = 0; i < 5; ++i)
    cv::line(f, {0, h * (18 + 15 * i) / 100}, {w, h * (12 + 15 * i) / 100}, Scalar(120, 150, 150), w / 60);
  // The buildings: a lit wall, a roof and a door each, at fixed places.
  unsigned seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  for (int i = 0; i < 26; ++i) {
    const int bx = static_cast<int>(w * (0.12 + 0.72 * (next() % 1000) / 1000.0));
    const int by = static_cast<int>(h * (0.14 + 0.70 * (next() % 1000) / 1000.0));
    const int bw = w / 14 + static_cast<int>(next() % (w / 12));
    const int bh = h / 30 + static_cast<int>(next() % (h / 24));
    const Scalar wall(90 + next() % 120, 90 + next() % 120, 90 + next() % 120);
    cv::rectangle(f, cv::Rect(bx - bw / 2, by - bh / 2, bw, bh), wall, cv::FILLED);
    const std::vector<Point> roof = {{bx - bw / 2 - 3, by - bh / 2}, {bx + bw / 2 + 3, by - bh / 2}, {bx, by - bh}};
    cv::fillConvexPoly(f, roof, Scalar(40 + next() % 60, 40 + next() % 60, 120 + next() % 100));
    cv::rectangle(f, cv::Rect(bx - bw / 8, by, bw / 4, bh / 2), Scalar(30, 40, 50), cv::FILLED);
  }
  // The buildings the routes lead to, each a block of its own colour.
  const Scalar colours[] = {Scalar(60, 120, 170), Scalar(200, 120, 200), Scalar(40, 60, 160), Scalar(220, 220, 220)};
  for (std::size_t i = 0; i < BUILDINGS.size(); ++i) {
    const auto at = BUILDINGS[i].at;
    cv::rectangle(f, cv::Rect(int(w * (at.x - 0.06)), int(h * (at.y - 0.03)), w * 12 / 100, h * 6 / 100), colours[i],
                  cv::FILLED);
    cv::rectangle(f, cv::Rect(int(w * (at.x - 0.03)), int(h * (at.y - 0.01)), w * 6 / 100, h * 4 / 100),
                  colours[i] * 0.5, cv::FILLED);
  }
  bottom_bar(f, true);
}

void paint_world(common::Frame& f, int shade) {
  f.setTo(Scalar(200 - shade % 16, 190, 180));
  const int w = f.cols, h = f.rows;
  for (int y = 0; y < h; y += h / 12)
    for (int x = (y / (h / 12)) % 2 * (w / 10); x < w; x += w / 5)
      cv::circle(f, {x, y}, w / 30, Scalar(170, 160, 150), cv::FILLED);
  bottom_bar(f, false);
}

}  // namespace simgame
