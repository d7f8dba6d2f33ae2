#include "hosting_dialogs/status_strip_view.h"

namespace frontdesk::hosting {

const std::vector<std::pair<std::string, std::string>>& hosting_status_cells() {
  static const std::vector<std::pair<std::string, std::string>> cells = {
      {"state", "托管状态"}, {"account", "正在执行的子账号"}, {"task", "当前任务"}, {"next", "下一项"}};
  return cells;
}

ui_kit::StatusStrip* make_hosting_status_strip(QWidget* parent) {
  return new ui_kit::StatusStrip(parent, hosting_status_cells());
}

void render_status_strip(ui_kit::StatusStrip* strip, const StripView& view) {
  if (!strip) return;
  std::vector<ui_kit::StatusItem> items;
  for (const auto& c : view.cells) items.push_back({c.value, c.sub, c.color});
  strip->update(items, view.busy, view.busy ? std::vector<std::string>{"account"} : std::vector<std::string>{});
}

}  // namespace frontdesk::hosting
