#include "titan_muster/buttons.h"

#include <algorithm>
#include <vector>

#include "common/text.h"
#include "titan_muster/finders.h"

namespace titan_muster {
namespace {

bool has(const std::string& t, std::string_view w) { return common::contains(t, w); }

}  // namespace

const std::map<int, common::FracPoint>& RALLY_MINUTE_POS() {
  static const std::map<int, common::FracPoint> pos = {
      {3, {0.181, 0.466}}, {5, {0.59, 0.466}}, {10, {0.181, 0.525}}, {15, {0.59, 0.525}}};
  return pos;
}

common::FracPoint find_ice_beast_tab(const common::OcrLines& lines) {
  const auto p =
      find_text(lines, [](const std::string& t) { return has(t, "冰原") || has(t, "巨兽"); }, {0.0, 0.62, 1.0, 0.8});
  if (!p) return TAB_ICE_BEAST;
  return {p->x, std::max(0.0, p->y - 0.025)};
}

common::FracPoint find_popup_rally(const common::OcrLines& lines) {
  const auto anchor = find_text(lines, [](const std::string& t) { return has(t, "推荐实力"); });
  const common::FracRegion band = anchor ? common::FracRegion{0.25, anchor->y + 0.01, 0.75, anchor->y + 0.09}
                                         : common::FracRegion{0.25, 0.3, 0.75, 0.72};
  const auto p = find_text(
      lines, [](const std::string& t) { return t.starts_with("集结") && !has(t, "中") && common::cp_len(t) <= 4; },
      band);
  return p ? *p : BTN_POPUP_RALLY;
}

common::FracPoint find_minute_option(const common::OcrLines& lines, int minutes) {
  const std::string label = std::to_string(minutes) + "分";
  for (const auto& l : lines) {
    if (l.y >= 0.4 && l.y <= 0.6 && l.text.starts_with(label)) return {std::max(0.0, l.x - 0.088), l.y};
  }
  const auto& pos = RALLY_MINUTE_POS();
  const auto it = pos.find(minutes);
  return it == pos.end() ? pos.at(3) : it->second;
}

common::FracPoint find_launch_button(const common::OcrLines& lines) {
  const common::OcrLine* choice = nullptr;
  for (const auto& l : lines) {
    if (l.y >= 0.55 && has(l.text, "发起集结") && (!choice || l.y > choice->y)) choice = &l;
  }
  return choice ? common::FracPoint{choice->x, choice->y} : BTN_LAUNCH;
}

common::FracPoint find_shield_plus(const common::OcrLines& lines) {
  const auto p = find_text(lines, [](const std::string& t) { return has(t, "盾兵"); }, {0.1, 0.38, 0.9, 0.85});
  return p ? common::FracPoint{SHIELD_PLUS_X, p->y + SHIELD_PLUS_DY} : BTN_SHIELD_PLUS;
}

common::FracPoint find_recall_all(const common::OcrLines& lines) {
  const auto p = find_text(lines, [](const std::string& t) { return has(t, "撤回"); }, {0.0, 0.85, 0.35, 1.0});
  return p ? common::FracPoint{p->x, std::max(0.0, p->y - 0.055)} : BTN_RECALL_ALL;
}

common::FracPoint find_march_button(const common::OcrLines& lines) {
  const auto p = find_text(lines, [](const std::string& t) { return has(t, "出征"); }, {0.5, 0.88, 1.0, 1.0});
  return p ? *p : BTN_MARCH;
}

std::string summarize(const common::OcrLines& lines, int limit) {
  std::vector<std::string> texts;
  for (const auto& l : lines) {
    if (static_cast<int>(texts.size()) >= limit) break;
    texts.push_back(l.text);
  }
  return common::join(texts, " | ");
}

}  // namespace titan_muster
