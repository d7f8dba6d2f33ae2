#include "release_prompt/update_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <thread>

#include "common/paths.h"
#include "common/text.h"
#include "ui_kit/kit.h"
#include "updater/apply.h"
#include "updater/staging.h"

namespace release_prompt {

namespace {

using ui_kit::qs;

std::string colour(const char* name) {
  static const std::pair<const char*, const char*> DEFAULTS[] = {
      {"BG_BASE", "#000000"},      {"GLASS_CARD", "#11151d"},    {"GLASS_CARD2", "#0a0d13"},
      {"ACCENT", "#1f6fd1"},       {"ACCENT_HOVER", "#2f7ee0"},  {"DANGER", "#c4392f"},
      {"DANGER_HOVER", "#d64a3f"}, {"TXT_PRIMARY", "#f5f7fb"},   {"TXT_SECOND", "#b2bac8"},
      {"TXT_MUTED", "#7f899a"},    {"TXT_OK", "#5fd48a"},        {"TXT_WARN", "#f2c661"},
      {"BTN_SEC", "#171c26"},      {"BTN_SEC_HOVER", "#222938"},
  };
  for (const auto& [n, v] : DEFAULTS)
    if (std::string_view(n) == name) return ui_kit::palette_value(name, v);
  return ui_kit::palette_value(name, "#ffffff");
}

QFont ui_font(int size, bool bold = false) {
  QFont f(qs(ui_kit::palette_value("UI_FONT", "Microsoft YaHei UI")));
  f.setPixelSize(size + size / 3);
  f.setBold(bold);
  return f;
}

QString button_style(const char* fill, const char* hover, const char* text) {
  return qs("QPushButton{background:" + colour(fill) + ";color:" + colour(text) +
            ";border:none;border-radius:8px;padding:0 4px;}QPushButton:hover{background:" + colour(hover) +
            ";}QPushButton:disabled{color:" + colour("TXT_MUTED") + ";}");
}

// One decimal, an exact half to the even digit.
std::string one_decimal(double v) { return common::format_fixed(v, 1); }

}  // namespace

UpdaterCalls UpdaterCalls::real() {
  UpdaterCalls c;
  c.download = [](const updater::UpdateInfo& i, const updater::DownloadOptions& o) {
    return updater::download_update(i, o);
  };
  c.stage = [](const std::filesystem::path& zip, const std::filesystem::path& stage, const std::string& exe) {
    return updater::prepare_zip_staging(zip, stage, exe);
  };
  c.stage_dir_for = [](std::string_view v) { return updater::stage_dir_for(v); };
  c.launch_apply = [](const std::filesystem::path& payload, const std::filesystem::path& target,
                      const std::filesystem::path& exe, const std::filesystem::path& zip,
                      const std::filesystem::path& stage) {
    updater::ApplyLaunch a;
    a.payload_root = payload;
    a.target_dir = target;
    a.exe_path = exe;
    a.zip_path = zip;
    a.stage_dir = stage;
    updater::launch_apply_update(a);
  };
  c.launch_installer = [](const std::filesystem::path& exe, const std::filesystem::path& target,
                          const std::filesystem::path& current) {
    updater::InstallerLaunch a;
    a.exe_path = exe;
    a.target_dir = target;
    a.current_exe = current;
    updater::launch_installer(a);
  };
  return c;
}

UpdateDialog::UpdateDialog(DialogHost& host, updater::UpdateInfo info, UpdaterCalls calls)
    : ui_kit::SafeToplevel(host.window()), host_(host), info_(std::move(info)), calls_(std::move(calls)) {
  setObjectName("update_dialog");
  hide();
  setWindowTitle("检查更新");
  setMinimumSize(460, 440);
  setStyleSheet(qs("#update_dialog{background:" + colour("BG_BASE") + ";}"));
  set_close_handler([this] { _on_close(); });

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  auto* header = new QFrame(this);
  header->setObjectName("header");
  header->setFixedHeight(74);
  header->setStyleSheet(qs("#header{background:" + colour("GLASS_CARD") + ";}"));
  auto* hin = new QHBoxLayout(header);
  hin->setContentsMargins(20, 12, 20, 12);
  auto* arrow = new QLabel("⬆", header);
  QFont af = arrow->font();
  af.setPixelSize(29);
  arrow->setFont(af);
  arrow->setStyleSheet(qs("color:" + colour("ACCENT") + ";background:transparent;"));
  hin->addWidget(arrow);
  hin->addSpacing(12);
  auto* tcol = new QVBoxLayout();
  tcol->setSpacing(2);
  auto* title_row = new QHBoxLayout();
  std::string head_title =
      info_.title.empty() ? "发现新版本 v" + info_.version : info_.title + "（v" + info_.version + "）";
  title_label = new QLabel(qs(head_title), header);
  title_label->setFont(ui_font(15, true));
  title_label->setStyleSheet(qs("color:" + colour("TXT_PRIMARY") + ";background:transparent;"));
  title_row->addWidget(title_label);
  if (info_.force || info_.signed_) {
    bool force = info_.force;
    badge = new QLabel(force ? " 重要更新 " : " 已签名校验 ", header);
    badge->setFont(ui_font(10, true));
    badge->setStyleSheet(qs(std::string("border-radius:4px;padding:1px 2px;background:") +
                            (force ? colour("DANGER") : colour("TXT_OK")) +
                            ";color:" + (force ? "#ffffff" : "#0f172a") + ";"));
    title_row->addSpacing(8);
    title_row->addWidget(badge);
  }
  title_row->addStretch(1);
  tcol->addLayout(title_row);
  version_label = new QLabel(qs("当前版本 v" + host_.app_version() + "  →  最新版本 v" + info_.version), header);
  version_label->setFont(ui_font(11));
  version_label->setStyleSheet(qs("color:" + colour("TXT_MUTED") + ";background:transparent;"));
  tcol->addWidget(version_label);
  hin->addLayout(tcol, 1);
  root->addWidget(header);

  auto* body = new QVBoxLayout();
  body->setContentsMargins(20, 14, 20, 6);
  auto* heading = new QLabel("更新内容", this);
  heading->setFont(ui_font(12, true));
  heading->setStyleSheet(qs("color:" + colour("TXT_SECOND") + ";"));
  body->addWidget(heading);
  body->addSpacing(4);
  notes_box = new QPlainTextEdit(this);
  notes_box->setPlainText(qs(info_.notes.empty() ? "优化功能体验并修复已知问题。" : info_.notes));
  notes_box->setReadOnly(true);
  notes_box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  notes_box->setFont(ui_font(13));
  notes_box->setStyleSheet(qs("QPlainTextEdit{background:" + colour("GLASS_CARD") + ";color:" + colour("TXT_PRIMARY") +
                              ";border:none;border-radius:8px;}"));
  body->addWidget(notes_box, 1);
  root->addLayout(body, 1);

  auto* prog_card = new QFrame(this);
  prog_card->setObjectName("prog_card");
  prog_card->setStyleSheet(qs("#prog_card{background:" + colour("GLASS_CARD2") + ";border-radius:8px;}"));
  auto* pin = new QVBoxLayout(prog_card);
  pin->setContentsMargins(12, 10, 12, 10);
  lbl_progress = new QLabel("准备就绪（更新时会保留本地配置）", prog_card);
  lbl_progress->setFont(ui_font(11));
  lbl_progress->setWordWrap(true);
  pin->addWidget(lbl_progress);
  pin->addSpacing(6);
  progress = new QProgressBar(prog_card);
  progress->setRange(0, 1000);
  progress->setTextVisible(false);
  progress->setFixedHeight(8);
  progress->setStyleSheet(qs("QProgressBar{background:" + colour("BTN_SEC") +
                             ";border:none;border-radius:4px;}QProgressBar::chunk{background:" + colour("ACCENT") +
                             ";border-radius:4px;}"));
  pin->addWidget(progress);
  auto* prog_wrap = new QHBoxLayout();
  prog_wrap->setContentsMargins(20, 4, 20, 6);
  prog_wrap->addWidget(prog_card);
  root->addLayout(prog_wrap);
  set_label("准备就绪（更新时会保留本地配置）", "TXT_SECOND");
  set_progress(0);

  auto* footer = new QHBoxLayout();
  footer->setContentsMargins(20, 6, 20, 16);
  footer->setSpacing(8);
  btn_download = new QPushButton("立即下载更新", this);
  btn_download->setFixedHeight(36);
  btn_download->setFont(ui_font(13, true));
  set_download_look(false);
  QObject::connect(btn_download, &QPushButton::clicked, this, [this] { _on_download_click(); });
  footer->addWidget(btn_download, 1);
  btn_browser = new QPushButton("浏览器下载", this);
  btn_browser->setFixedSize(96, 36);
  btn_browser->setFont(ui_font(12));
  btn_browser->setStyleSheet(button_style("BTN_SEC", "BTN_SEC_HOVER", "TXT_PRIMARY"));
  QObject::connect(btn_browser, &QPushButton::clicked, this, [this] { _open_browser(); });
  footer->addWidget(btn_browser);
  if (!info_.force) {
    btn_ignore = new QPushButton("忽略此版本", this);
    btn_ignore->setFixedSize(92, 36);
    btn_ignore->setFont(ui_font(12));
    btn_ignore->setStyleSheet(button_style("BTN_SEC", "BTN_SEC_HOVER", "TXT_MUTED"));
    QObject::connect(btn_ignore, &QPushButton::clicked, this, [this] { _ignore_version(); });
    footer->addWidget(btn_ignore);
  }
  btn_later = new QPushButton("稍后再说", this);
  btn_later->setFixedSize(84, 36);
  btn_later->setFont(ui_font(12));
  btn_later->setStyleSheet(button_style("BTN_SEC", "BTN_SEC_HOVER", "TXT_PRIMARY"));
  QObject::connect(btn_later, &QPushButton::clicked, this, [this] { _on_close(); });
  footer->addWidget(btn_later);
  root->addLayout(footer);

  // Sized to the screen and placed before it is first seen.
  const QSize size = host_.fit_dialog_geometry(this, QSize(520, 560));
  if (layout()) layout()->activate();
  host_.center_window_geometry(this, size);
  ui_kit::transient_while_viewable(this, host_.window());
  show();
  raise();
  activateWindow();
  QPointer<UpdateDialog> self(this);
  auto closing = closing_;
  QTimer::singleShot(200, this, [self, closing] {
    if (closing->load() || !self || !self->exists()) return;
    self->raise();
  });
}

UpdateDialog::~UpdateDialog() {
  closing_->store(true);
  cancel_event_->store(true);
  if (worker_.joinable()) worker_.join();
}

double UpdateDialog::progress_value() const { return progress->value() / 1000.0; }

void UpdateDialog::set_label(const std::string& text, const char* colour_name) {
  lbl_progress->setText(qs(text));
  lbl_progress->setStyleSheet(qs("color:" + colour(colour_name) + ";background:transparent;"));
}

void UpdateDialog::set_progress(double fraction) {
  progress->setValue(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000)));
}

void UpdateDialog::set_download_look(bool cancel_look) {
  btn_download->setText(cancel_look ? "取消下载" : "立即下载更新");
  btn_download->setStyleSheet(cancel_look ? button_style("DANGER", "DANGER_HOVER", "TXT_PRIMARY")
                                          : button_style("ACCENT", "ACCENT_HOVER", "TXT_PRIMARY"));
}

void UpdateDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    _on_close();
    return;
  }
  ui_kit::SafeToplevel::keyPressEvent(event);
}

void UpdateDialog::_safe_ui(std::function<void()> fn) {
  if (closing_->load()) return;
  QPointer<UpdateDialog> self(this);
  auto closing = closing_;
  host_.safe_after([self, closing, fn = std::move(fn)] {
    if (closing->load() || !self || !self->exists()) return;
    try {
      fn();
    } catch (...) {
      // The job reports its own failures.
    }
  });
}

void UpdateDialog::_open_browser() {
  try {
    host_.open_url(info_.download_url);
    host_.log("已在浏览器打开更新地址: " + info_.download_url);
  } catch (const std::exception& e) {
    QMessageBox::warning(this, "提示", qs(std::string("无法打开浏览器：") + e.what()));
  }
}

void UpdateDialog::_ignore_version() {
  if (downloading_) return;
  host_.set_ignored_update_version(info_.version);
  host_.save_settings();
  host_.log("已忽略版本 v" + info_.version + " 的自动弹窗提示");
  _on_close();
}

void UpdateDialog::_cancel_pending_jobs() { pending_jobs_.clear(); }

void UpdateDialog::destroy() {
  closing_->store(true);
  _cancel_pending_jobs();
  ui_kit::SafeToplevel::destroy();
}

void UpdateDialog::_on_close() {
  if (closing_->load()) return;
  if (downloading_) {
    cancel_event_->store(true);
    set_label("正在取消下载…", "TXT_WARN");
    btn_download->setEnabled(false);
    return;
  }
  closing_->store(true);
  _cancel_pending_jobs();
  host_.forget_dialog(this);
  destroy();
}

void UpdateDialog::_set_idle_buttons() {
  downloading_ = false;
  set_download_look(false);
  btn_download->setEnabled(true);
  btn_later->setEnabled(true);
  btn_browser->setEnabled(true);
  if (btn_ignore) btn_ignore->setEnabled(true);
}

void UpdateDialog::_on_download_click() {
  if (downloading_) {
    cancel_event_->store(true);
    set_label("正在取消下载…", "TXT_WARN");
    btn_download->setEnabled(false);
    return;
  }
  downloading_ = true;
  cancel_event_->store(false);
  set_progress(0);
  set_label("正在连接下载地址…", "TXT_SECOND");
  set_download_look(true);
  btn_later->setEnabled(false);
  if (btn_ignore) btn_ignore->setEnabled(false);
  // The last worker has posted its result by now; only its end is left.
  if (worker_.joinable()) worker_.join();
  worker_ = std::thread([this] { _download_worker(); });
}

void UpdateDialog::_download_worker() {
  // Everything the worker needs is copied: the window may go first.
  DialogHost& host = host_;
  updater::UpdateInfo info = info_;
  UpdaterCalls calls = calls_;
  auto cancel = cancel_event_;
  auto closing = closing_;
  QPointer<UpdateDialog> self(this);
  bool packaged = false;
  std::filesystem::path exe;
  auto post = [&host, self, closing](std::function<void(UpdateDialog&)> fn) {
    if (closing->load()) return;
    host.safe_after([self, closing, fn = std::move(fn)] {
      if (closing->load() || !self || !self->exists()) return;
      try {
        fn(*self);
      } catch (...) {
      }
    });
  };
  try {
    packaged = host.is_packaged_build();
    exe = host.running_exe();
    updater::DownloadOptions opts;
    opts.cancel_event = cancel.get();
    // The window's end joins this worker: its close cuts a read that waits.
    opts.close_event = closing.get();
    opts.on_progress = [&post](std::int64_t d, std::int64_t t, double s) {
      post([d, t, s](UpdateDialog& dlg) { dlg._update_progress_ui(d, t, s); });
    };
    updater::DownloadResult res;
    try {
      res = calls.download(info, opts);
    } catch (const std::exception& e) {
      if (!(info.is_patch && !info.full_url.empty() && !cancel->load())) throw;
      host.log(std::string("[更新] 增量补丁下载失败(") + e.what() + ")，自动切换完整安装包");
      post([](UpdateDialog& d) { d.set_label("增量包获取失败，正在切换完整更新包…", "TXT_WARN"); });
      updater::UpdateInfo fb;
      fb.version = info.version;
      fb.download_url = info.full_url;
      fb.notes = info.notes;
      fb.sha256 = info.full_sha256;
      fb.force = info.force;
      fb.title = info.title;
      fb.updated_at = info.updated_at;
      fb.signed_ = info.signed_;
      fb.source = info.source;
      fb.size = info.full_size;
      res = calls.download(fb, opts);
    }
    if (res.kind == "cancelled" || res.kind == "webpage") {
      post([res](UpdateDialog& d) { d._finish_download(res, std::nullopt, std::nullopt); });
      return;
    }
    // The cancel acts through the download alone: a package that arrived
    // whole is unpacked and handed over, however late the cancel came.
    std::optional<std::string> payload_root;
    std::optional<std::filesystem::path> stage;
    if (res.kind == "zip") {
      post([](UpdateDialog& d) { d.set_label("校验通过，正在解压更新包…", "TXT_OK"); });
      stage = calls.stage_dir_for(info.version);
      std::string exe_name = packaged ? common::path_utf8(exe.filename()) : std::string(updater::DEFAULT_EXE_NAME);
      payload_root = calls.stage(common::utf8_path(res.path), *stage, exe_name);
    }
    post([res, payload_root, stage](UpdateDialog& d) { d._finish_download(res, payload_root, stage); });
  } catch (const std::exception& e) {
    std::string msg = e.what();
    post([msg](UpdateDialog& d) { d._on_download_error(msg); });
  } catch (...) {
    post([](UpdateDialog& d) { d._on_download_error("未知错误"); });
  }
}

void UpdateDialog::_update_progress_ui(std::int64_t downloaded, std::int64_t total, double speed_bps) {
  if (closing_->load() || !downloading_) return;
  double done = static_cast<double>(downloaded) / 1048576.0;
  double speed = speed_bps / 1048576.0;
  if (total > 0) {
    double fraction = std::min(1.0, static_cast<double>(downloaded) / static_cast<double>(total));
    double total_mb = static_cast<double>(total) / 1048576.0;
    set_progress(fraction);
    set_label("下载中 " + common::format_fixed(fraction * 100, 0) + "%  (" + one_decimal(done) + " / " +
                  one_decimal(total_mb) + " MB · " + one_decimal(speed) + " MB/s)",
              "TXT_SECOND");
  } else {
    set_progress(0.35);
    set_label("已下载 " + one_decimal(done) + " MB · " + one_decimal(speed) + " MB/s", "TXT_SECOND");
  }
}

void UpdateDialog::_on_download_error(const std::string& message) {
  if (closing_->load()) return;
  _set_idle_buttons();
  set_progress(0);
  set_label("下载失败：" + message, "DANGER");
  host_.log("[更新] 下载或校验失败: " + message);
}

void UpdateDialog::_finish_download(const updater::DownloadResult& res, std::optional<std::string> payload_root,
                                    std::optional<std::filesystem::path> stage_dir) {
  if (closing_->load()) return;
  if (res.kind == "cancelled") {
    _set_idle_buttons();
    set_progress(0);
    set_label("已取消下载", "TXT_WARN");
    return;
  }
  if (res.kind == "webpage") {
    _set_idle_buttons();
    set_progress(0);
    set_label("该地址为下载网页，已在浏览器中为您打开", "TXT_WARN");
    _open_browser();
    return;
  }
  set_progress(1.0);
  if (!host_.is_packaged_build()) {
    _set_idle_buttons();
    set_label("开发源码模式：更新包已下载至 " + res.path, "TXT_OK");
    QMessageBox::information(this, "下载完成",
                             qs("源码调试模式下不自动覆盖源码目录。\n安装包已保存并完成校验：\n" + res.path));
    return;
  }
  downloading_ = false;
  set_label("准备应用更新并重启程序…", "TXT_OK");
  try {
    std::filesystem::path target = host_.app_dir();
    std::filesystem::path exe = host_.running_exe();
    host_.stop_all_tasks_for_shutdown("准备应用更新");
    if (res.kind == "zip") {
      calls_.launch_apply(common::utf8_path(payload_root.value_or("")), target, exe, common::utf8_path(res.path),
                          stage_dir.value_or(std::filesystem::path()));
    } else if (res.kind == "exe") {
      calls_.launch_installer(common::utf8_path(res.path), target, exe);
    }
    closing_->store(true);
    destroy();
    host_.exit_for_update_later();
  } catch (const std::exception& e) {
    // The bar stays full: the package did arrive.
    _set_idle_buttons();
    set_label(std::string("启动更新失败：") + e.what(), "DANGER");
    host_.log(std::string("[更新] 启动更新器失败: ") + e.what());
  }
}

}  // namespace release_prompt
