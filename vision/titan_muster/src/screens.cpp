#include "titan_muster/screens.h"

#include <vector>

#include "common/text.h"
#include "titan_muster/finders.h"

namespace titan_muster {
namespace {

constexpr common::FracRegion MARCH_OUT_CORNER{0.5, 0.85, 1.0, 1.0};
constexpr common::FracRegion SEARCH_BAND{0.2, 0.88, 0.8, 1.0};

bool has_any(const common::OcrLines& lines, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (_has(lines, w)) return true;
  return false;
}

}  // namespace

const std::map<std::string, std::string, std::less<>>& SCR_NAMES() {
  static const std::map<std::string, std::string, std::less<>> names = {
      {std::string(SCR_UNKNOWN), "未知界面"},          {std::string(SCR_TOWN), "城镇"},
      {std::string(SCR_SIDEBAR), "队列侧栏"},          {std::string(SCR_MAP), "野外地图"},
      {std::string(SCR_SEARCH), "搜索面板"},           {std::string(SCR_POPUP), "巨兽弹窗"},
      {std::string(SCR_DIALOG), "发起集结弹窗"},       {std::string(SCR_MARCH), "出征页"},
      {std::string(SCR_SAME_TARGET), "目标重复确认框"}};
  return names;
}

std::string screen_name(std::string_view kind) {
  const auto& names = SCR_NAMES();
  const auto it = names.find(kind);
  return it == names.end() ? std::string(kind) : it->second;
}

bool _is_exit_confirm(const common::OcrLines& lines) {
  common::OcrLines norm;
  norm.reserve(lines.size());
  for (const auto& l : lines) norm.push_back({common::remove_spaces(l.text), l.x, l.y});
  bool title = false;
  bool labels = false;
  for (const auto& l : norm) {
    if (common::contains(l.text, "自动加入") && 0.25 < l.x && l.x < 0.75 && 0.07 < l.y && l.y < 0.16) title = true;
    if (0.05 < l.x && l.x < 0.95 && 0.12 < l.y && l.y < 0.92 &&
        common::contains_any(l.text, {"加入队列", "加入兵力", "加入类型", "自动加入持续时间", "重新开启"}))
      labels = true;
  }
  if (title && labels) return false;
  std::string band;
  for (const auto& l : norm) {
    if (l.y < 0.2 || l.y > 0.72) continue;
    std::string t = l.text;
    for (auto phrase : NON_EXIT_PHRASES) t = common::replace_all(t, phrase, "");
    band += t;
  }
  return common::contains_any(band, {"退出游戏", "是否退出", "确定退出"});
}

std::string classify(const common::OcrLines& lines) {
  if (_has(lines, "目标相同") || _has(lines, "依然要发兵") || (_has(lines, "其他队伍") && _has(lines, "发兵")))
    return std::string(SCR_SAME_TARGET);
  if (_has(lines, "全部撤回") || _has(lines, "士兵比例") ||
      (_has(lines, "目标") && _has(lines, "出征", MARCH_OUT_CORNER)))
    return std::string(SCR_MARCH);
  if (_has(lines, "分钟") && _has(lines, "发起集结")) return std::string(SCR_DIALOG);
  if (_has(lines, "推荐实力") || _has(lines, "可能掉落")) return std::string(SCR_POPUP);
  if ((_has(lines, "搜索", SEARCH_BAND) || _has(lines, "追踪", SEARCH_BAND)) &&
      has_any(lines, {"冰原巨兽", "野兽", "级", "生肉", "木材", "煤矿", "铁矿"}))
    return std::string(SCR_SEARCH);
  if (_is_exit_confirm(lines)) return std::string(SCR_UNKNOWN);
  if (_has_queue_tabs(lines)) return std::string(SCR_SIDEBAR);
  if (is_map_view(lines)) return std::string(SCR_MAP);
  if (is_town_view(lines)) return std::string(SCR_TOWN);
  return std::string(SCR_UNKNOWN);
}

}  // namespace titan_muster
