#include "shell/main_window.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTime>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <optional>

#include "common/text.h"
#include "common/trace.h"
#include "familiar_reforge/refine_screen.h"
#include "look/geometry.h"
#include "look/palette.h"
#include "shell/settings_notice.h"
#include "look/widget_helpers.h"
#include "ui_kit/kit.h"
#include "ui_kit/switch.h"
#include "ui_kit/window_numbers.h"

namespace frontdesk::shell {

using look::configure;
using look::make_label;
using look::ui_font;

namespace {

using look::P;
using ui_kit::qs;

}  // namespace

MainWindow::MainWindow(MainWindowOptions options)
    : options_(std::move(options)), settings_file_(options_.folders.settings_file, options_.preset_rules) {
  if (options_.scheduler) {
    scheduler_ = options_.scheduler;
  } else {
    own_scheduler_ = std::make_unique<ui_kit::QtScheduler>(this);
    scheduler_ = own_scheduler_.get();
  }
  // From here on any thread may hand work to the window.
  jobs_ = std::make_unique<look::UiJobQueue>(*scheduler_);
  // The kit's dialogs run their delayed checks on the program's timers.
  ui_kit::set_reveal_scheduler(scheduler_);
  jobs_->start();
  look::set_main_jobs(jobs_.get());
  // The pages of the windows it owns (hosting, mining, beasts) number the
  // emulator windows alike.
  ui_kit::share_window_numbers(*this);

  setWindowTitle(QString("Vexo助手 v") + qs(APP_VERSION));
  // The program icon and the window look from the build on, so a reveal
  // that falls back to a plain show still has them.
  ui_kit::apply_hooks(this);

  std::optional<QSize> screen = options_.screen_size ? options_.screen_size() : look::screen_size_of(nullptr);
  want_size_ = look::main_window_size(screen);
  resize(want_size_);
  setMinimumSize(800, 500);

  // The log takes lines from here on: the loaders below may have some.
  std::filesystem::path log_dir =
      options_.folders.log_dir.empty() ? options_.folders.data_dir / "logs" : options_.folders.log_dir;
  log_page_ = std::make_unique<LogPage>(this, *scheduler_, std::move(log_dir), options_.run_log);
  if (!options_.data_folder_line.empty()) log(options_.data_folder_line);
  if (options_.load_targets) options_.load_targets(*this);

  settings = SettingsValues::defaults(settings_file_.rules());
  LoadReport report = settings_file_.load(settings);
  // The stored correction is not taken back: each start reads the refine
  // page at its layout's own ratios. Only this start-up load resets it;
  // nothing after it may, while a refine run reads with it.
  settings.pet_calib = familiar_reforge::calibration_json(familiar_reforge::apply_calibration());
  show_load_report(report);

  build_ui();
  main_shown_ = false;
  log_page_->start_polling();
  // Made now, still hidden: a start the system makes no window for is ended
  // at the reveal, and must not have said it is ready.
  create();
  if (system_window_made()) log("程序就绪");
  set_status("就绪", P().TXT_OK);
}

MainWindow::~MainWindow() {
  // Tool windows and components join their workers in their destructors, and
  // those workers log here: they must go while the log page still stands, not
  // after the members, when Qt deletes the children.
  std::vector<QPointer<QObject>> early;
  for (QObject* child : children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget ? widget->isWindow() : !qobject_cast<QLayout*>(child)) early.emplace_back(child);
  }
  // Last made, first gone: a component made later may use an earlier one
  // from its workers (the acceleration runs read the hotkey targets).
  for (auto it = early.rbegin(); it != early.rend(); ++it) delete it->data();
  if (jobs_) jobs_->stop();
  if (blink_job_) scheduler_->cancel(blink_job_);
  if (look::main_jobs() == jobs_.get()) look::set_main_jobs(nullptr);
  if (ui_kit::reveal_scheduler() == scheduler_) ui_kit::set_reveal_scheduler(nullptr);
}

void MainWindow::show_load_report(const LoadReport& report) {
  if (!report.needs_notice()) return;
  log("[警告] " + report.message);
  tell_settings_problem(this, QString::fromStdString(report.message));
}

void MainWindow::build_ui() {
  auto* root = new QWidget(this);
  root->setObjectName("mainRoot");
  root->setStyleSheet(QString("QWidget#mainRoot{background:%1;}").arg(qs(P().BG_BASE)));
  setCentralWidget(root);
  auto* row = new QHBoxLayout(root);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  build_sidebar(root);

  auto* panel = new QFrame(root);
  panel->setObjectName("rightPanel");
  configure(panel, {{"fg_color", qs(P().CONTENT_BG)},
                    {"corner_radius", 14},
                    {"border_width", 1},
                    {"border_color", qs(P().CARD_BORDER)}});
  auto* panel_wrap = new QVBoxLayout();
  panel_wrap->setContentsMargins(0, 12, 12, 12);
  panel_wrap->addWidget(panel);
  row->addLayout(panel_wrap, 1);

  auto* col = new QVBoxLayout(panel);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  auto* head = new QWidget(panel);
  auto* head_col = new QVBoxLayout(head);
  // Pads count from the panel's outer edge, its border included.
  head_col->setContentsMargins(look::pad_inside(panel, 28), look::pad_inside(panel, 16), look::pad_inside(panel, 28),
                               8);
  head_col->setSpacing(0);
  page_title_ = make_label(head, "", P().TXT_PRIMARY, ui_font(22, true));
  head_col->addWidget(page_title_);
  page_sub_ = make_label(head, "", P().TXT_SECOND, ui_font(13));
  head_col->addWidget(page_sub_);
  page_sub_->hide();
  col->addWidget(head);

  auto* content = new QWidget(panel);
  content->setObjectName("content");
  auto* content_wrap = new QVBoxLayout(content);
  content_wrap->setContentsMargins(look::pad_inside(panel, 20), 0, look::pad_inside(panel, 10), 10);
  pages_ = new QStackedLayout();
  content_wrap->addLayout(pages_);
  col->addWidget(content, 1);

  build_status_bar(panel);

  page_func_ = new QScrollArea(content);
  page_func_->setWidgetResizable(true);
  page_func_->setFrameShape(QFrame::NoFrame);
  page_func_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* func_body = new QWidget();
  func_body->setObjectName("pageFuncBody");
  func_body->setStyleSheet("QWidget#pageFuncBody{background:transparent;}");
  // Only the viewport itself: a rule without a selector would reach the
  // window menu's drop-down list too.
  page_func_->viewport()->setObjectName("pageFuncViewport");
  page_func_->viewport()->setStyleSheet("QWidget#pageFuncViewport{background:transparent;}");
  page_func_->setWidget(func_body);
  page_logs_ = new QWidget(content);
  page_settings_ = new QWidget(content);
  logs_page_built_ = false;
  settings_page_built_ = false;
  build_page_func(func_body);
  pages_->addWidget(page_func_);
  pages_->addWidget(page_logs_);
  pages_->addWidget(page_settings_);

  current_tab_.reset();
  switch_tab(PAGE_FUNC);
}

QWidget* MainWindow::page(std::string_view name) const {
  if (name == PAGE_FUNC) return page_func_;
  if (name == PAGE_LOGS) return page_logs_;
  if (name == PAGE_SETTINGS) return page_settings_;
  return nullptr;
}

void MainWindow::ensure_page_logs() {
  if (logs_page_built_) return;
  // Set before the build: a builder that throws is not run again, and a
  // later visit shows what it made.
  logs_page_built_ = true;
  if (options_.build_page_logs)
    options_.build_page_logs(page_logs_);
  else
    log_page_->build(page_logs_);
}

void MainWindow::ensure_page_settings() {
  if (settings_page_built_) return;
  settings_page_built_ = true;
  build_page_settings(page_settings_);
}

void MainWindow::switch_tab(std::string_view requested) {
  std::string name(requested == "功能" || requested == "目标" ? PAGE_FUNC : requested);
  QWidget* target = page(name);
  if (!target) {
    VEXO_TRACE("unknown page", name);
    return;
  }
  std::optional<std::string> previous = current_tab_;
  if (previous && *previous == name) return;
  bool first_visit = (name == PAGE_LOGS && !logs_page_built_) || (name == PAGE_SETTINGS && !settings_page_built_);
  std::optional<ui_kit::FreezeRedraw> freeze;
  if (first_visit) freeze.emplace(this);
  if (name == PAGE_LOGS) ensure_page_logs();
  if (name == PAGE_SETTINGS) ensure_page_settings();
  current_tab_ = name;
  for (auto& [key, entry] : tab_btns_) {
    if (previous && key != *previous && key != name) continue;
    bool active = key == name;
    configure(entry.item, {{"fg_color", active ? qs(P().NAV_ACTIVE) : QString("transparent")}});
    configure(entry.bar, {{"fg_color", active ? qs(P().ACCENT_TEXT) : QString("transparent")}});
    entry.label->setFont(ui_font(14, active));
    configure(entry.label, {{"text_color", qs(active ? P().TXT_PRIMARY : P().TXT_SECOND)}});
    configure(entry.icon, {{"text_color", qs(active ? P().ACCENT_TEXT : P().TXT_SECOND)}});
  }
  page_title_->setText(QString::fromStdString(name));
  std::string_view sub;
  for (const auto& [page_name, text] : PAGE_SUBS)
    if (page_name == name) sub = text;
  page_sub_->setText(qs(sub));
  page_sub_->setVisible(!sub.empty());
  pages_->setCurrentWidget(target);
}

// ---- status bar

void MainWindow::build_status_bar(QWidget* panel) {
  status_bar_ = new QFrame(panel);
  status_bar_->setObjectName("statusBar");
  status_bar_->setFixedHeight(40);
  configure(status_bar_, {{"corner_radius", 10},
                          {"fg_color", qs(P().GLASS_CARD2)},
                          {"border_width", 1},
                          {"border_color", qs(P().CARD_BORDER)}});
  auto* line = new QHBoxLayout(status_bar_);
  line->setContentsMargins(look::pad_inside(status_bar_, 16), 0, look::pad_inside(status_bar_, 16), 0);
  line->setSpacing(0);
  status_dot_ = make_label(status_bar_, "●", P().TXT_MUTED, ui_font(11), Qt::AlignCenter);
  status_dot_->setFixedWidth(12);
  line->addWidget(status_dot_);
  line->addSpacing(8);
  status_label_ = make_label(status_bar_, "初始化中", P().TXT_SECOND, ui_font(13));
  line->addWidget(status_label_, 1);
  stats_label_ =
      make_label(status_bar_, "扫描 0 · 触发 0", P().TXT_MUTED, ui_font(13), Qt::AlignRight | Qt::AlignVCenter);
  line->addWidget(stats_label_);
  auto* wrap = new QHBoxLayout();
  wrap->setContentsMargins(look::pad_inside(panel, 16), 0, look::pad_inside(panel, 16), look::pad_inside(panel, 12));
  wrap->addWidget(status_bar_);
  static_cast<QVBoxLayout*>(panel->layout())->addLayout(wrap);
  blink_on_ = false;
  blink_job_ = 0;
}

void MainWindow::set_status(const std::string& text, const std::string& color, bool running) {
  if (blink_job_) {
    scheduler_->cancel(blink_job_);
    blink_job_ = 0;
  }
  std::u32string chars = common::to_u32(text);
  std::size_t lead = 0;
  while (lead < chars.size() && (chars[lead] == U'▶' || chars[lead] == U' ')) ++lead;
  std::string shown = common::strip(common::from_u32(chars.substr(lead)));
  status_label_->setText(QString::fromStdString(shown));
  configure(status_label_, {{"text_color", qs(running ? P().TXT_PRIMARY : P().TXT_SECOND)}});
  configure(status_dot_, {{"text_color", QString::fromStdString(color)}});
  if (running) {
    configure(status_bar_, {{"fg_color", qs(P().ACCENT_SOFT)}, {"border_color", qs(P().ACCENT)}});
    blink_on_ = true;
    blink_tick();
  } else {
    configure(status_bar_, {{"fg_color", qs(P().GLASS_CARD2)}, {"border_color", qs(P().CARD_BORDER)}});
    status_dot_->setText("●");
  }
}

void MainWindow::blink_tick() {
  blink_on_ = !blink_on_;
  status_dot_->setText(blink_on_ ? "●" : "○");
  blink_job_ = scheduler_->after(450, [this] {
    blink_job_ = 0;
    blink_tick();
  });
}

void MainWindow::update_stats() {
  stats_label_->setText(QString("扫描 %1 · 触发 %2").arg(total_scans).arg(total_triggers));
}

// ---- jobs, log, settings

void MainWindow::safe_after(int ms, std::function<void()> fn, std::string what) {
  jobs_->safe_after(ms, std::move(fn), std::move(what));
}

void MainWindow::log(const std::string& text) { log_page_->log(text); }

std::vector<std::string> MainWindow::log_lines() {
  log_page_->_poll_log();
  std::vector<std::string> out;
  for (const auto& e : log_page_->log_entries()) out.push_back(e->raw);
  return out;
}

common::TaskResult MainWindow::save_settings(bool tell) {
  if (!scheduler_->on_ui_thread()) {
    jobs_->post([this, tell] { save_settings(tell); }, "save settings");
    return {true, "已排队"};
  }
  if (glass_switch_) settings.glass_switch = glass_switch_->isChecked();
  settings.pet_calib = familiar_reforge::calibration_json(familiar_reforge::CALIB());
  common::TaskResult result = settings_file_.save(settings);
  if (!result.ok && tell) log("[警告] 设置保存失败: " + result.message);
  return result;
}

// ---- work and closing

bool MainWindow::stop_all_running_tasks(const std::string& log_msg) {
  StopHooks hooks = stop_hooks;
  if (!hooks.log) hooks.log = [this](const std::string& line) { log(line); };
  return shell::stop_all_running_tasks(work, hooks, log_msg);
}

void MainWindow::stop_all_tasks_for_shutdown(const std::string& reason) {
  stop_all_running_tasks(reason + "，已自动停止运行中的功能");
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!closing_) {
    closing_ = true;
    StopHooks hooks = stop_hooks;
    if (!hooks.log) hooks.log = [this](const std::string& line) { log(line); };
    close_all_work(work, hooks);
    if (blink_job_) scheduler_->cancel(blink_job_);
    blink_job_ = 0;
    // Whatever a worker still posts is never run.
    jobs_->stop();
  }
  event->accept();
}

bool MainWindow::system_window_made() const {
  const QWindow* handle = windowHandle();
  return handle != nullptr && handle->handle() != nullptr;
}

void MainWindow::on_main_shown() {
  if (main_shown_) return;
  main_shown_ = true;
  // Armed in the order they fire; tasks of one delay keep the order they came in.
  std::stable_sort(options_.startup_tasks.begin(), options_.startup_tasks.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& startup : options_.startup_tasks) {
    std::function<void()> task = startup.second;
    if (!task) continue;
    scheduler_->after(startup.first, [task] { guarded("start-up task", task); });
  }
}

void MainWindow::after_shown(int ms, std::function<void()> task) {
  if (!task) return;
  if (!main_shown_) {
    options_.startup_tasks.push_back({ms, std::move(task)});
    return;
  }
  scheduler_->after(ms, [task = std::move(task)] { guarded("start-up task", task); });
}

// ---- actions named by the tile tables

std::function<void()> MainWindow::action(std::string_view name) {
  auto it = options_.actions.find(name);
  if (it != options_.actions.end() && it->second) return it->second;
  std::string label = action_title(name);
  // A hint, not a fault: it is not counted among the anomalies.
  return [this, label] {
    log("「" + label + "」尚未就绪，此版本还不能使用");
    ui_kit::toast(this, QString::fromStdString("「" + label + "」尚未就绪"), "warn");
  };
}

std::string MainWindow::tile_color(std::string_view constant) const {
  std::optional<std::string> color = P().by_name(constant);
  if (!color) throw std::logic_error("tile colour names no palette constant: " + std::string(constant));
  return *color;
}

}  // namespace frontdesk::shell
