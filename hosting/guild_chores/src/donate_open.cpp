// Opening one alliance technology's donation detail, and the technology the
// game recommends with its green thumb-up badge.

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "common/tally.h"
#include "common/text.h"
#include "donate_rows.h"
#include "guild_chores/alliance_mixin.h"

namespace guild_chores {
namespace {

constexpr std::array<std::string_view, 3> LOCK_WORDS = {"未解锁", "尚未开放", "解锁条件"};

}  // namespace

void HostingAllianceMixin::_remember_tech(const nlohmann::ordered_json& tab, const nlohmann::ordered_json& swipes,
                                          const std::string& name, FracPoint pos) {
  nlohmann::ordered_json rec = nlohmann::ordered_json::object();
  rec["tab"] = tab;
  rec["swipes"] = swipes;
  rec["name"] = name;
  rec["pos"] = nlohmann::ordered_json::array({common::round4(pos.x), common::round4(pos.y)});
  donate_tech = std::move(rec);
}

TechOpen HostingAllianceMixin::_try_open_donate_tech(FracPoint pos, const std::string& label) {
  using State = TechOpen::State;
  if (!ch->click(pos) || !settle(0.8)) return {State::failed, std::nullopt, "科技详情打开失败或已停止"};
  const auto detail = ocr();
  const auto rows = autopilot::_as_rows(detail);
  const auto button = _resource_donate_button(detail);
  const bool locked =
      std::any_of(rows.begin(), rows.end(), [](const auto& r) { return common::contains_any(r.text, LOCK_WORDS); });
  if (button && !locked && _resource_donate_lit(ch->grab().value_or(common::Frame()), *button)) {
    log("联盟科技：已确认可用资源捐献详情" + (label.empty() ? std::string() : "（" + label + "）"));
    return {State::opened, pos, ""};
  }
  const bool window =
      std::any_of(rows.begin(), rows.end(), [](const auto& r) { return common::contains(r.text, "捐献奖励"); });
  if (window) {
    if (!ch->click(detail::DETAIL_CLOSE) || !sleep(0.5))
      return {State::failed, std::nullopt, "不可捐献科技详情关闭失败"};
  } else if (!detail::tech_title(rows)) {
    // Something covers the list: a lock prompt.
    if (!ch->key("esc") || !sleep(0.5)) return {State::failed, std::nullopt, "科技锁定提示关闭失败"};
  }
  if (!detail::tech_title(ocr())) return {State::failed, std::nullopt, "跳过不可捐献科技后未返回列表"};
  log("联盟科技：跳过锁定或资源捐献不可用的科技");
  return {State::skipped, std::nullopt, ""};
}

TechOpen HostingAllianceMixin::_open_thumb_tech(const std::optional<autopilot::ThumbTech>& thumb, const OcrLines& lines,
                                                const nlohmann::ordered_json& tab_idx,
                                                const nlohmann::ordered_json& swipes) {
  using State = TechOpen::State;
  if (!thumb) return {State::failed, std::nullopt, ""};
  const std::string& tname = thumb->name;
  TechOpen first = _try_open_donate_tech(thumb->pos, tname.empty() ? "绿色大拇指推荐" : tname);
  if (first.state == State::failed) return first;
  FracPoint target = thumb->pos;
  if (first.state == State::skipped) {
    // The tap may have landed beside the icon: once more at the name's own spot.
    if (tname.empty()) return first;
    const auto alt = autopilot::_find_saved_tech_pos(lines, nlohmann::json{{"name", tname}});
    if (!alt.pos || alt.maxed) return first;
    if (std::max(std::abs(alt.pos->x - target.x), std::abs(alt.pos->y - target.y)) <= 0.02) return first;
    TechOpen second = _try_open_donate_tech(*alt.pos, tname);
    if (second.state != State::opened) return second;
    target = *alt.pos;
  }
  _remember_tech(tab_idx, swipes, tname, target);
  return {State::opened, target, ""};
}

}  // namespace guild_chores
