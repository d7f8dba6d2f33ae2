#pragma once
// The hosting page's four status cells, filled from the controller's published view.

#include <string>
#include <utility>
#include <vector>

#include "hosting/account_view.h"
#include "ui_kit/status_strip.h"

namespace frontdesk::hosting {

// (key, caption) of the four cells, in display order.
const std::vector<std::pair<std::string, std::string>>& hosting_status_cells();
ui_kit::StatusStrip* make_hosting_status_strip(QWidget* parent);
// Draws the view's cells; the account cell pulses while a job runs. Nothing without a strip.
void render_status_strip(ui_kit::StatusStrip* strip, const StripView& view);

}  // namespace frontdesk::hosting
