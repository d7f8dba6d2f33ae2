// The alliance page from the home screen.

#include <algorithm>

#include "autopilot/recognition.h"
#include "common/text.h"
#include "guild_chores/alliance_mixin.h"

namespace guild_chores {

common::Frame HostingAllianceMixin::_frame_now() {
  if (_last_frame) return *_last_frame;
  return ch->grab().value_or(common::Frame());
}

void HostingAllianceMixin::_keep_first_snapshot(const std::optional<OcrLines>& lines) {
  // The first failure's scene is the one worth keeping.
  // No lines (no picture came) keep the session's last read with the frame.
  if (!result._error_snapshot) _capture_error_snapshot(lines);
}

std::pair<std::optional<OcrLines>, std::string> HostingAllianceMixin::_enter_alliance_page(
    const std::string& task_label) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!ch->click(BTN_ALLIANCE) || !settle(1.2)) return {std::nullopt, task_label + "：已停止"};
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
