#pragma once
// The hosting page's four status cells, filled from the controller's view.

#include <string>
#include <utility>
#include <vector>

#include "hosting/hosting_controller.h"
#include "ui_kit/status_strip.h"

namespace frontdesk::hosting {

// (key, caption) of the four cells, in display order.
const std::vector<std::pair<std::string, std::string>>& hosting_status_cells();
ui_kit::StatusStrip* make_hosting_status_strip(QWidget* parent);
// `_render_status_strip`: the jobs and engines just read; nothing without a strip.
void render_status_strip(ui_kit::StatusStrip* strip, HostingController& controller,
                         const std::vector<std::pair<std::string, JobRecord>>& jobs,
                         const std::vector<HostingController*>& engines);

}  // namespace frontdesk::hosting
