#pragma once
// The task exceptions of one role: which hosting tasks this role skips. An
// unticked task follows the unified settings.

#include <QDialog>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "hosting/hosting_tables.h"
#include "hosting_dialogs/dialog_parts.h"

class QCheckBox;
class QLabel;

namespace frontdesk::hosting {

class TaskExceptionsDialog : public QDialog {
 public:
  // `account` is the bound entry, `ident` its exception key (never empty).
  // Reads and writes the role's exceptions.
  TaskExceptionsDialog(std::shared_ptr<TaskExceptions> exceptions, QWidget* page, const HostedEntry& account,
                       const std::string& ident, const std::string& opened_as);

  QCheckBox* choice(const std::string& key) const;
  QString heading() const;
  QString note() const;
  void save();
  void reset();

 private:
  std::shared_ptr<TaskExceptions> exceptions_;
  QWidget* page_;
  std::string ident_;
  std::map<std::string, QCheckBox*> choices_;
  QString heading_;
  QString note_;
};

// Opens the dialog for the account of the page's list with that display
// title; an unidentified role gets the information box instead.
// `inform` shows a box (title, text) over the page.
TaskExceptionsDialog* open_task_exceptions(const DialogParts& parts, QWidget* page, const std::string& title,
                                           const std::function<void(const QString&, const QString&)>& inform);

}  // namespace frontdesk::hosting
