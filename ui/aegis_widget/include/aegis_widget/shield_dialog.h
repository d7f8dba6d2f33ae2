#pragma once
// The attack protection control (on/off box, settings link, summary) that
// each automation page shows, the registry that keeps every control in step,
// and the settings dialog "受袭保护设置".

#include <functional>
#include <memory>
#include <utility>

#include <QString>

#include "autopilot/shield_settings.h"

class QDialog;
class QFont;
class QWidget;

namespace aegis_widget {

struct Controls {
  QWidget* frame = nullptr;    // not yet placed
  std::function<void()> sync;  // redraws the control from the settings
};

// `on_change` gets the new `enabled` after a click on the box.
Controls build_controls(QWidget* parent, std::shared_ptr<ShieldRoot> root, const QFont* font,
                        std::function<void(bool)> on_change = {});
// Adds a control built elsewhere to the registry.
void register_sync(QWidget* widget, std::function<void()> sync);
// Refreshes every control that still exists; drops the others and the ones whose sync fails.
void _notify_syncs();
std::size_t sync_count();

// The interval as the dialog shows it: "2" for 2.0, "1.5" for 1.5.
QString interval_text(double interval);

QDialog* open_dialog(QWidget* parent, std::shared_ptr<ShieldRoot> root);

}  // namespace aegis_widget
