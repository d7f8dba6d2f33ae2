#include "hosting_dialogs/account_scan_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "autopilot/roles.h"
#include "common/text.h"
#include "emu_link/instances.h"
#include "hosting/session_link.h"
#include "look/widget_helpers.h"
#include "ui_kit/kit.h"
#include "ui_kit/spinner.h"

namespace frontdesk::hosting {

namespace {

using ui_kit::qs;

QString pal(const char* name) { return qs(ui_kit::palette_value(name, "#7f899a")); }
QString ui_family() { return qs(ui_kit::palette_value("UI_FONT", "Microsoft YaHei UI")); }

QString label_style(const QString& color_name) {
  return QString("QLabel{color:%1;background:transparent;}").arg(pal(color_name.toStdString().c_str()));
}

QFont small_font(const QWidget* w) { return ui_kit::cached_font(w, ui_family(), 12); }
QFont bold_font(const QWidget* w) { return ui_kit::cached_font(w, ui_family(), 13, "bold"); }

constexpr int TOOLBAR_BUTTON_HEIGHT = 24;
// Where the status line breaks, and the list's hint.
constexpr int STATUS_WRAP = 610;
constexpr int HINT_WRAP = 560;
// The margin around each app card in the list.
constexpr int CARD_GAP = 4;

ScanApp placeholder_app() { return {"", CURRENT_GAME_APP, true}; }

// Small toolbar buttons, 24 high, keep their width unless their text needs
// more.
QPushButton* fit(QPushButton* b) {
  b->setFixedWidth(std::max(b->width(), b->sizeHint().width()));
  b->setFixedHeight(TOOLBAR_BUTTON_HEIGHT);
  return b;
}

}  // namespace

ScanDialogServices controller_scan_services(std::weak_ptr<const HostingServices> wired, look::UiJobQueue* jobs,
                                            std::function<bool()> busy) {
  ScanDialogServices s;
  s.jobs = jobs;
  s.busy = std::move(busy);
  s.after_checks = [wired](std::function<void()> press) {
    auto c = wired.lock();
    if (c && c->after_checks) return c->after_checks(std::move(press));
    press();
  };
  // Read at each use: the opener wires them after the page exists.
  s.channel_factory = [wired](long long hwnd,
                              std::function<void(const std::string&)> log) -> std::shared_ptr<common::InputChannel> {
    auto c = wired.lock();
    if (!c || !c->open_channel) throw std::runtime_error("模拟器通道未接入");
    return c->open_channel(hwnd, std::move(log));
  };
  s.list_apps = [wired](long long hwnd) -> std::optional<std::vector<ScanApp>> {
    auto c = wired.lock();
    if (!c || !c->list_apps) throw std::runtime_error("模拟器通道未接入");
    return c->list_apps(hwnd);
  };
  s.ocr_ready = [wired](std::string& reason) {
    auto c = wired.lock();
    if (c && c->ocr_ready && c->ocr_ready()) return true;
    reason = c && c->ocr_error ? c->ocr_error().value_or("") : std::string();
    return false;
  };
  s.warn = [](QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
  };
  s.inform = [](QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
  };
  return s;
}

AccountScanDialog::AccountScanDialog(const DialogParts& parts, QWidget* parent, const WindowRecord& window,
                                     std::function<void()> on_saved, ScanDialogServices services)
    : QDialog(parent),
      roster_(parts.roster),
      scan_(parts.scan),
      services_(std::move(services)),
      window_(window),
      title_(window.title),
      hwnd_(window.hwnd),
      on_saved_(std::move(on_saved)) {
  running_ = !roster_->window_choice_refusal().empty();
  const SavedChoice saved = roster_->saved_choice();
  for (const auto& a : saved_app_list(saved.hosting_apps, title_)) {
    s_.apps.push_back({a.package, a.label, true});
    // A package listed twice by hand takes the tick of its last record.
    s_.picked_apps[a.package] = a.selected;
    saved_packages_.push_back(a.package);
  }
  has_saved_apps_ = !saved_packages_.empty();
  // An edited file may list apps none of which has a package: nothing shows,
  // yet the window's apps were chosen, so a load ticks none by default.
  if (saved.hosting_apps.is_object() && saved.hosting_apps.contains(title_)) {
    const Json& rec = saved.hosting_apps.at(title_);
    if (rec.is_object() && rec.contains("apps")) apps_listed_ = rec.at("apps").is_array() && !rec.at("apps").empty();
  }
  for (const auto& pkg : saved_packages_) {
    RoleList roles = saved_roles(saved.hosting_roles, title_ + "@" + pkg);
    if (roles.empty() && saved_packages_.size() == 1) roles = saved_roles(saved.hosting_roles, title_);
    seed_roles(pkg, roles);
  }
  if (!has_saved_apps_) {
    s_.legacy_roles = saved_roles(saved.hosting_roles, title_);
    if (!s_.legacy_roles.empty()) seed_roles("", s_.legacy_roles);
  }
  for (const auto& [pkg, roles] : s_.roles_by_pkg)
    if (!pkg.empty() && !roles.empty())
      s_.app_status[pkg] = {"已缓存 " + QString::number(roles.size()) + " 个账号", "TXT_MUTED"};

  const QString heading = "账号扫描 · " + qs(title_);
  ui_kit::init_dialog(this, heading, 660, 620);
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  ui_kit::header(this, heading, "① 勾选要托管的游戏 App → ② 点「扫描子账号」依次扫描 → ③ 勾选想要的账号并保存配置。",
                 "▦");
  if (running_) {
    auto* warn = new QFrame(this);
    warn->setObjectName("scanWarn");
    warn->setStyleSheet(QString("QFrame#scanWarn{background:%1;border:1px solid %2;border-radius:8px;}")
                            .arg(pal("WARN_BG"), pal("WARN_BORDER")));
    auto* wl = new QVBoxLayout(warn);
    wl->setContentsMargins(12, 6, 12, 6);
    auto* text = new QLabel("⚠ 托管运行中：如需在线扫描请先停止托管；修改已有账号勾选可直接点「保存配置」。", warn);
    text->setWordWrap(true);
    text->setFont(small_font(this));
    text->setStyleSheet(label_style("TXT_WARN"));
    wl->addWidget(text);
    auto* holder = new QWidget(this);
    auto* hl = new QHBoxLayout(holder);
    hl->setContentsMargins(18, 0, 18, 6);
    hl->addWidget(warn);
    layout->addWidget(holder);
  }
  status_ = new QLabel(this);
  status_->setObjectName("scanStatus");
  status_->setFont(small_font(this));
  set_status_color("TXT_MUTED");
  look::pack_wrapped(this, status_, 18, 18, 0, 4, STATUS_WRAP);
  spinner_ = new ui_kit::Spinner(status_, " 处理中…");

  auto* toolbar = new QWidget(this);
  auto* tl = new QHBoxLayout(toolbar);
  tl->setContentsMargins(18, 0, 18, 4);
  tl->setSpacing(0);
  show_all_ = new QCheckBox("显示非游戏 App", toolbar);
  show_all_->setFont(small_font(this));
  connect(show_all_, &QCheckBox::clicked, this, [this] { render(); });
  tl->addWidget(show_all_);
  tl->addSpacing(8);
  btn_reload_ = fit(ui_kit::button(toolbar, "刷新 App", {}, "secondary", 76));
  tl->addStretch(1);
  fit(ui_kit::button(
      toolbar, "全选账号", [this] { in_turn([this] { select_all_roles(); }); }, "secondary", 74));
  tl->addSpacing(6);
  fit(ui_kit::button(
      toolbar, "仅选当前", [this] { in_turn([this] { select_current_roles(); }); }, "secondary", 74));
  tl->addSpacing(6);
  fit(ui_kit::button(
      toolbar, "清空", [this] { in_turn([this] { clear_role_selection(); }); }, "secondary", 54));
  layout->addWidget(toolbar);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box_ = new QWidget(scroll);
  box_->setObjectName("scanBox");
  box_->setStyleSheet(QString("QWidget#scanBox{background:%1;border-radius:10px;}").arg(pal("GLASS_CARD2")));
  box_layout_ = new QVBoxLayout(box_);
  box_layout_->setContentsMargins(CARD_GAP, CARD_GAP, CARD_GAP, CARD_GAP);
  box_layout_->setSpacing(2 * CARD_GAP);
  box_layout_->setAlignment(Qt::AlignTop);
  scroll->setWidget(box_);
  auto* scroll_holder = new QWidget(this);
  auto* sl = new QVBoxLayout(scroll_holder);
  sl->setContentsMargins(18, 2, 18, 6);
  sl->addWidget(scroll);
  layout->addWidget(scroll_holder, 1);
  connect(btn_reload_, &QPushButton::clicked, this, [this] { in_turn([this] { load_apps(); }); });

  QWidget* bar = ui_kit::footer(this);
  auto* row = static_cast<QHBoxLayout*>(bar->layout());
  ui_kit::button(
      bar, "取消", [this] { close_dlg(); }, "secondary", 76);
  btn_save_ = ui_kit::button(
      bar, "保存配置", [this] { in_turn([this] { save(); }); }, "primary", 104);
  btn_scan_ = ui_kit::button(
      nullptr, "扫描子账号",
      [this] {
        in_turn(
            [this] {
              // Closed while the press waited for another feature's checks: the
              // close came after the press, so it stops what the press started.
              const bool closed = !exists();
              scan_accounts();
              if (closed) {
                stop_scan();
                mark_closed();
              }
            },
            true);
      },
      "secondary", 114);
  btn_scan_->setParent(bar);
  row->insertWidget(0, btn_scan_);
  btn_scan_->setEnabled(!running_);

  render();
  QPointer<AccountScanDialog> self(this);
  if (services_.jobs)
    services_.jobs->safe_after(
        FIRST_LOAD_MS,
        [self] {
          if (self && self->exists()) self->load_apps();
        },
        "账号扫描：读取应用列表");
}

AccountScanDialog::~AccountScanDialog() {
  // Gone with the program's windows while a worker runs: stop it and wait.
  stop_scan();
  workers_.join();
}

void AccountScanDialog::start_worker(std::function<void()> body) {
  QPointer<AccountScanDialog> self(this);
  look::UiJobQueue* jobs = services_.jobs;
  workers_.start(std::move(body), [self, jobs] {
    look::post_if_alive(
        jobs,
        [self] {
          if (self) self->worker_ended();
        },
        "账号扫描：后台结束");
  });
}

void AccountScanDialog::worker_ended() {
  workers_.reap();
  // Closed while this worker ran: the dialog was kept for it until now.
  if (closed_ && !workers_.running() && waiting_presses_ == 0) deleteLater();
}

void AccountScanDialog::in_turn(std::function<void()> press, bool checks) {
  if (!services_.after_checks || (!checks && waiting_presses_ == 0)) return press();
  ++waiting_presses_;
  QPointer<AccountScanDialog> self(this);
  services_.after_checks([self, press = std::move(press)] {
    if (!self) return;
    --self->waiting_presses_;
    press();
    // Closed while presses waited: the dialog was kept for them until now.
    if (self->closed_ && self->waiting_presses_ == 0 && !self->workers_.running()) self->deleteLater();
  });
}

void AccountScanDialog::tick_in_turn(QCheckBox* box, std::function<QCheckBox*()> shown,
                                     std::function<void(QCheckBox*)> handle) {
  box->setChecked(!box->isChecked());
  in_turn([shown = std::move(shown), handle = std::move(handle)] {
    QCheckBox* now = shown();
    if (!now || !now->isEnabled()) return;
    now->setChecked(!now->isChecked());
    handle(now);
  });
}

void AccountScanDialog::stop_scan() {
  if (!s_.scanning) return;
  if (s_.cancel_event) s_.cancel_event->store(true);
  scan_->stop_scan_session();
}

void AccountScanDialog::mark_closed() {
  closed_ = true;
  spinner_->stop();
  // A worker still running, or a press still waiting, keeps the closed
  // dialog until it ends.
  if (workers_.running() || waiting_presses_ > 0) setAttribute(Qt::WA_DeleteOnClose, false);
}

QString AccountScanDialog::status_text() const { return status_->text(); }

QCheckBox* AccountScanDialog::app_box(const std::string& pkg) const {
  auto it = app_vars_.find(pkg);
  return it == app_vars_.end() ? nullptr : it->second;
}

QCheckBox* AccountScanDialog::role_box(const std::string& pkg, const RoleKey& key) const {
  auto it = role_vars_.find(pkg);
  if (it == role_vars_.end()) return nullptr;
  auto r = it->second.find(key);
  return r == it->second.end() ? nullptr : r->second;
}

void AccountScanDialog::set_status_color(const QString& color) {
  status_color_ = color;
  status_->setStyleSheet(label_style(color));
}

void AccountScanDialog::set_status(const QString& text, const QString& color) {
  status_->setText(text);
  set_status_color(color);
}

bool AccountScanDialog::is_picked(const std::string& pkg) const {
  auto it = s_.picked_apps.find(pkg);
  return it != s_.picked_apps.end() && it->second;
}

RoleList* AccountScanDialog::roles_of(const std::string& pkg) {
  for (auto& [p, rs] : s_.roles_by_pkg)
    if (p == pkg) return &rs;
  return nullptr;
}

void AccountScanDialog::set_roles(const std::string& pkg, RoleList roles) {
  if (RoleList* r = roles_of(pkg)) {
    *r = std::move(roles);
    return;
  }
  s_.roles_by_pkg.emplace_back(pkg, std::move(roles));
}

// ---- role selection model ---------------------------------------------------

void AccountScanDialog::seed_roles(const std::string& pkg, const RoleList& raw) {
  const RoleList roles = autopilot::dedupe_roles(raw);
  if (roles.empty()) return;
  set_roles(pkg, roles);
  const bool explicit_ticks =
      std::any_of(roles.begin(), roles.end(), [](const RoleRecord& r) { return r.selected.has_value(); });
  auto& picked = s_.role_picked[pkg];
  for (const auto& r : roles) {
    if (r.selected)
      picked[scan_role_key(r)] = *r.selected;
    else if (!explicit_ticks)
      picked[scan_role_key(r)] = r.current.value_or(false);
  }
}

void AccountScanDialog::sync_vars() {
  for (const auto& [pkg, box] : app_vars_) s_.picked_apps[pkg] = box->isChecked();
  for (const auto& [pkg, boxes] : role_vars_) {
    auto& picked = s_.role_picked[pkg];
    for (const auto& [k, box] : boxes) picked[k] = box->isChecked();
  }
}

void AccountScanDialog::ensure_default_role_checked(const std::string& pkg) {
  const RoleList* roles = roles_of(pkg);
  if (!roles || roles->empty()) return;
  auto& picked = s_.role_picked[pkg];
  for (const auto& r : *roles) {
    auto it = picked.find(scan_role_key(r));
    if (it != picked.end() && it->second) return;
  }
  const RoleRecord* target = &roles->front();
  for (const auto& r : *roles)
    if (r.current.value_or(false)) {
      target = &r;
      break;
    }
  const RoleKey k = scan_role_key(*target);
  picked[k] = true;
  if (QCheckBox* box = role_box(pkg, k)) box->setChecked(true);
}

void AccountScanDialog::on_pick_app(const std::string& pkg, QCheckBox* box) {
  const bool val = box->isChecked();
  s_.picked_apps[pkg] = val;
  if (val) ensure_default_role_checked(pkg);
}

void AccountScanDialog::on_pick_role(const std::string& pkg, const RoleKey& key, QCheckBox* box) {
  const bool checked = box->isChecked();
  s_.role_picked[pkg][key] = checked;
  if (pkg.empty()) return;
  if (checked && !is_picked(pkg)) {
    s_.picked_apps[pkg] = true;
    if (QCheckBox* a = app_box(pkg)) a->setChecked(true);
  } else if (!checked) {
    bool any = false;
    if (auto it = role_vars_.find(pkg); it != role_vars_.end())
      for (const auto& [k, b] : it->second) any = any || b->isChecked();
    if (!any) {
      s_.picked_apps[pkg] = false;
      if (QCheckBox* a = app_box(pkg)) a->setChecked(false);
    }
  }
}

void AccountScanDialog::select_all_roles() {
  if (s_.scanning) return;
  sync_vars();
  std::vector<std::string> targets;
  auto has_roles = [this](const std::string& p) {
    const RoleList* r = roles_of(p);
    return r && !r->empty();
  };
  for (const auto& a : s_.apps)
    if (has_roles(a.package) && is_picked(a.package)) targets.push_back(a.package);
  if (targets.empty())
    for (const auto& a : s_.apps)
      if (has_roles(a.package)) {
        s_.picked_apps[a.package] = true;
        targets.push_back(a.package);
      }
  if (targets.empty() && has_roles("")) targets.push_back("");
  for (const auto& p : targets)
    for (const auto& r : *roles_of(p)) s_.role_picked[p][scan_role_key(r)] = true;
  render(false);
}

void AccountScanDialog::select_current_roles() {
  if (s_.scanning) return;
  sync_vars();
  for (const auto& [pkg, roles] : s_.roles_by_pkg) {
    if (roles.empty() || !(pkg.empty() || is_picked(pkg))) continue;
    auto& picked = s_.role_picked[pkg];
    const bool any_current =
        std::any_of(roles.begin(), roles.end(), [](const RoleRecord& r) { return r.current.value_or(false); });
    for (std::size_t i = 0; i < roles.size(); ++i)
      picked[scan_role_key(roles[i])] = any_current ? roles[i].current.value_or(false) : i == 0;
  }
  render(false);
}

void AccountScanDialog::clear_role_selection() {
  if (s_.scanning) return;
  sync_vars();
  for (const auto& [pkg, roles] : s_.roles_by_pkg) {
    if (roles.empty()) continue;
    for (const auto& r : roles) s_.role_picked[pkg][scan_role_key(r)] = false;
    if (!pkg.empty()) s_.picked_apps[pkg] = false;
  }
  render(false);
}

// ---- the list ---------------------------------------------------------------

void AccountScanDialog::render(bool sync) {
  if (closed_) return;
  if (sync) sync_vars();
  while (QLayoutItem* item = box_layout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  app_vars_.clear();
  role_vars_.clear();
  std::vector<ScanApp> shown;
  for (const auto& a : s_.apps)
    if (a.game || show_all_->isChecked() || is_picked(a.package)) shown.push_back(a);
  if (shown.empty()) {
    const RoleList* loose = roles_of("");
    if (loose && !loose->empty()) shown.push_back(placeholder_app());
  }
  if (shown.empty()) {
    auto* hint =
        new QLabel(s_.loaded ? "没识别到游戏 App，可勾选「显示非游戏 App」手动选择，或直接点「扫描子账号」扫描当前画面"
                             : "正在读取模拟器里的游戏 App 列表…",
                   box_);
    hint->setObjectName("scanHint");
    hint->setFont(small_font(this));
    hint->setStyleSheet(label_style("TXT_MUTED"));
    // In a holder of its own, so that the list's clearing takes it whole:
    // 12 px beside it and 18 above and below, within the cards' margin.
    auto* holder = new QWidget(box_);
    auto* hl = new QVBoxLayout(holder);
    hl->setContentsMargins(0, 0, 0, 0);
    hint->setParent(holder);
    look::pack_wrapped(holder, hint, 12 - CARD_GAP, 12 - CARD_GAP, 18 - CARD_GAP, 18 - CARD_GAP, HINT_WRAP);
    box_layout_->addWidget(holder);
    holder->show();
    return;
  }
  for (const auto& a : shown) build_card(a);
}

void AccountScanDialog::build_card(const ScanApp& app) {
  const std::string& pkg = app.package;
  const RoleList* roles = roles_of(pkg);
  const bool has_roles = roles && !roles->empty();
  auto* card = new QFrame(box_);
  card->setObjectName("scanCard");
  card->setStyleSheet(QString("QFrame#scanCard{background:%1;border:1px solid %2;border-radius:8px;}")
                          .arg(pal("CARD"), pal("CARD_BORDER")));
  auto* cl = new QVBoxLayout(card);
  cl->setContentsMargins(0, 0, 0, 0);
  cl->setSpacing(0);
  auto* top = new QWidget(card);
  auto* tl = new QHBoxLayout(top);
  // From the card's outer edge, whose 1 px border is part of the margins.
  tl->setContentsMargins(10 - 1, 8 - 1, 10 - 1, has_roles ? 4 : 8 - 1);
  tl->setSpacing(0);
  const QString text = qs(!app.label.empty() ? app.label : !pkg.empty() ? pkg : std::string(CURRENT_GAME_APP));
  auto* cb = new QCheckBox(text, top);
  cb->setFont(bold_font(this));
  cb->setChecked(pkg.empty() ? true : is_picked(pkg));
  cb->setEnabled(!s_.scanning && !pkg.empty());
  if (!pkg.empty()) {
    app_vars_[pkg] = cb;
    connect(cb, &QCheckBox::clicked, this, [this, pkg, cb] {
      if (waiting_presses_ == 0) return on_pick_app(pkg, cb);
      tick_in_turn(
          cb, [this, pkg] { return app_box(pkg); }, [this, pkg](QCheckBox* b) { on_pick_app(pkg, b); });
    });
  }
  // 2 px before the app's box and 8 after it.
  tl->addSpacing(2);
  tl->addWidget(cb);
  tl->addSpacing(8);
  if (!pkg.empty()) {
    auto* pl = new QLabel(qs(common::replace_all(pkg, ":u", " · 分身空间 ")), top);
    pl->setFont(small_font(this));
    pl->setStyleSheet(label_style("TXT_MUTED"));
    tl->addWidget(pl);
  }
  tl->addStretch(1);
  auto st = s_.app_status.find(pkg);
  const QString st_text = st != s_.app_status.end() ? st->second.first : pkg.empty() ? "已扫描" : "待扫描";
  const QString st_color = st != s_.app_status.end() ? st->second.second : "TXT_MUTED";
  auto* sl = new QLabel(st_text, top);
  sl->setObjectName("appStatus");
  sl->setFont(small_font(this));
  sl->setStyleSheet(label_style(st_color));
  tl->addWidget(sl);
  // The status keeps 4 px on its right, the badge 6 more on its left.
  tl->addSpacing(4);
  if (app.game) {
    auto* badge = new QLabel("游戏", top);
    badge->setObjectName("scanGameBadge");
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(40, 20);
    badge->setFont(small_font(this));
    badge->setStyleSheet(
        QString("QLabel{background:%1;color:%2;border-radius:10px;}").arg(pal("ACCENT_SOFT"), pal("ACCENT_TEXT")));
    tl->addSpacing(6);
    tl->addWidget(badge);
  }
  cl->addWidget(top);
  if (!has_roles) {
    box_layout_->addWidget(card);
    card->show();  // rebuilt while the dialog is visible
    return;
  }
  auto* rbox = new QFrame(card);
  rbox->setObjectName("scanRoles");
  rbox->setStyleSheet(QString("QFrame#scanRoles{background:%1;border-radius:6px;}").arg(pal("GLASS_CARD2")));
  auto* rl = new QVBoxLayout(rbox);
  rl->setContentsMargins(0, 0, 0, 0);
  rl->setSpacing(0);
  auto& picked = s_.role_picked[pkg];
  auto& rvmap = role_vars_[pkg];
  for (const auto& r : *roles) {
    const RoleKey k = scan_role_key(r);
    auto it = picked.find(k);
    const bool val = it != picked.end() ? it->second : r.current.value_or(false);
    picked[k] = val;
    auto* rrow = new QWidget(rbox);
    auto* rr = new QHBoxLayout(rrow);
    rr->setContentsMargins(8, 3, 8, 3);
    rr->setSpacing(0);
    auto* rb = new QCheckBox(qs(role_text(r)), rrow);
    rb->setFont(small_font(this));
    rb->setChecked(val);
    rb->setEnabled(!s_.scanning);
    rvmap[k] = rb;
    connect(rb, &QCheckBox::clicked, this, [this, pkg, k, rb] {
      if (waiting_presses_ == 0) return on_pick_role(pkg, k, rb);
      tick_in_turn(
          rb, [this, pkg, k] { return role_box(pkg, k); }, [this, pkg, k](QCheckBox* b) { on_pick_role(pkg, k, b); });
    });
    rr->addWidget(rb);
    rr->addStretch(1);
    if (!r.account.value_or("").empty()) {
      auto* id = new QLabel(qs("ID " + *r.account), rrow);
      id->setObjectName("scanRoleId");
      id->setFont(small_font(this));
      id->setStyleSheet(label_style("TXT_MUTED"));
      rr->addWidget(id);
      rr->addSpacing(4);
    }
    rl->addWidget(rrow);
  }
  auto* rholder = new QWidget(card);
  auto* rh = new QVBoxLayout(rholder);
  rh->setContentsMargins(14 - 1, 0, 14 - 1, 8 - 1);
  rh->addWidget(rbox);
  cl->addWidget(rholder);
  box_layout_->addWidget(card);
  card->show();
}

// ---- the app list -----------------------------------------------------------

void AccountScanDialog::load_apps() {
  if (s_.scanning) return;
  btn_reload_->setEnabled(false);
  set_status_color("TXT_MUTED");
  spinner_->suffix = " 正在读取模拟器应用列表…";
  spinner_->start();
  QPointer<AccountScanDialog> self(this);
  auto list = services_.list_apps;
  const long long hwnd = hwnd_;
  look::UiJobQueue* jobs = services_.jobs;
  auto work = [self, list, hwnd, jobs] {
    std::optional<std::vector<ScanApp>> apps;
    std::optional<std::string> error;
    try {
      apps = list(hwnd);
      if (!apps) error = "未读取到应用列表，请确认模拟器已启动";
    } catch (const emu_link::BackgroundUnavailable& e) {
      apps.reset();
      error = e.what();
    } catch (const std::exception& e) {
      apps.reset();
      error = error_kind(e) + ": " + e.what();
    }
    // The main window and its queue may be gone by now.
    look::post_if_alive(
        jobs,
        [self, apps, error] {
          if (self) self->loaded(apps, error);
        },
        "账号扫描：应用列表");
  };
  start_worker(std::move(work));
}

void AccountScanDialog::loaded(std::optional<std::vector<ScanApp>> apps, std::optional<std::string> error) {
  spinner_->stop();
  s_.loaded = true;
  s_.load_error = error;
  if (closed_) return;
  btn_reload_->setEnabled(true);
  if (error) {
    set_status("读取应用列表失败：" + qs(*error), "DANGER");
    render();
    return;
  }
  if (!apps_listed_)
    for (const auto& a : *apps)
      if (a.game && !s_.picked_apps.count(a.package)) s_.picked_apps[a.package] = true;
  std::vector<ScanApp> merged = *apps;
  for (const auto& old : s_.apps)
    if (std::none_of(apps->begin(), apps->end(), [&](const ScanApp& a) { return a.package == old.package; }))
      merged.push_back(old);
  s_.apps = merged;
  if (!s_.legacy_roles.empty() && roles_of("")) {
    std::vector<const ScanApp*> games;
    for (const auto& a : s_.apps)
      if (a.game) games.push_back(&a);
    std::optional<std::string> target;
    if (games.size() == 1) {
      target = games.front()->package;
    } else {
      for (const auto& a : s_.apps)
        if (is_picked(a.package)) {
          target = a.package;
          break;
        }
    }
    const RoleList* there = target ? roles_of(*target) : nullptr;
    if (target && (!there || there->empty())) {
      RoleList moved = *roles_of("");
      s_.roles_by_pkg.erase(
          std::remove_if(s_.roles_by_pkg.begin(), s_.roles_by_pkg.end(), [](const auto& p) { return p.first.empty(); }),
          s_.roles_by_pkg.end());
      const std::size_t n = moved.size();
      set_roles(*target, std::move(moved));
      auto ticks = s_.role_picked.find("");
      s_.role_picked[*target] = ticks != s_.role_picked.end() ? ticks->second : std::map<RoleKey, bool>{};
      s_.role_picked.erase("");
      role_vars_.erase("");
      s_.app_status[*target] = {"已缓存 " + QString::number(n) + " 个账号", "TXT_MUTED"};
    }
  }
  long long games = 0, cached = 0;
  for (const auto& a : *apps) games += a.game;
  for (const auto& [pkg, roles] : s_.roles_by_pkg)
    if (!pkg.empty() && is_picked(pkg)) cached += static_cast<long long>(roles.size());
  QString text = "共 " + QString::number(apps->size()) + " 个 App（游戏 " + QString::number(games) + " 个）";
  text += cached > 0 ? "，已缓存 " + QString::number(cached) + " 个账号；可继续勾选 App 并点「扫描子账号」"
                     : QString("；勾选 App 后点击「扫描子账号」");
  set_status(text, games > 0 ? "TXT_OK" : "TXT_MUTED");
  render();
}

// ---- the scan -----------------------------------------------------------------

void AccountScanDialog::scan_accounts() {
  if (s_.scanning) {
    stop_scan();
    btn_scan_->setEnabled(false);
    btn_scan_->setText("正在停止…");
    set_status("正在停止扫描…", "TXT_WARN");
    return;
  }
  if (services_.busy && services_.busy()) {
    set_status("请先停止正在运行的自动功能，再扫描子账号", "DANGER");
    return;
  }
  std::string reason;
  if (services_.ocr_ready && !services_.ocr_ready(reason)) {
    const QString msg = reason.empty() ? QString("文字识别组件未就绪") : "文字识别组件未就绪（" + qs(reason) + "）";
    if (services_.warn) services_.warn(this, "提示", msg);
    return;
  }
  if (!s_.loaded) {
    set_status("正在读取应用列表，请稍候…", "TXT_WARN");
    return;
  }
  sync_vars();
  std::vector<ScanApp> apps_to_scan;
  for (const auto& a : s_.apps)
    if (is_picked(a.package)) apps_to_scan.push_back(a);
  if (apps_to_scan.empty()) {
    if (!s_.apps.empty()) {
      set_status("请先勾选至少 1 个要扫描的游戏 App", "DANGER");
      return;
    }
    apps_to_scan.push_back(placeholder_app());
  }
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  s_.scanning = true;
  s_.cancel_event = cancel;
  for (const auto& a : apps_to_scan) s_.app_status[a.package] = {"排队扫描…", "TXT_MUTED"};
  btn_save_->setEnabled(false);
  btn_reload_->setEnabled(false);
  btn_scan_->setText("停止扫描");
  ui_kit::set_button_kind(btn_scan_, "danger");
  btn_scan_->setEnabled(true);
  spinner_->suffix = " 正在逐个扫描 App 子账号…";
  spinner_->start();
  render();
  std::vector<std::string> close_pool;
  for (const auto& a : s_.apps)
    if (!a.package.empty() && (a.game || is_picked(a.package)) &&
        std::find(close_pool.begin(), close_pool.end(), a.package) == close_pool.end())
      close_pool.push_back(a.package);

  QPointer<AccountScanDialog> self(this);
  look::UiJobQueue* jobs = services_.jobs;
  auto send = [jobs](std::function<void()> fn, const char* what) { look::post_if_alive(jobs, std::move(fn), what); };
  ScanProgressFn on_prog = [self, send](int idx, int total, const ScanApp& app, const std::string& msg) {
    send(
        [self, idx, total, app, msg] {
          if (self) self->ui_progress(idx, total, app, msg);
        },
        "账号扫描：进度");
  };
  ScanAppDoneFn on_done = [self, send](const std::optional<std::string>& pkg, bool ok, const RoleList& roles,
                                       const std::string& msg) {
    send(
        [self, pkg, ok, roles, msg] {
          if (self) self->ui_done(pkg, ok, roles, msg);
        },
        "账号扫描：结果");
  };
  auto scan = scan_;
  const long long hwnd = hwnd_;
  const std::string title = title_;
  auto channel_factory = services_.channel_factory;
  auto session_factory = services_.session_factory;
  auto work = [=] {
    ScanResults results;
    std::optional<std::string> err;
    try {
      results = scan->_scan_emulator_apps(hwnd, title, apps_to_scan, close_pool, cancel, on_prog, on_done,
                                          channel_factory, session_factory);
    } catch (const emu_link::BackgroundUnavailable& e) {
      err = std::string("后台模式不可用：") + e.what();
    } catch (const std::exception& e) {
      err = error_kind(e) + ": " + e.what();
    } catch (...) {
      err = "unknown: 扫描中断";
    }
    const bool aborted = cancel->load();
    send(
        [self, results, aborted, err] {
          if (self) self->finish_scan(results, aborted, err);
        },
        "账号扫描：完成");
  };
  start_worker(std::move(work));
}

void AccountScanDialog::ui_progress(int idx, int total, const ScanApp& app, const std::string& msg) {
  if (closed_) return;
  const std::string key = app.package;
  const std::string name = !app.label.empty() ? app.label : !key.empty() ? key : std::string(CURRENT_GAME_APP);
  s_.app_status[key] = {"● 扫描中…", "ACCENT_TEXT"};
  spinner_->suffix =
      " 正在扫描 (" + QString::number(idx) + "/" + QString::number(total) + ")：" + qs(name) + " · " + qs(msg);
  set_status_color("ACCENT_TEXT");
  render();
}

void AccountScanDialog::ui_done(const std::optional<std::string>& pkg, bool ok, const RoleList& roles,
                                const std::string& msg) {
  if (closed_) return;
  const std::string key = pkg.value_or("");
  if (ok && !roles.empty()) {
    if (key.empty() &&
        std::none_of(s_.apps.begin(), s_.apps.end(), [](const ScanApp& a) { return a.package.empty(); })) {
      s_.apps.push_back(placeholder_app());
      s_.picked_apps[""] = true;
    }
    const RoleList* old = roles_of(key);
    RoleList merged = merge_role_lists(old ? *old : RoleList{}, roles);
    set_roles(key, merged);
    auto& p = s_.role_picked[key];
    for (const auto& r : merged) {
      const RoleKey k = scan_role_key(r);
      if (!p.count(k)) p[k] = r.selected ? *r.selected : r.current.value_or(false);
    }
    const bool any = std::any_of(p.begin(), p.end(), [](const auto& e) { return e.second; });
    if (!any && !merged.empty()) p[scan_role_key(merged.front())] = true;
    s_.app_status[key] = {"✓ " + QString::number(merged.size()) + " 个账号", "TXT_OK"};
  } else {
    s_.app_status[key] = {"✕ " + qs(msg), "DANGER"};
  }
  render();
}

void AccountScanDialog::finish_scan(const ScanResults& results, bool aborted, const std::optional<std::string>& err) {
  s_.scanning = false;
  s_.cancel_event.reset();
  if (closed_) return;
  spinner_->stop();
  btn_scan_->setText("扫描子账号");
  ui_kit::set_button_kind(btn_scan_, "secondary");
  btn_scan_->setEnabled(!running_);
  btn_save_->setEnabled(true);
  btn_reload_->setEnabled(true);
  long long ok_n = 0, role_n = 0;
  std::string first_err;
  for (const auto& [k, r] : results) {
    if (r.ok) {
      ++ok_n;
      role_n += static_cast<long long>(r.roles.size());
    }
    if (first_err.empty() && !r.msg.empty()) first_err = r.msg;
  }
  const long long total_n = static_cast<long long>(results.size());
  if (err && !err->empty())
    set_status("扫描失败：" + qs(*err), "DANGER");
  else if (aborted)
    set_status("已停止扫描（已完成 " + QString::number(ok_n) + " 个 App，识别 " + QString::number(role_n) + " 个账号）",
               "TXT_WARN");
  else if (ok_n > 0 && ok_n == total_n)
    set_status("扫描完成：共 " + QString::number(ok_n) + " 个 App、" + QString::number(role_n) +
                   " 个账号，请勾选后点击「保存配置」",
               "TXT_OK");
  else if (ok_n > 0)
    set_status("部分扫描完成：" + QString::number(ok_n) + "/" + QString::number(total_n) + " 个 App 成功，共 " +
                   QString::number(role_n) + " 个账号",
               "TXT_WARN");
  else
    set_status(first_err.empty() ? QString("扫描失败，请确认游戏已登录并在主界面") : qs(first_err), "DANGER");
  render();
}

// ---- save and close -----------------------------------------------------------

void AccountScanDialog::save() {
  if (s_.scanning) return;
  sync_vars();
  ScanSelection sel;
  sel.window = window_;
  sel.apps = s_.apps;
  sel.saved_packages = saved_packages_;
  sel.roles_by_pkg = s_.roles_by_pkg;
  sel.picked_apps = s_.picked_apps;
  sel.role_picked = s_.role_picked;
  sel.has_on_saved = static_cast<bool>(on_saved_);
  const ScanSaveOutcome out = scan_->save_scan_result(sel);
  if (services_.render_table) services_.render_table();
  QWidget* owner = parentWidget();
  auto on_saved = on_saved_;
  close_dlg();
  if (owner) ui_kit::toast(owner, qs(out.msg), "ok");
  if (on_saved) on_saved();
}

void AccountScanDialog::close_dlg() {
  stop_scan();
  if (closed_) return;
  mark_closed();
  ui_kit::close(this);
}

void AccountScanDialog::closeEvent(QCloseEvent* event) {
  if (!closed_) {
    // The window's own close box: the same way out as "取消".
    stop_scan();
    mark_closed();
  }
  QDialog::closeEvent(event);
}

void AccountScanDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close_dlg();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace frontdesk::hosting
