#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "autopilot/session.h"
#include "common/tally.h"
#include "common/text.h"
#include "side_chores/steps.h"
#include "side_chores/toolkit.h"

namespace side_chores {
namespace {

constexpr common::FracRegion ALLY_TAB{0.5, 0.15, 0.96, 0.215};
constexpr common::FracRegion OWN_TAB{0.05, 0.15, 0.5, 0.215};
constexpr common::FracRegion CLAIM_BOX{0.25, 0.78, 0.75, 0.92};
constexpr int STRIP_TOP = 143;
constexpr int STRIP_BOTTOM = 149;
constexpr double SELECTED_SHARE = 0.55;
constexpr int NEAR_WHITE = 195;
constexpr int MAX_PASSES = 12;

using Signature = std::vector<std::pair<std::string, double>>;

Signature page_signature(const common::OcrLines& rows) {
  Signature out;
  for (const auto& l : rows) {
    if (0.23 < l.y && l.y < 0.86) out.emplace_back(clean(l.text), common::round_places(l.y, 2));
  }
  return out;
}

std::vector<common::FracPoint> share_buttons(const common::OcrLines& rows) {
  std::vector<common::FracPoint> out;
  for (const auto& l : rows) {
    if (0.66 < l.x && l.x < 0.94 && 0.23 < l.y && l.y < 0.86 && clean(l.text) == "分享") out.push_back({l.x, l.y});
  }
  std::sort(out.begin(), out.end(), [](const common::FracPoint& a, const common::FracPoint& b) {
    return std::tie(a.y, a.x) < std::tie(b.y, b.x);
  });
  return out;
}

}  // namespace

std::optional<common::FracPoint> pet_panel(const common::OcrLines& rows) {
  return point(rows, {"联盟宝藏"}, {0.28, 0.08, 0.72, 0.15});
}

bool pet_tab_selected(const Session& s, const common::OcrLines& rows, bool own) {
  if (!pet_panel(rows)) return false;
  if (!point(rows, {own ? "我的分享" : "盟友分享"}, own ? OWN_TAB : ALLY_TAB)) return false;
  if (!own && point(rows, {"今日剩余领取次数"}, {0.15, 0.21, 0.85, 0.26}, false)) return true;
  const auto frame = resize(visual(s), LAYOUT);
  if (!frame || frame->channels() != 3) return false;
  const cv::Range cols = own ? cv::Range(81, 145) : cv::Range(261, 326);
  const cv::Mat strip = (*frame)(cv::Range(STRIP_TOP, STRIP_BOTTOM + 1), cols);
  int white = 0;
  for (int r = 0; r < strip.rows; ++r) {
    for (int c = 0; c < strip.cols; ++c) {
      const cv::Vec3b p = strip.at<cv::Vec3b>(r, c);
      if (std::min({p[0], p[1], p[2]}) > NEAR_WHITE) ++white;
    }
  }
  return static_cast<double>(white) / static_cast<double>(strip.total()) > SELECTED_SHARE;
}

bool pet_alliance(Session& s, common::FracPoint entry) {
  const auto ally_page = [&s](const common::OcrLines& r) { return pet_tab_selected(s, r, false); };
  const auto my_page = [&s](const common::OcrLines& r) { return pet_tab_selected(s, r, true); };
  if (!tap(s, entry)) return false;
  const auto panel = read_until(s, [](const common::OcrLines& r) { return pet_panel(r).has_value(); });
  if (!tap(s, point(panel, {"盟友分享"}, ALLY_TAB))) return false;
  auto rows = read_until(s, ally_page);
  if (!rows) return false;

  const auto claim = point(*rows, {"一键领取"}, CLAIM_BOX);
  if (claim && color_at(visual(s), *claim, {0.13, 0.024}, {39, 88}) >= 0.45) {
    if (!tap(s, claim) || !close_reward(s, ally_page)) return false;
    s.log("宠物联盟宝藏：已一键领取盟友分享");
    rows = read_until(s, ally_page);
  }
  if (!tap(s, point(rows, {"我的分享"}, OWN_TAB))) return false;

  int shared = 0;
  std::optional<Signature> previous;
  const auto done = [&] { s.log("宠物联盟宝藏：本轮分享 " + std::to_string(shared) + " 个宝箱"); };
  for (int pass = 0; pass < MAX_PASSES; ++pass) {
    const auto page = read_until(s, my_page);
    if (!page) return false;
    const auto buttons = share_buttons(*page);
    if (!buttons.empty()) {
      const common::FracPoint b = buttons.front();
      if (!tap(s, b)) return false;
      auto after = read_until(s, [&](const common::OcrLines& r) { return my_page(r) || reward_page(r); });
      if (!after) return false;
      if (reward_page(*after)) {
        if (!close_reward(s, my_page)) return false;
        after = read_until(s, my_page);
      }
      if (!point(after, {"查看", "已分享"}, {b.x - 0.12, b.y - 0.04, b.x + 0.12, b.y + 0.04})) {
        s.log("宠物联盟宝藏：分享后未确认按钮变化，不重复点击");
        return false;
      }
      ++shared;
      previous.reset();
      continue;
    }
    const Signature sig = page_signature(*page);
    if (sig.empty() || (previous && sig == *previous)) {
      done();
      return true;
    }
    previous = sig;
    if (!s._precise_swipe({0.46, 0.8}, {0.46, 0.32}, 0.6, 18) || !s.settle(1.4)) return false;
  }
  // The passes ran out before the end of the list.
  return false;
}

}  // namespace side_chores
