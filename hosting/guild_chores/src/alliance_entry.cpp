// The alliance page from the home screen, and the input the alliance chores
// send: raw while a donation runs, humanised otherwise.

#include <algorithm>

#include "autopilot/recognition.h"
#include "common/text.h"
#include "guild_chores/alliance_mixin.h"

namespace guild_chores {

bool HostingAllianceMixin::_tap(FracPoint p) { return raw_ ? raw_->click(p) : ch->click(p); }

bool HostingAllianceMixin::_press(const std::string& key) { return raw_ ? raw_->key(key) : ch->key(key); }

std::optional<common::Frame> HostingAllianceMixin::_grab() { return raw_ ? raw_->grab() : ch->grab(); }

bool HostingAllianceMixin::_drag(FracPoint from, FracPoint to, double duration, int steps) {
  return raw_ ? raw_->swipe(from, to, duration, steps) : ch->swipe(from, to, duration, steps);
}

common::Frame HostingAllianceMixin::_frame_now() {
  if (_last_frame) return *_last_frame;
  return _grab().value_or(common::Frame());
}

void HostingAllianceMixin::_keep_first_snapshot(const std::optional<OcrLines>& lines) {
  // The first failure's scene is the one worth keeping.
  if (!result._error_snapshot) _capture_error_snapshot(lines.value_or(OcrLines{}));
}

std::pair<std::optional<OcrLines>, std::string> HostingAllianceMixin::_enter_alliance_page(
    const std::string& task_label) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!_tap(BTN_ALLIANCE) || !settle(1.2)) return {std::nullopt, task_label + "：已停止"};
    if (auto page = wait_screen_text("联盟", {0.0, 0.0, 0.6, 0.12}, 4.0)) return {std::move(page), ""};
    const OcrLines lines = _last_ocr_lines.value_or(OcrLines{});
    const std::string kind = autopilot::classify(lines);
    // Still home: the first tap evidently did nothing.
    if (attempt == 0 && kind == "home") {
      log(task_label + "：联盟页未打开，再次点击联盟按钮");
      continue;
    }
    _keep_first_snapshot(lines);
    std::string summary = "无";
    if (!lines.empty()) {
      std::vector<std::string> texts;
      for (const auto& r : autopilot::_as_rows(lines)) {
        if (texts.size() == 8) break;
        texts.push_back(r.text);
      }
      summary = common::join(texts, "、");
    }
    log(task_label + "：没进入联盟页，当前屏幕 " + kind + "（" + summary + "）");
    break;
  }
  return {std::nullopt, task_label + "：没进入联盟页"};
}

}  // namespace guild_chores
