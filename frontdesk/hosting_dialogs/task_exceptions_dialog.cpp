#include "hosting_dialogs/task_exceptions_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <set>

#include "ui_kit/kit.h"

namespace frontdesk::hosting {

namespace {

using ui_kit::qs;

}  // namespace

TaskExceptionsDialog::TaskExceptionsDialog(std::shared_ptr<TaskExceptions> exceptions, QWidget* page,
                                           const HostedEntry& account, const std::string& ident,
                                           const std::string& opened_as)
    : QDialog(page), exceptions_(std::move(exceptions)), page_(page), ident_(ident) {
  const bool role = account.role.has_value() && !(*account.role == RoleRecord{});
  heading_ = role ? qs(role_text(*account.role)) : qs(opened_as + " · ID " + ident);
  note_ = "勾选后仅此角色跳过；不勾选则跟随统一设置。全局关闭的功能不会运行。";
  if (role) {
    std::string old_key = account.game_account_id;
    if (old_key.empty()) old_key = account.role->account.value_or("");
    if (!old_key.empty() && exceptions_->stored_exception_members().count(old_key))
      note_ += "\n旧版按账号 ID 保存的例外无法区分角色，请为此角色重新勾选。";
  }
  ui_kit::init_dialog(this, "托管例外", 470, 580);
  ui_kit::header(this, "托管例外 · " + heading_, note_, "⊘");
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* box = new QWidget(scroll);
  box->setObjectName("exceptionsBox");
  box->setStyleSheet(QString("QWidget#exceptionsBox{background:%1;border-radius:10px;}")
                         .arg(qs(ui_kit::palette_value("GLASS_CARD2", "#1d2230"))));
  auto* bl = new QVBoxLayout(box);
  bl->setAlignment(Qt::AlignTop);
  const std::set<std::string> skipped = exceptions_->_skipped_tasks(account);
  std::map<std::string, bool> switches;
  for (const auto& row : TASKS) switches[std::string(row.key)] = false;
  for (const auto& [k, on] : exceptions_->switches_snapshot()) switches[k] = on;
  for (const auto& row : TASKS) {
    const std::string key(row.key);
    QString text = "跳过 " + qs(row.label);
    if (!switches[key]) text += "（全局已关闭）";
    auto* cb = new QCheckBox(text, box);
    cb->setChecked(skipped.count(key) > 0);
    choices_[key] = cb;
    bl->addWidget(cb);
  }
  scroll->setWidget(box);
  auto* holder = new QWidget(this);
  auto* hl = new QVBoxLayout(holder);
  hl->setContentsMargins(18, 4, 18, 6);
  hl->addWidget(scroll);
  static_cast<QVBoxLayout*>(layout())->addWidget(holder, 1);
  QWidget* bar = ui_kit::footer(this);
  auto* reset_btn = ui_kit::button(
      nullptr, "恢复跟随", [this] { reset(); }, "secondary", 90);
  reset_btn->setParent(bar);
  static_cast<QHBoxLayout*>(bar->layout())->insertWidget(0, reset_btn);
  ui_kit::button(
      bar, "取消", [this] { ui_kit::close(this); }, "secondary", 76);
  ui_kit::button(
      bar, "保存", [this] { save(); }, "primary", 86);
}

QCheckBox* TaskExceptionsDialog::choice(const std::string& key) const {
  auto it = choices_.find(key);
  return it == choices_.end() ? nullptr : it->second;
}

QString TaskExceptionsDialog::heading() const { return heading_; }
QString TaskExceptionsDialog::note() const { return note_; }

void TaskExceptionsDialog::reset() {
  for (auto& [k, cb] : choices_) cb->setChecked(false);
}

void TaskExceptionsDialog::save() {
  std::set<std::string> picked;
  for (const auto& [k, cb] : choices_)
    if (cb->isChecked()) picked.insert(k);
  exceptions_->_set_task_exceptions(ident_, picked);
  ui_kit::close(this);
  ui_kit::toast(page_,
                picked.empty() ? QString("托管例外已清空，跟随统一设置")
                               : "托管例外已保存：跳过 " + QString::number(picked.size()) + " 项",
                "ok");
}

TaskExceptionsDialog* open_task_exceptions(const DialogParts& parts, QWidget* page, const std::string& title,
                                           const std::function<void(const QString&, const QString&)>& inform) {
  for (const auto& e : parts.table_entries()) {
    if ((e.entry.label.empty() ? e.entry.title : e.entry.label) != title) continue;
    // The row's own entry: a role of a list still waiting is hosted nowhere yet.
    const HostedEntry bound = parts.exceptions->_exception_account(e);
    const std::string ident = account_identity(bound);
    if (ident.empty()) {
      if (inform)
        inform(
            "托管例外",
            "该角色还未识别到游戏账号 ID。请先让角色上线并读取档案；未开始托管时可用「刷新状态」，不会领取每日奖励。");
      return nullptr;
    }
    auto* dlg = new TaskExceptionsDialog(parts.exceptions, page, bound, ident, title);
    ui_kit::show_dialog(dlg);
    return dlg;
  }
  return nullptr;
}

}  // namespace frontdesk::hosting
