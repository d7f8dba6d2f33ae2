// The beast page's dialogs: one account's own settings, the window choice
// and the daily beast level prompt.
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/whole_numbers.h"
#include "common/json_values.h"
#include "common/text.h"
#include "panel_look.h"
#include "titan_board/titan_panel.h"
#include "titan_muster/buttons.h"
#include "titan_muster/levels.h"
#include "titan_runner/rally_params.h"
#include "ui_kit/window_picker.h"

namespace titan_board {

using detail::q;

namespace {

QFont font_of(int px) {
  QFont f(q(ui_kit::palette_value("UI_FONT", "Microsoft YaHei UI")));
  f.setPixelSize(px);
  return f;
}

// A row of label and field; `padx`/`pady` pad it on each side inside the body.
QHBoxLayout* dialog_row(QWidget* body, const QString& label, const QFont& font, int label_width, int padx, int pady) {
  auto* r = new QHBoxLayout();
  r->setContentsMargins(padx, pady, padx, pady);
  auto* l = new QLabel(label, body);
  l->setFont(font);
  l->setFixedWidth(label_width);
  l->setStyleSheet(detail::label_style("TXT_PRIMARY"));
  r->addWidget(l);
  body->layout()->addItem(r);
  return r;
}

// The rows' parent, 18 from the sides and 4 from header and footer; as a card
// it is framed on the card colour.
QWidget* dialog_body(QDialog* dlg, bool card) {
  auto* holder = new QWidget(dlg);
  auto* hv = new QVBoxLayout(holder);
  hv->setContentsMargins(18, 4, 18, 4);
  auto* body = new QFrame(holder);
  body->setObjectName("beast_dialog_body");
  if (card)
    body->setStyleSheet(q("#beast_dialog_body{background:" + detail::colour("GLASS_CARD") + ";border:1px solid " +
                          detail::colour("GLASS_BORDER") + ";border-radius:10px;}"));
  auto* v = new QVBoxLayout(body);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  hv->addWidget(body, card ? 1 : 0);
  static_cast<QBoxLayout*>(dlg->layout())->addWidget(holder, card ? 1 : 0);
  return body;
}

// The prompt binds no keys: Escape leaves it open.
class NoEscape : public QObject {
 public:
  explicit NoEscape(QWidget* window) : QObject(window) { window->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    return event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
  }
};

}  // namespace

std::pair<QComboBox*, QLineEdit*> beast_level_fields(QWidget* body, const RowMaker& row, const Json& p,
                                                     const QFont& font) {
  auto* r1 = row("巨兽等级:");
  auto* level = new QComboBox(body);
  level->setObjectName("beast_level");
  level->setFont(font);
  level->setFixedWidth(90);
  for (const auto& l : BEAST_LEVELS()) level->addItem(q(l));
  level->setCurrentText(q(beast_level_text(p.contains("level") ? p["level"] : Json())));
  r1->addWidget(level);
  r1->addStretch(1);
  auto* r2 = row("备选等级:");
  auto* fallback = new QLineEdit(q(levels_text(p.contains("fallback") ? p["fallback"] : Json())), body);
  fallback->setObjectName("beast_fallback");
  fallback->setFont(font);
  fallback->setFixedWidth(90);
  fallback->setPlaceholderText("如 7,6");
  r2->addWidget(fallback);
  r2->addStretch(1);
  return {level, fallback};
}

// ---- one account's own settings -------------------------------------------------------

BeastProfileDialog::BeastProfileDialog(QWidget* parent, const std::string& name, const Json& base, const Json& current,
                                       std::function<void(std::optional<Json>)> on_done, BoardRoot* root)
    : QDialog(parent), on_done_(std::move(on_done)), root_(root) {
  setObjectName("beast_profile_dialog");
  ui_kit::init_dialog(this, q(name + " 的巨兽设置"), 430, 420);
  ui_kit::header(this, q(name + " 单独设置"), "修改后仅这个号生效；点「跟随默认」可清除单独设置。", "⚔", COLOR_BEAST);
  Json p = base;
  if (current.is_object()) common::update_members(p, current);
  QWidget* body = dialog_body(this, true);
  const QFont font = font_of(12);
  const RowMaker row = [body, font](const QString& label) { return dialog_row(body, label, font, 100, 14, 6); };
  std::tie(level, fallback) = beast_level_fields(body, row, p, font);
  auto* r3 = row("集结时间:");
  minutes = new QComboBox(body);
  minutes->setObjectName("beast_minutes");
  minutes->setFont(font);
  minutes->setFixedWidth(110);
  for (int m : titan_muster::RALLY_MINUTES) minutes->addItem(QString::number(m) + "分钟");
  ui_kit::show_menu_text(minutes, q(common::stored_number_text(p.value("minutes", Json(3))) + "分钟"));
  r3->addWidget(minutes);
  r3->addStretch(1);
  auto* r4 = row("出征方式:");
  shield = new QCheckBox("只派 1 个盾兵", body);
  shield->setObjectName("beast_shield");
  shield->setFont(font);
  shield->setStyleSheet(detail::shield_box_style());
  shield->setChecked(common::json_truthy(p.value("shield", Json(false))));
  r4->addWidget(shield);
  r4->addStretch(1);
  auto* r5 = row("发起次数上限:");
  max_launch = new QLineEdit(q(common::stored_number_text(p.value("max_launch", Json(0)))), body);
  max_launch->setObjectName("beast_max_launch");
  max_launch->setFont(font);
  max_launch->setFixedWidth(72);
  r5->addWidget(max_launch);
  auto* hint = new QLabel("0 = 不限", body);
  hint->setFont(font_of(11));
  hint->setStyleSheet(detail::label_style("TXT_MUTED"));
  hint->setContentsMargins(6, 0, 6, 0);
  r5->addWidget(hint);
  r5->addStretch(1);
  static_cast<QVBoxLayout*>(body->layout())->addStretch(1);
  QWidget* foot = ui_kit::footer(this);
  // 跟随默认 alone on the left; 取消 just left of 保存 on the right.
  QPushButton* follow = ui_kit::button(
      foot, "跟随默认", [this] { follow_default(); }, "secondary", 88);
  follow->setObjectName("beast_follow_default");
  auto* bar = static_cast<QHBoxLayout*>(foot->layout());
  bar->removeWidget(follow);
  bar->insertWidget(0, follow);
  ui_kit::button(
      foot, "取消", [this] { cancel(); }, "secondary", 76)
      ->setObjectName("beast_cancel");
  ui_kit::button(
      foot, "保存", [this] { save(); }, "primary", 88)
      ->setObjectName("beast_save");
  ui_kit::show_dialog(this);
}

void BeastProfileDialog::lift() {
  raise();
  activateWindow();
}

void BeastProfileDialog::finish(std::optional<Json> result) {
  const bool first = !_done_fired;
  _done_fired = true;
  // Closed before the caller learns the outcome; a later ending only asks again.
  ui_kit::close(this);
  if (first && on_done_) on_done_(std::move(result));
}

void BeastProfileDialog::save() {
  RallyFields f;
  f.level = level->currentText().toStdString();
  f.fallback = fallback->text().toStdString();
  f.minutes = ui_kit::menu_text(minutes).toStdString();
  f.shield = shield->isChecked();
  f.max_launch = max_launch->text().toStdString();
  Json result;
  try {
    result = beast_parse_fields(f);
  } catch (const FieldError& e) {
    if (root_)
      root_->warn(this, e.what());
    else
      ui_kit::messagebox::showwarning("提示", q(e.what()), this);
    return;
  }
  finish(result);
}

void BeastProfileDialog::follow_default() { finish(Json::object()); }

void BeastProfileDialog::cancel() { finish(std::nullopt); }

// The window's close button ends the dialog as 取消 does. QDialog's own
// handling would go through reject() and back into cancel(), which has
// nothing left to do, and the close would be refused.
void BeastProfileDialog::closeEvent(QCloseEvent* event) {
  event->accept();
  if (_done_fired) return;
  hide();
  finish(std::nullopt);
}

void TitanMusterPanel::_edit_profile(const Json& account) {
  if (root_.beast_active()) {
    root_.info(this, "请先停止自动巨兽再修改单号设置");
    return;
  }
  Json base;
  try {
    base = _base_params();
  } catch (const FieldError& e) {
    root_.warn(this, std::string("默认设置有误: ") + e.what());
    return;
  }
  const std::string key = titan_muster::profile_key(account);
  if (auto it = _profile_dialogs.find(key); it != _profile_dialogs.end() && it->second && it->second->winfo_exists()) {
    it->second->lift();
    return;
  }
  const std::string name = _account_name(account);
  QPointer<TitanMusterPanel> self(this);
  auto on_done = [self, key, name](std::optional<Json> result) {
    if (!self) return;
    self->_profile_dialogs.erase(key);
    if (!result) return;
    std::string msg;
    if (result->is_object() && !result->empty()) {
      self->_profiles[key] = *result;
      msg = "已保存「" + name + "」独立设置";
    } else {
      self->_profiles.erase(key);
      msg = "「" + name + "」已恢复跟随默认";
    }
    // The shared values as they stand now, so a change saved while the
    // dialog was open is kept; the saved ones when the fields are invalid.
    Json shared;
    try {
      shared = self->_base_params();
    } catch (const FieldError&) {
      shared = titan_runner::params_for(self->_settings());
      shared.erase("profiles");
    }
    // Told as saved only once it is written; a return to the defaults holds
    // in this run whether or not the file took it.
    const bool told_unsaved = !self->_persist(shared) && self->_profiles.contains(key);
    if (told_unsaved) msg = "设置保存失败，单独设置只在本次运行有效";
    self->_render_table();
    self->root_.toast(self, msg, told_unsaved ? "warn" : "ok");
  };
  auto* dlg =
      new BeastProfileDialog(window(), name, base, _profiles.contains(key) ? _profiles[key] : Json(), on_done, &root_);
  _profile_dialogs[key] = dlg;
}

// ---- window choice --------------------------------------------------------------------

void TitanMusterPanel::_choose_windows() {
  if (root_.beast_active()) {
    root_.info(this, "请先停止自动巨兽，再更换运行窗口");
    return;
  }
  const int cap = root_.max_windows();
  ui_kit::PickerSetup choice;
  choice.name = "beast_choose";
  choice.window_title = "选择模拟器窗口";
  choice.heading = "选择巨兽窗口";
  choice.empty_text = "未找到可用模拟器窗口，请打开模拟器后重试。";
  choice.hint_size = 11;
  choice.tick_colour = COLOR_BEAST;
  choice.subtitle = q("勾选要运行的模拟器窗口，最多 " + std::to_string(cap) + " 个。");
  choice.glyph = "⚔";
  choice.glyph_colour = COLOR_BEAST;
  QPointer<TitanMusterPanel> self(this);
  choice.list = [self] {
    std::vector<ui_kit::PickerWindow> out;
    if (!self) return out;
    self->_refresh_win_list(false);
    for (const auto& w : self->_available_windows)
      out.push_back(
          {std::to_string(w.hwnd), q(w.title), q("窗口 " + std::to_string(w.hwnd)),
           std::find(self->_chosen_hwnds.begin(), self->_chosen_hwnds.end(), w.hwnd) != self->_chosen_hwnds.end()});
    return out;
  };
  // The warning stands over this very dialog, also while an older one is open.
  auto dialog = std::make_shared<QPointer<QDialog>>();
  choice.confirm = [self, cap, dialog](const std::vector<ui_kit::PickerWindow>& picked) {
    if (!self) return false;
    std::vector<long long> chosen;
    for (const auto& p : picked) chosen.push_back(std::stoll(p.key));
    if (static_cast<int>(chosen.size()) > cap) {
      self->root_.warn(dialog->data(), "最多同时运行 " + std::to_string(cap) + " 个窗口");
      return false;
    }
    // A window the list lost while the dialog was open is left out, so the
    // handles and titles stay pairs.
    std::vector<long long> kept;
    std::vector<std::string> titles;
    for (long long h : chosen) {
      auto it = self->_windows_by_hwnd.find(h);
      if (it == self->_windows_by_hwnd.end()) continue;
      kept.push_back(h);
      titles.push_back(it->second.title);
    }
    self->_chosen_hwnds = kept;
    self->_chosen_titles = titles;
    std::set<AccountId> marks;
    for (const auto& m : self->_disabled_accounts)
      if (std::find(kept.begin(), kept.end(), m.first) != kept.end()) marks.insert(m);
    self->_disabled_accounts = marks;
    self->_table_structure.reset();
    try {
      self->_persist();
    } catch (const FieldError&) {
    }
    self->_render_table();
    self->root_.toast(self, "已选择 " + std::to_string(kept.size()) + " 个巨兽窗口", "ok");
    return true;
  };
  *dialog = ui_kit::open_window_picker(this, std::move(choice));
}

// ---- the daily beast level prompt -----------------------------------------------------

QDialog* ask_beast_level(QWidget* parent, BoardRoot& root, std::function<void()> on_done) {
  const auto stored = root.beast_settings();
  const Json p = titan_runner::params_for(stored ? *stored : Json());
  auto* dlg = ui_kit::dialog(parent, "每日巨兽 · 巨兽等级", 440, 300);
  dlg->setObjectName("beast_level_prompt");
  const std::string max = std::to_string(titan_muster::MAX_LEVEL);
  ui_kit::header(dlg, "先设置巨兽等级", q("默认 " + max + " 级，可在「自动巨兽」页按账号单独设置。"), "⚔");
  QWidget* body = dialog_body(dlg, false);
  const QFont font = font_of(12);
  const RowMaker row = [body, font](const QString& label) { return dialog_row(body, label, font, 90, 0, 4); };
  auto [level, fallback] = beast_level_fields(body, row, p, font);
  static_cast<QVBoxLayout*>(body->layout())->addStretch(1);
  QPointer<QDialog> d(dlg);
  auto done = std::make_shared<bool>(false);
  BoardRoot* r = &root;
  auto finish = [d, r, level = level, fallback = fallback, on_done, done](bool save) {
    if (!d || *done) return;
    if (save) {
      const int lv = titan_muster::clamp_level(Json(common::strip(level->currentText().remove("级").toStdString())));
      std::vector<int> fb;
      try {
        for (int l : titan_muster::parse_levels(Json(fallback->text().toStdString())))
          if (l != lv) fb.push_back(l);
      } catch (const titan_muster::LevelError& e) {
        r->warn(d, e.what());
        return;
      }
      const auto before = r->beast_settings();
      Json rec = before && before->is_object() ? *before : Json::object();
      rec["level"] = lv;
      rec["fallback"] = fb;
      r->set_beast_settings(rec);
      // A file that cannot be written is told by the main window; the new
      // record holds for this run all the same.
      r->save_settings();
    }
    *done = true;
    ui_kit::close(d);
    if (on_done) on_done();
  };
  QWidget* foot = ui_kit::footer(dlg);
  // The kit places each button in the bar: the decline left of the confirm.
  ui_kit::button(
      foot, q("用默认 " + max + " 级"), [finish] { finish(false); }, "secondary", 100);
  ui_kit::button(
      foot, "确定，去配置每个号", [finish] { finish(true); }, "primary", 150);
  QObject::connect(dlg, &QDialog::rejected, dlg, [finish] { finish(false); });
  new NoEscape(dlg);
  ui_kit::show_dialog(dlg);
  return dlg;
}

}  // namespace titan_board
