#include "shell/update_check.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

#include "common/file_text.h"
#include "common/json_parse.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/trace.h"
#include "look/geometry.h"
#include "look/palette.h"
#include "os_bridge/desktop_open.h"
#include "os_bridge/keyboard.h"
#include "runtime/folders.h"
#include "shell/main_window.h"
#include "look/widget_helpers.h"
#include "ui_kit/kit.h"
#include "ui_kit/safe_toplevel.h"
#include "updater/http.h"

namespace frontdesk::shell {

using nlohmann::json;

namespace {

using look::P;
using ui_kit::qs;

constexpr std::size_t ANNOUNCEMENT_MAX_BYTES = 256 * 1024;

std::string field(const json& ann, const char* name, std::string_view fallback, bool default_after_trim) {
  auto it = ann.find(name);
  // What is not there or empty (no value, "", false, 0, [] or {}) takes the default.
  if (it == ann.end() || it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty()) ||
      (it->is_boolean() && !it->get<bool>()) || (it->is_number() && it->get<double>() == 0) ||
      ((it->is_array() || it->is_object()) && it->empty()))
    return std::string(fallback);
  if (!it->is_string()) throw std::runtime_error(std::string("公告字段 ") + name + " 不是文本");
  std::string v = common::strip(it->get_ref<const std::string&>());
  if (default_after_trim && v.empty()) return std::string(fallback);
  return v;
}

std::string service_url_from(const std::filesystem::path& settings_file) {
  auto text = common::read_file_text(settings_file);
  if (!text) return {};
  auto doc = common::parse_json(*text);
  if (!doc || !doc->is_object()) return {};
  auto it = doc->find("service_url");
  if (it == doc->end() || !it->is_string()) return {};
  std::string url = common::strip(it->get<std::string>());
  while (url.ends_with("/")) url.pop_back();
  return url;
}

// Calls `on_close` when the watched window gets its close event.
class CloseWatch : public QObject {
 public:
  CloseWatch(QObject* window, std::function<void()> on_close) : QObject(window), on_close_(std::move(on_close)) {
    window->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Close) on_close_();
    return false;
  }

 private:
  std::function<void()> on_close_;
};

// Escape anywhere in the window closes it: no child of it takes the key.
class EscapeCloses : public QObject {
 public:
  EscapeCloses(QWidget* window, std::function<void()> close) : QObject(window), close_(std::move(close)) {
    window->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
    close_();
    return true;
  }

 private:
  std::function<void()> close_;
};

}  // namespace

std::optional<json> WebServiceClient::fetch_announcement() {
  if (url_.empty()) return std::nullopt;
  return announcement_record(
      updater::fetch_url(url_ + "/api/announcement", 8, {}, ANNOUNCEMENT_MAX_BYTES, cancel_.get()));
}

json announcement_record(std::string_view body) {
  auto doc = common::parse_json(body);
  if (!doc && common::json_too_deep(body)) throw std::runtime_error("公告内容" + common::json_depth_words());
  if (!doc || !doc->is_object()) throw std::runtime_error("公告内容无法解析");
  json ann = *doc;
  bool verified = false;
  if (auto a = doc->find("announcement"); a != doc->end() && a->is_object()) {
    auto sig = doc->find("signature");
    ann = *a;
    if (sig != doc->end() && sig->is_string()) {
      try {
        verified = updater::verify_signature(updater::canonical_json(*a), sig->get<std::string>(),
                                             updater::update_public_key());
      } catch (const std::exception&) {
        verified = false;
      }
    }
  }
  ann.erase("signed");
  if (ann.empty()) return ann;
  ann["signed"] = verified;
  return ann;
}

AnnouncementView announcement_view(const json& ann) {
  if (!ann.is_object()) throw std::runtime_error("公告不是对象");
  AnnouncementView v;
  v.title = field(ann, "title", "公告", false);
  v.version = field(ann, "version", "", true);
  v.content = field(ann, "content", "（暂无公告内容）", true);
  v.download_url = field(ann, "download_url", "", true);
  // The window only hands the address to the browser.
  v.has_link = v.download_url.starts_with("https://") || v.download_url.starts_with("http://");
  return v;
}

UpdateCheck::UpdateCheck(MainWindow& window, UpdateCheckConfig config) : window_(window), config_(std::move(config)) {
  link_->owner = this;
  if (!config_.client)
    config_.client = std::make_shared<WebServiceClient>(service_url_from(window_.settings_file().path()), stopping_);
  // A new-version window that is downloading only cancels on a close, so it
  // would keep the program from quitting: the main window's close ends it.
  close_watch_ = new CloseWatch(&window_, [this] {
    for (auto& d : dialogs_)
      if (d) d->destroy();
  });
}

UpdateCheck::~UpdateCheck() {
  delete close_watch_.data();
  for (auto& d : dialogs_) delete d.data();
  {
    std::lock_guard<std::mutex> guard(link_->lock);
    link_->owner = nullptr;
  }
  // A check still asking the service ends within about a second; nothing it
  // posts reaches this object any more.
  stopping_->store(true);
  workers_.join();
}

void UpdateCheck::post_via(const std::shared_ptr<Link>& link, std::function<void(UpdateCheck&)> fn) {
  std::lock_guard<std::mutex> guard(link->lock);
  if (!link->owner) return;
  link->owner->window_.jobs().post(
      [link, fn = std::move(fn)] {
        UpdateCheck* owner = nullptr;
        {
          std::lock_guard<std::mutex> g(link->lock);
          owner = link->owner;
        }
        if (owner) fn(*owner);
      },
      "update check");
}

void UpdateCheck::post(std::function<void(UpdateCheck&)> fn, int ms) {
  auto link = link_;
  window_.safe_after(
      ms,
      [link, fn = std::move(fn)] {
        UpdateCheck* owner = nullptr;
        {
          std::lock_guard<std::mutex> g(link->lock);
          owner = link->owner;
        }
        if (owner) fn(*owner);
      },
      "update check");
}

// ---- start-up check

namespace {
updater::CheckResult ask_update_service(const UpdateCheckConfig::Check& check, updater::ServiceClient& client,
                                        const std::string& version) {
  return check ? check(client, version) : updater::check_for_update(client, version);
}
}  // namespace

void UpdateCheck::_check_update_and_announcement() {
  auto link = link_;
  auto client = config_.client;
  std::string version = config_.app_version;
  auto check = config_.check;
  workers_.start([link, client, version, check] {
    std::optional<updater::UpdateInfo> info;
    try {
      info = ask_update_service(check, *client, version).info;
      if (info) {
        updater::UpdateInfo record = *info;
        post_via(link, [record](UpdateCheck& self) {
          if (record.force || record.version != self.window_.settings.ignored_update_version)
            self._show_update_dialog(record);
        });
      }
    } catch (...) {
      info.reset();
    }
    std::optional<json> ann;
    try {
      ann = client->fetch_announcement();
    } catch (...) {
      ann.reset();
    }
    bool from_ann = info && info->source == "announcement";
    if (ann && !ann->empty() && !from_ann) {
      json record = *ann;
      post_via(link, [record](UpdateCheck& self) { self._show_announcement(record); });
    }
  });
}

void UpdateCheck::_startup_check_worker() { _check_update_and_announcement(); }

// ---- manual check

void UpdateCheck::_check_update_manual() {
  if (update_check_running_) return;
  update_check_running_ = true;
  if (QPushButton* b = window_.btn_check_update()) {
    b->setEnabled(false);
    b->setText("检查中…");
    if (QLabel* l = window_.lbl_update_status()) {
      l->setText("正在连接…");
      l->setStyleSheet(qs("color:" + P().TXT_MUTED + ";"));
    }
  }
  _manual_update_worker();
}

void UpdateCheck::_manual_update_worker() {
  auto link = link_;
  auto client = config_.client;
  std::string version = config_.app_version;
  auto check = config_.check;
  workers_.start([link, client, version, check] {
    std::optional<updater::UpdateInfo> info;
    std::optional<std::string> err;
    try {
      updater::CheckResult r = ask_update_service(check, *client, version);
      info = r.info;
      err = r.error;
    } catch (const std::exception& e) {
      info.reset();
      err = e.what();
    }
    post_via(link, [info, err](UpdateCheck& self) { self._finish_manual_update_check(info, err); });
  });
}

void UpdateCheck::_finish_manual_update_check(std::optional<updater::UpdateInfo> info, std::optional<std::string> err) {
  update_check_running_ = false;
  if (QPushButton* b = window_.btn_check_update()) {
    b->setEnabled(true);
    b->setText("检查更新");
  }
  auto set_status = [this](const std::string& text, const std::string& colour) {
    if (QLabel* l = window_.lbl_update_status()) {
      l->setText(qs(text));
      l->setStyleSheet(qs("color:" + colour + ";"));
    }
  };
  if (err && !err->empty()) {
    set_status("检查失败", P().DANGER);
    log("[更新] 检查更新失败: " + *err);
    QMessageBox::warning(&window_, "检查更新", qs(*err));
    return;
  }
  if (info) {
    set_status("发现新版本 v" + info->version, P().ACCENT);
    _show_update_dialog(*info);
    return;
  }
  set_status("已是最新版本", P().TXT_OK);
  log("[更新] 当前 v" + config_.app_version + " 已是最新版本");
}

// ---- the new-version window

release_prompt::UpdateDialog* UpdateCheck::_show_update_dialog(const updater::UpdateInfo& info) {
  if (!window_.main_shown()) {
    post([info](UpdateCheck& self) { self._show_update_dialog(info); }, 200);
    return nullptr;
  }
  if (update_dialog_ && update_dialog_->exists()) {
    update_dialog_->raise();
    update_dialog_->activateWindow();
    return update_dialog_.data();
  }
  try {
    update_dialog_ = new release_prompt::UpdateDialog(*this, info, config_.calls);
    std::erase_if(dialogs_, [](const auto& d) { return d.isNull(); });
    dialogs_.push_back(update_dialog_);
    log("检测到新版本 v" + info.version);
  } catch (const std::exception& e) {
    log(std::string("[更新] 打开更新窗口失败: ") + e.what());
    update_dialog_ = nullptr;
    return nullptr;
  }
  return update_dialog_.data();
}

void UpdateCheck::_exit_for_update() {
  try {
    os_bridge::get_keyboard_module().unhook_all();
  } catch (...) {
  }
  // The window goes without its close path: nothing queued for it runs.
  try {
    window_.jobs().stop();
    window_.hide();
  } catch (...) {
  }
  if (config_.exit_process) {
    config_.exit_process(0);
    return;
  }
  std::_Exit(0);
}

// ---- announcements

void UpdateCheck::_check_announcement() {
  auto link = link_;
  auto client = config_.client;
  workers_.start([link, client] {
    std::optional<json> ann;
    try {
      ann = client->fetch_announcement();
    } catch (...) {
      return;
    }
    if (!ann || ann->empty()) return;
    json record = *ann;
    post_via(link, [record](UpdateCheck& self) { self._show_announcement(record); });
  });
}

void UpdateCheck::_announcement_worker() { _check_announcement(); }

void UpdateCheck::_show_announcement(const json& ann) {
  if (!window_.main_shown()) {
    post([ann](UpdateCheck& self) { self._show_announcement(ann); }, 200);
    return;
  }
  try {
    AnnouncementView v = announcement_view(ann);
    auto* win = new ui_kit::SafeToplevel(&window_);
    win->setObjectName("announcement_window");
    win->hide();
    win->setWindowTitle(qs(v.title));
    win->setMinimumSize(460, 480);
    win->setStyleSheet(qs("#announcement_window{background:" + P().BG_BASE + ";}"));
    QPointer<ui_kit::SafeToplevel> guard(win);
    auto close = [guard] {
      if (guard) guard->destroy();
    };
    win->set_close_handler(close);
    new EscapeCloses(win, close);
    auto* root = new QVBoxLayout(win);
    root->setContentsMargins(0, 0, 0, 0);
    auto* header = new QFrame(win);
    header->setObjectName("ann_header");
    header->setFixedHeight(64);
    header->setStyleSheet(qs("#ann_header{background:" + P().GLASS_CARD + ";}"));
    auto* hin = new QHBoxLayout(header);
    hin->setContentsMargins(20, 12, 20, 12);
    // The loudspeaker in the toolkit's own family, sized as every Tk size is.
    QFont glyph_font = QApplication::font();
    glyph_font.setPixelSize(22);
    QLabel* glyph = look::make_label(header, "📢", P().TXT_PRIMARY, glyph_font);
    glyph->setObjectName("ann_glyph");
    hin->addWidget(glyph);
    hin->addSpacing(10);
    auto* tcol = new QVBoxLayout();
    tcol->addWidget(look::make_label(header, qs(v.title), P().TXT_PRIMARY, look::ui_font(16, true)));
    if (!v.version.empty())
      tcol->addWidget(look::make_label(header, qs("版本 " + v.version), P().TXT_MUTED, look::ui_font(11)));
    hin->addLayout(tcol, 1);
    root->addWidget(header);
    auto* body = new QVBoxLayout();
    body->setContentsMargins(20, 16, 20, 8);
    auto* text = new QPlainTextEdit(win);
    text->setObjectName("ann_text");
    text->setPlainText(qs(v.content));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setFont(look::ui_font(13));
    text->setStyleSheet(qs("QPlainTextEdit{background:" + P().GLASS_CARD + ";color:" + P().TXT_PRIMARY +
                           ";border:none;border-radius:8px;}"));
    body->addWidget(text, 1);
    root->addLayout(body, 1);
    std::string url = v.download_url;
    // The window stays and says nothing; a browser that did not open is on
    // record, once a minute however often it is asked.
    auto open = [this, url] {
      try {
        open_url(url);
      } catch (const std::exception& e) {
        VEXO_TRACE("announcement address not opened", e.what());
      }
    };
    if (v.has_link) {
      auto* box = new QFrame(win);
      box->setObjectName("ann_link_box");
      box->setStyleSheet(qs("#ann_link_box{background:" + P().GLASS_CARD2 + ";border-radius:8px;}"));
      auto* bl = new QVBoxLayout(box);
      bl->setContentsMargins(12, 10, 12, 10);
      bl->addWidget(look::make_label(box, "下载地址", P().TXT_MUTED, look::ui_font(11)));
      QLabel* link = look::make_label(box, qs(url), P().TXT_LINK, look::ui_font(11));
      link->setObjectName("ann_link");
      look::bind_click({link}, open);
      bl->addWidget(link);
      auto* wrap = new QHBoxLayout();
      wrap->setContentsMargins(20, 0, 20, 4);
      wrap->addWidget(box);
      root->addLayout(wrap);
    }
    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(20, 8, 20, 16);
    footer->setSpacing(8);
    if (v.has_link) {
      QPushButton* go = ui_kit::button(win, "前往下载", open, "primary");
      go->setObjectName("ann_download");
      go->setFixedHeight(38);
      go->setFont(look::ui_font(13, true));
      footer->addWidget(go, 1);
    }
    QPushButton* ok = ui_kit::button(win, "知道了", close, v.has_link ? "secondary" : "primary");
    ok->setObjectName("ann_ok");
    ok->setFixedHeight(38);
    ok->setFont(look::ui_font(13, true));
    footer->addWidget(ok, v.has_link ? 0 : 1);
    root->addLayout(footer);
    const QSize size = look::fit_dialog_geometry(win, QSize(520, 600));
    root->activate();
    look::center_window(win, size);
    ui_kit::transient_while_viewable(win, &window_);
    win->setWindowModality(Qt::ApplicationModal);
    win->show();
    win->raise();
    win->activateWindow();
    // A window shown off every screen (a monitor since unplugged) is
    // brought back where the user can see it.
    if (win->isVisible())
      window_.safe_after(
          300,
          [guard] {
            if (ui_kit::SafeToplevel::alive(guard)) ui_kit::_ensure_visible(guard);
          },
          "announcement window");
    log("已收到服务端公告");
  } catch (const std::exception& e) {
    log(std::string("公告显示失败: ") + e.what());
  }
}

// ---- what the new-version window uses

QWidget* UpdateCheck::window() { return &window_; }
void UpdateCheck::safe_after(std::function<void()> fn) { window_.safe_after(0, std::move(fn), "update dialog"); }
void UpdateCheck::log(const std::string& msg) { window_.log(msg); }
void UpdateCheck::set_ignored_update_version(const std::string& version) {
  window_.settings.ignored_update_version = version;
}
void UpdateCheck::save_settings() { window_.save_settings(); }
void UpdateCheck::stop_all_tasks_for_shutdown(const std::string& reason) {
  window_.stop_all_tasks_for_shutdown(reason);
}
void UpdateCheck::exit_for_update_later() {
  post([](UpdateCheck& self) { self._exit_for_update(); }, 150);
}
void UpdateCheck::forget_dialog(release_prompt::UpdateDialog* dialog) {
  if (update_dialog_.data() == dialog) update_dialog_ = nullptr;
}
std::filesystem::path UpdateCheck::app_dir() { return frontdesk::app_dir(); }
std::filesystem::path UpdateCheck::running_exe() {
  return common::utf8_path(QCoreApplication::applicationFilePath().toStdString());
}
bool UpdateCheck::is_packaged_build() { return config_.packaged && config_.packaged(); }
void UpdateCheck::open_url(const std::string& url) {
  if (config_.open_url) return config_.open_url(url);
  if (const std::optional<std::string> why = os_bridge::open_address(url))
    throw std::runtime_error(why->empty() ? "系统未能打开浏览器" : *why);
}
std::string UpdateCheck::app_version() { return config_.app_version; }

QSize UpdateCheck::fit_dialog_geometry(QWidget* dialog, QSize want) { return look::fit_dialog_geometry(dialog, want); }

void UpdateCheck::center_window_geometry(QWidget* dialog, QSize size) { look::center_window(dialog, size); }

void install_update_check(MainWindowOptions& options, std::shared_ptr<UpdateCheck*> slot) {
  options.actions["_check_update_manual"] = [slot] {
    if (*slot) (*slot)->_check_update_manual();
  };
  options.startup_tasks.push_back({900, [slot] {
                                     if (*slot) (*slot)->_check_update_and_announcement();
                                   }});
}

}  // namespace frontdesk::shell
