#include "hosting_page/hosting_window.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "aegis_widget/shield_dialog.h"
#include "common/json_values.h"
#include "common/text.h"
#include "common/whole_numbers.h"
#include "hosting_dialogs/status_strip_view.h"
#include "hosting_page/account_table.h"
#include "look/geometry.h"
#include "look/pack_row.h"
#include "look/palette.h"
#include "market_runner_form/shop_form.h"
#include "runtime/error_log.h"
#include "look/widget_helpers.h"
#include "ui_kit/kit.h"
#include "ui_kit/status_strip.h"

namespace frontdesk::hosting {

using look::configure;
using look::make_label;
using look::pack;
using look::pack_wrapped;

namespace {

using look::P;
using ui_kit::qs;

constexpr std::array<std::string_view, 4> RECOVER_LABELS = {"15分钟", "20分钟", "25分钟", "30分钟"};

// A transparent container with a box layout of its own, added to `parent`.
QWidget* plain_box(QWidget* parent, bool horizontal) {
  auto* w = new QWidget(parent);
  QBoxLayout* l = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(w)) : new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  return w;
}

QPushButton* run_button(QWidget* parent, const QString& text, int width, const std::string& fg,
                        const std::string& hover, bool secondary, const QFont& font) {
  auto* b = new QPushButton(text, parent);
  b->setFont(font);
  b->setFixedSize(width, 36);
  b->setCursor(Qt::PointingHandCursor);
  QString style = QString(
                      "QPushButton{background:%1;color:%2;border-radius:6px;%3}"
                      "QPushButton:hover{background:%4;}QPushButton:disabled{color:%5;background:%6;}")
                      .arg(qs(fg), qs(secondary ? P().TXT_PRIMARY : std::string("#ffffff")),
                           secondary ? QString("border:1px solid %1;").arg(qs(P().BTN_SEC_BORDER)) : QString(),
                           qs(hover), qs(P().TXT_MUTED), qs(P().BTN_SEC));
  b->setStyleSheet(style);
  return b;
}

}  // namespace

HostingWindow::HostingWindow(const BuiltController& controller, QWidget* parent, std::string initial_mode,
                             PageSettings settings)
    : HostingWindow(PagePort::coordinate(controller), parent, std::move(initial_mode), std::move(settings)) {}

HostingWindow::HostingWindow(std::shared_ptr<PageCoordinator> page, QWidget* parent, std::string initial_mode,
                             PageSettings settings)
    : QWidget(parent, Qt::Window),
      settings_(std::move(settings)),
      initial_mode_(std::move(initial_mode)),
      port_(std::move(page)) {
  // The reminders the controller builds ask the main window's bear squads through the page.
  port_.set_bear_groups_defined([self = QPointer<HostingWindow>(this)] {
    return self && self->bear_groups_defined && self->bear_groups_defined();
  });
  // A saved account scan shows its windows and roles at once.
  port_.set_table_render([self = QPointer<HostingWindow>(this)] {
    if (self) self->_render_account_table_afresh(true);
  });
  setWindowTitle("自动化");
  const QSize size = look::fit_dialog_geometry(this, QSize(1280, 780));
  setMinimumSize(std::min(size.width(), 1060), std::min(size.height(), 620));
  shopbuy_dialog = market_runner_form::open_dialog;
  mining_page_factory = settings_.mining_page;
  beast_page_factory = settings_.beast_page;
  _build();
}

HostingWindow::~HostingWindow() = default;

// ---- helpers ------------------------------------------------------------------------

// A command that throws is written to the error log, as any failing UI
// callback is; the window goes on.
void HostingWindow::guarded(const char* what, const std::function<void()>& fn) { run_guarded(what, fn); }

void HostingWindow::after_checks(std::function<void()> press) {
  QPointer<HostingWindow> self(this);
  port_.after_checks([self, press = std::move(press)] {
    if (self) press();
  });
}

void HostingWindow::toast(const std::string& text, std::string_view kind) {
  if (!text.empty()) ui_kit::toast(this, qs(text), kind);
}

QFrame* HostingWindow::card_frame(QWidget* parent, int width, const char* name) const {
  auto* card = new QFrame(parent);
  // The look is keyed to the object name, so the name comes first.
  if (name) card->setObjectName(name);
  configure(card, {{"fg_color", qs(P().GLASS_CARD)},
                   {"corner_radius", 8},
                   {"border_width", 1},
                   {"border_color", qs(P().GLASS_BORDER)}});
  auto* l = new QVBoxLayout(card);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  if (width > 0) card->setFixedWidth(width);
  return card;
}

void HostingWindow::rename_styled(QWidget* widget, const QString& name) {
  const QString old = "#" + widget->objectName() + "{";
  widget->setObjectName(name);
  widget->setStyleSheet(widget->styleSheet().replace(old, "#" + name + "{"));
}

void HostingWindow::see_through(QScrollArea* area, QWidget* inner) {
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidget(inner);
  area->viewport()->setAutoFillBackground(false);
  inner->setAutoFillBackground(false);
  area->setStyleSheet(QString("QScrollArea#%1{background:transparent;}QWidget#%2{background:transparent;}")
                          .arg(area->objectName(), inner->objectName()));
}

QWidget* HostingWindow::feature_page(QWidget* parent, const QString& feature) const {
  auto* page = new QFrame(parent);
  auto* l = new QVBoxLayout(page);
  l->setContentsMargins(16, 0, 16, 12);
  QFrame* card = card_frame(page);
  l->addWidget(card, 1);
  QLabel* title = make_label(card, feature, P().TXT_PRIMARY, fnt_b_, Qt::AlignCenter);
  QLabel* hint =
      make_label(card, "该功能的页面尚未接入本窗口，正在运行的任务不受影响。", P().TXT_MUTED, fnt_s_, Qt::AlignCenter);
  rename_styled(title, "feature_title");
  card->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
  card->layout()->addWidget(title);
  card->layout()->addWidget(hint);
  card->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
  return page;
}

// ---- build --------------------------------------------------------------------------

void HostingWindow::_build() {
  QPalette base = palette();
  base.setColor(QPalette::Window, QColor(qs(P().BG_BASE)));
  setPalette(base);
  setAutoFillBackground(true);
  const QString family = qs(P().UI_FONT);
  fnt_ = ui_kit::cached_font(this, family, 13);
  fnt_b_ = ui_kit::cached_font(this, family, 14, "bold");
  fnt_s_ = ui_kit::cached_font(this, family, 12);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  QWidget* modes = _build_mode_switch();
  pack(this, modes, 16, 16, 12, 6);
  auto* pages = new QWidget(this);
  pages_layout_ = new QVBoxLayout(pages);
  pages_layout_->setContentsMargins(0, 0, 0, 0);
  root->addWidget(pages, 1);

  hosting_page_ = new QWidget(pages);
  hosting_page_->setObjectName("hosting_page");
  hosting_page_->hide();
  auto* page = new QVBoxLayout(hosting_page_);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  status_strip_ = make_hosting_status_strip(hosting_page_);
  status_strip_->setObjectName("status_strip");
  // The table's render fills the strip through this pointer.
  _status_strip = status_strip_;
  status_strip_->setContentsMargins(16, 0, 16, 6);

  // The side columns keep their widths and only the table's grows; a window
  // narrower than the three columns cuts them at its right edge.
  auto* body = new ClipFrame(hosting_page_);
  body->setObjectName("hosting_body");
  body->setMinimumHeight(260);
  auto* grid = new QHBoxLayout(body->content());
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(6);
  QFrame* left = card_frame(body->content(), 300, "preset_column");
  QFrame* middle = card_frame(body->content(), 0, "account_column");
  middle->setMinimumWidth(430);
  QFrame* right = card_frame(body->content(), 288, "detail_column");
  grid->addWidget(left, 0);
  grid->addWidget(middle, 1);
  grid->addWidget(right, 0);
  pack(hosting_page_, body, 16, 16, 0, 0, 1);

  auto* bar = new QFrame(hosting_page_);
  bar->setObjectName("control_bar");
  configure(bar, {{"fg_color", qs(P().GLASS_CARD)},
                  {"corner_radius", 8},
                  {"border_width", 1},
                  {"border_color", qs(P().GLASS_BORDER)}});
  bar->setFixedHeight(58);
  pack(hosting_page_, bar, 16, 16, 6, 12);

  _build_preset_panel(left);
  _build_detail_panel(right);
  _build_account_column(middle);
  _build_control_bar(bar);
}

void HostingWindow::show_initial_mode() { _switch_mode(initial_mode_); }

QWidget* HostingWindow::_build_mode_switch() {
  auto* frame = new QFrame(this);
  frame->setObjectName("mode_switch");
  configure(frame, {{"fg_color", qs(P().GLASS_CARD)},
                    {"corner_radius", 8},
                    {"border_width", 1},
                    {"border_color", qs(P().GLASS_BORDER)}});
  auto* l = new QHBoxLayout(frame);
  l->setContentsMargins(3, 3, 3, 3);
  l->setSpacing(3);
  mode_group_ = new QButtonGroup(frame);
  mode_group_->setExclusive(true);
  for (std::string_view m : MODES) {
    auto* b = new QPushButton(qs(m), frame);
    b->setCheckable(true);
    b->setFont(fnt_b_);
    b->setFixedHeight(30);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QString("QPushButton{background:transparent;color:%1;border:none;border-radius:6px;}"
                             "QPushButton:hover{background:%2;}QPushButton:checked{background:%3;color:#ffffff;}")
                         .arg(qs(P().TXT_SECOND), qs(P().BTN_SEC_HOVER), qs(P().ACCENT)));
    mode_group_->addButton(b);
    l->addWidget(b, 1);
    const std::string mode(m);
    connect(b, &QPushButton::clicked, this, [this, mode] { guarded("切换页面", [&] { _switch_mode(mode); }); });
  }
  frame->setFixedHeight(36);
  return frame;
}

QAbstractButton* HostingWindow::mode_button(std::string_view mode) const {
  for (QAbstractButton* b : mode_group_->buttons())
    if (b->text() == qs(mode)) return b;
  return nullptr;
}

void HostingWindow::_build_account_column(QFrame* card) {
  auto* head = plain_box(card, true);
  head->setFixedHeight(38);
  auto* hl = static_cast<QHBoxLayout*>(head->layout());
  hl->addWidget(make_label(head, "托管窗口", P().TXT_PRIMARY, fnt_b_));
  lbl_account_count_ = make_label(head, "0 个窗口 · 0 个账号", P().TXT_MUTED, fnt_s_);
  hl->addSpacing(10);
  hl->addWidget(lbl_account_count_);
  hl->addStretch(1);
  btn_refresh_accounts_ = run_button(head, "选择模拟器窗口", 130, P().ACCENT, P().ACCENT_HOVER, false, fnt_s_);
  btn_refresh_accounts_->setFixedHeight(30);
  connect(btn_refresh_accounts_, &QPushButton::clicked, this,
          [this] { guarded("选择模拟器窗口", [this] { _refresh_account_list(); }); });
  hl->addWidget(btn_refresh_accounts_);
  pack(card, head, 12, 12, 10, 6);
  // The account rows are drawn by the account table.
  account_table_ = new QScrollArea(card);
  account_table_->setObjectName("account_table");
  // It scrolls up and down only: its rows are as wide as the table.
  account_table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* rows = new QWidget(account_table_);
  rows->setObjectName("account_rows");
  new QVBoxLayout(rows);
  see_through(account_table_, rows);
  pack(card, account_table_, 8, 8, 0, 8, 1);
}

void HostingWindow::_build_control_bar(QFrame* bar) {
  // Packed as the bar's widgets are, in this order: a bar narrower than
  // them gives the last packed ones less room, never one over another. The
  // pads at its ends count from its outer edge, its border inside them.
  auto* row = new look::PackRow(bar);
  using Side = look::PackRow::Side;
  shield_slot_ = plain_box(bar, true);
  shield_slot_->setObjectName("shield_controls");
  _build_shield_controls(shield_slot_);
  row->pack(shield_slot_, Side::left, look::pad_inside(bar, 14), 0);

  recover_box_ = new QCheckBox("故障自动恢复", bar);
  recover_box_->setFont(fnt_s_);
  const Json saved_recover = settings_.read ? settings_.read("hosting_auto_recover") : Json();
  recover_box_->setChecked(common::json_truthy(saved_recover));
  connect(recover_box_, &QCheckBox::clicked, this, [this](bool on) {
    guarded("故障自动恢复", [&] {
      if (settings_.write) settings_.write("hosting_auto_recover", on);
    });
  });
  row->pack(recover_box_, Side::left, 14, 0);

  const RecoverChoice choice = recover_choice(settings_.read ? settings_.read("hosting_recover_minutes") : Json());
  recover_minutes_menu_ = new QComboBox(bar);
  recover_minutes_menu_->setObjectName("recover_minutes_menu");
  recover_minutes_menu_->setFont(fnt_s_);
  recover_minutes_menu_->setFixedSize(82, 28);
  // Narrow: a label such as "120分钟" keeps its room beside the arrow.
  recover_minutes_menu_->setStyleSheet(
      "QComboBox#recover_minutes_menu{padding:0 4px;}"
      "QComboBox#recover_minutes_menu::drop-down{border:none;width:16px;}");
  for (const auto& c : choice.choices) recover_minutes_menu_->addItem(qs(c));
  recover_minutes_menu_->setCurrentText(qs(choice.label));
  ui_kit::attach_tooltip(recover_minutes_menu_, "故障或被其他设备顶号强制下线后的重连等待时间（15–30分钟）");
  connect(recover_minutes_menu_, &QComboBox::textActivated, this, [this](const QString& text) {
    guarded("重连等待", [&] {
      if (settings_.write) settings_.write("hosting_recover_minutes", recover_minutes_of(text.toStdString()));
    });
  });
  row->pack(recover_minutes_menu_, Side::left, 6, 0, 82);

  btn_refresh_ = run_button(bar, "刷新状态", 98, P().BTN_SEC, P().BTN_SEC_HOVER, true, fnt_b_);
  btn_master_ = run_button(bar, "开始托管", 120, P().ACCENT, P().ACCENT_HOVER, false, fnt_b_);
  btn_pause_ = run_button(bar, "暂停", 88, P().BTN_SEC, P().BTN_SEC_HOVER, true, fnt_b_);
  btn_stop_ = run_button(bar, "停止托管", 108, P().DANGER, P().DANGER_HOVER, false, fnt_b_);
  btn_stop_->setEnabled(false);
  btn_pause_->setEnabled(false);
  ui_kit::attach_tooltip(btn_refresh_, "仅刷新账号状态，不执行任务");
  connect(btn_refresh_, &QPushButton::clicked, this,
          [this] { after_checks([this] { guarded("刷新状态", [this] { port_.inspect_all(); }); }); });
  connect(btn_master_, &QPushButton::clicked, this, [this] {
    after_checks([this] {
      guarded("开始托管", [this] {
        const bool checking = port_.preflight_busy();
        port_.toggle_hosting();
        // The press that starts the window check says so at once; a switch
        // that cannot be repainted does not hold the check back.
        if (!checking && port_.preflight_busy()) {
          try {
            _set_button(btn_master_, QString("检查中…"), false);
          } catch (...) {
          }
        }
      });
    });
  });
  connect(btn_pause_, &QPushButton::clicked, this, [this] { guarded("暂停", [this] { port_.toggle_pause(); }); });
  connect(btn_stop_, &QPushButton::clicked, this, [this] { guarded("停止托管", [this] { port_.stop(); }); });
  row->pack(btn_stop_, Side::right, 8, look::pad_inside(bar, 12), 108);
  row->pack(btn_pause_, Side::right, 8, 0, 88);
  row->pack(btn_master_, Side::right, 8, 0, 120);
  row->pack(btn_refresh_, Side::right, 8, 0, 98);
}

// The protection control every automation page shows, its box switching
// the guard of the hosts that are on.
void HostingWindow::_build_shield_controls(QWidget* slot) {
  const aegis_widget::Controls controls = aegis_widget::build_controls(
      slot, port_.shield_root(), &fnt_,
      [this](bool enabled) { guarded("自动开罩", [&] { port_.shield_toggle(enabled); }); });
  slot->layout()->addWidget(controls.frame);
  shield_box_ = controls.frame->findChild<QCheckBox*>("aegis_enabled");
  _shield_sync = controls.sync;
}

HostingWindow::RecoverChoice HostingWindow::recover_choice(const Json& saved) {
  RecoverChoice out;
  if (common::json_truthy(saved)) {
    if (const std::optional<long long> n = common::json_int(saved)) out.minutes = std::clamp(*n, 5LL, 120LL);
  }
  out.label = std::to_string(out.minutes) + "分钟";
  for (auto l : RECOVER_LABELS) out.choices.emplace_back(l);
  if (std::find(out.choices.begin(), out.choices.end(), out.label) == out.choices.end())
    out.choices.push_back(out.label);
  return out;
}

long long HostingWindow::recover_minutes_of(std::string_view label) {
  static const common::Regex digits(R"(\d+)");
  const auto m = digits.search(label);
  if (!m) return 30;
  // A run of digits too long for a number is far above the cap.
  return std::clamp(common::parse_int_saturated(m->group()).value_or(120), 5LL, 120LL);
}

// ---- detail panel -------------------------------------------------------------------

void HostingWindow::_build_detail_panel(QFrame* parent) {
  auto* head = plain_box(parent, true);
  auto* hl = static_cast<QHBoxLayout*>(head->layout());
  hl->addWidget(make_label(head, "账号详情", P().TXT_PRIMARY, fnt_b_));
  hl->addStretch(1);
  lbl_detail_preset_ = make_label(head, "", P().ACCENT_TEXT, fnt_s_, Qt::AlignRight | Qt::AlignVCenter);
  rename_styled(lbl_detail_preset_, "lbl_detail_preset");
  hl->addWidget(lbl_detail_preset_);
  btn_detail_exceptions_ = make_task_exceptions_button(head, [this] { return detail_account_title_; });
  btn_detail_exceptions_->setObjectName("btn_detail_exceptions");
  btn_detail_exceptions_->hide();
  hl->addSpacing(6);
  hl->addWidget(btn_detail_exceptions_);
  pack(parent, head, 12, 12, 10, 2);
  lbl_detail_title_ = make_label(parent, "未选择账号", P().TXT_PRIMARY, fnt_);
  pack(parent, lbl_detail_title_, 12, 12, 2, 0);
  lbl_detail_meta_ = make_label(parent, "点击中间列表查看账号信息", P().TXT_MUTED, fnt_s_);
  pack_wrapped(parent, lbl_detail_meta_, 12, 12, 0, 6, 260);

  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName("detail_scroll");
  auto* area = new QWidget(scroll);
  area->setObjectName("detail_area");
  auto* al = new QVBoxLayout(area);
  al->setContentsMargins(0, 0, 0, 0);
  al->setSpacing(0);
  see_through(scroll, area);
  pack(parent, scroll, 6, 6, 0, 8, 1);

  auto subcard = [&](const QString& title) {
    auto* card = new QFrame(area);
    configure(card, {{"fg_color", qs(P().GLASS_CARD2)}, {"corner_radius", 8}});
    new QVBoxLayout(card);
    card->layout()->setContentsMargins(0, 0, 0, 0);
    pack(card, make_label(card, title, P().TXT_MUTED, fnt_s_), 10, 10, 8, 4);
    auto* body = new QWidget(card);
    pack(card, body, 10, 10, 0, 8);
    pack(area, card, 4, 4, 0, 8);
    return body;
  };
  QWidget* res = subcard("资源");
  auto* grid = new QGridLayout(res);
  // 2 px around each cell.
  grid->setContentsMargins(2, 2, 2, 2);
  grid->setSpacing(4);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  int i = 0;
  for (const auto& alias : DETAIL_RESOURCE_ALIASES) {
    auto* cell = plain_box(res, true);
    auto* cl = static_cast<QHBoxLayout*>(cell->layout());
    cl->addWidget(make_label(cell, qs(alias.shown), P().TXT_MUTED, fnt_s_));
    cl->addStretch(1);
    QLabel* value = make_label(cell, "—", P().TXT_PRIMARY, fnt_s_, Qt::AlignRight | Qt::AlignVCenter);
    cl->addSpacing(4);
    cl->addWidget(value);
    cl->addSpacing(4);
    grid->addWidget(cell, i / 2, i % 2);
    detail_res_labels_[std::string(alias.shown)] = value;
    ++i;
  }
  // The rows and reminders stand 2 px above and below each one.
  auto rows_box = [&](const QString& title) {
    QWidget* body = subcard(title);
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 2, 0, 2);
    rows->setSpacing(4);
    return body;
  };
  detail_timers_box_ = rows_box("倒计时");
  detail_timers_box_->setObjectName("detail_timers_box");
  detail_reminders_box_ = rows_box("待检查提醒");
  detail_reminders_box_->setObjectName("detail_reminders_box");
  al->addStretch(1);
}

// ---- mode switch --------------------------------------------------------------------

QWidget* HostingWindow::_ensure_mining_page() {
  if (mining_page_) return mining_page_;
  QWidget* parent = pages_layout_->parentWidget();
  mining_page_ = mining_page_factory ? mining_page_factory(parent) : feature_page(parent, "挖矿模式：采矿面板");
  mining_page_->setObjectName("mining_page");
  mining_page_->hide();
  return mining_page_;
}

void HostingWindow::_switch_mode(std::string_view mode) {
  if (std::find(MODES.begin(), MODES.end(), mode) == MODES.end()) return;
  const bool need_build = (mode == MODES[1] && !mining_page_) || (mode == MODES[2] && !beast_page_);
  std::optional<ui_kit::FreezeRedraw> freeze;
  if (need_build) freeze.emplace(this);
  // A page that fails to build leaves the shown page as it was.
  if (mode == MODES[1] && !mining_page_) _ensure_mining_page();
  if (mode == MODES[2] && !beast_page_) {
    QWidget* parent = pages_layout_->parentWidget();
    beast_page_ = beast_page_factory ? beast_page_factory(parent) : feature_page(parent, "自动巨兽：巨兽集结面板");
    beast_page_->setObjectName("beast_page");
    beast_page_->hide();
  }
  const std::array<QWidget*, 3> pages = {hosting_page_, mining_page_, beast_page_};
  QWidget* wanted = pages[static_cast<std::size_t>(std::find(MODES.begin(), MODES.end(), mode) - MODES.begin())];
  // Showing the page already shown gets no show event, yet it still resumes.
  const bool shown_already = wanted && wanted != hosting_page_ && !wanted->isHidden();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (!pages[i]) continue;
    if (MODES[i] == mode) continue;
    pages_layout_->removeWidget(pages[i]);
    pages[i]->hide();
  }
  mode_ = std::string(mode);
  if (QAbstractButton* b = mode_button(mode)) b->setChecked(true);
  // The mining page takes its channel setting and resumes before the shield
  // syncs (its show event then finds its refresh armed already).
  if (wanted && wanted == mining_page_ && settings_.page_resume) settings_.page_resume(wanted);
  // Another page may have changed the shared protection setting.
  if (_shield_sync) _shield_sync();
  if (settings_.page_shield_sync)
    for (QWidget* p : {mining_page_, beast_page_})
      if (p) settings_.page_shield_sync(p);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (!pages[i] || MODES[i] != mode) continue;
    if (pages_layout_->indexOf(pages[i]) < 0) pages_layout_->addWidget(pages[i], 1);
    pages[i]->show();
  }
  // A beast page newly shown resumes on its show event, after the syncs.
  if (shown_already && wanted == beast_page_ && settings_.page_resume) settings_.page_resume(wanted);
}

// ---- read-only text cards -----------------------------------------------------------

}  // namespace frontdesk::hosting
