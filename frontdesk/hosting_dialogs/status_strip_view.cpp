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

void render_status_strip(ui_kit::StatusStrip* strip, HostingController& controller,
                         const std::vector<std::pair<std::string, JobRecord>>& jobs,
                         const std::vector<HostingController*>& engines) {
  if (!strip) return;
  std::vector<ui_kit::StatusItem> items;
  for (const auto& c : controller.snapshots._status_view(jobs, engines)) items.push_back({c.value, c.sub, c.color});
  strip->update(items, !jobs.empty(), jobs.empty() ? std::vector<std::string>{} : std::vector<std::string>{"account"});
}

}  // namespace frontdesk::hosting
