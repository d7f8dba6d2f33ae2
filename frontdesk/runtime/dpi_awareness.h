#pragma once

namespace frontdesk {

// Declares the process per-monitor DPI aware (Windows only), before any
// window or rectangle call: shcore's SetProcessDpiAwareness, or user32's
// SetProcessDPIAware where shcore cannot be reached. An error answer counts
// as done (the awareness was fixed already). Never fails.
void declare_dpi_awareness();

}  // namespace frontdesk
