#pragma once
// What the user is told about a settings file that cannot be used as it is.

#include <QString>

class QMessageBox;
class QWidget;

namespace frontdesk::shell {

// A warning box about the settings file over `parent`: opened at once when
// the parent is on screen, else the first time it is shown. Object name
// "settingsNotice".
QMessageBox* tell_settings_problem(QWidget* parent, const QString& text);

}  // namespace frontdesk::shell
