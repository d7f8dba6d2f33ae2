#pragma once
// What the user is told about the settings file: where they act, in Chinese,
// never only on the log page.

#include <QString>

class QMessageBox;
class QWidget;

namespace frontdesk::shell {

// A warning box about the settings file over `parent`: opened at once when
// the parent is on screen, else the first time it is shown. Object name
// "settingsNotice".
QMessageBox* tell_settings_problem(QWidget* parent, const QString& text);

// Says a failed save where the user acted: a warning notice over the
// program's active window (else `fallback`), posted after the current event
// so that the action's own success notice cannot cover it.
void tell_save_failed(QWidget* fallback, const QString& text);

}  // namespace frontdesk::shell
