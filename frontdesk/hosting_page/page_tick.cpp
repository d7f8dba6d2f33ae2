// The hosting page's 400 ms loop, hiding and reopening, and the switch boxes.
#include <QCloseEvent>
#include <QPointer>

#include "common/on_exit.h"
#include "hosting_page/account_table.h"
#include "hosting_page/hosting_window.h"
#include "ui_kit/kit.h"
#include "ui_kit/status_strip.h"

namespace frontdesk::hosting {

namespace {

using Rearm = common::OnExit;

}  // namespace

void HostingWindow::_set_button(QPushButton* button, const std::optional<QString>& text, bool enabled) {
  if (!button) return;
  if (text && button->text() != *text) button->setText(*text);
  if (button->isEnabled() != enabled) button->setEnabled(enabled);
}

std::vector<std::tuple<std::string, std::string, std::string>> HostingWindow::_queue_sig(
    const autopilot::QueueItems& items) {
  std::vector<std::tuple<std::string, std::string, std::string>> sig;
  sig.reserve(items.size());
  for (const auto& item : items) sig.emplace_back(item.group, item.name, item.status);
  return sig;
}

void HostingWindow::_tick() {
  PagePort& c = port_;
  if (c.hidden()) return;
  // One failed pass must not end the loop.
  QPointer<HostingWindow> self(this);
  Rearm rearm{[&c, self] {
    c.arm_loop([self] {
      if (self) self->_tick();
    });
  }};
  try {
    // The coordinator's housekeeping runs on its own timer; the page draws
    // what it published last.
    c.start_housekeeping();
    const PageView v = *c.page_view();
    _render_if_changed();
    _render_logs();
    _set_button(btn_refresh_, std::nullopt, !(v.busy || v.running));
    _set_button(btn_stop_, std::nullopt, v.busy || v.running);
    _set_button(btn_pause_, v.paused ? QString("继续") : QString("暂停"), v.running);
    const QString master = v.preflight ? QString("检查中…") : v.running ? QString("托管中") : QString("开始托管");
    _set_button(btn_master_, master, !(v.busy || v.running));
  } catch (...) {
    c.record_error("托管页面刷新", std::current_exception());
  }
}

void HostingWindow::_on_user_close() {
  port_.hidden() = true;
  // No pass repaints a hidden page, so its bar would animate on unseen.
  if (_status_strip) {
    try {
      _status_strip->set_activity_on(false);
      _status_strip->activity()->stop();
      _status_strip->activity()->set(0);
    } catch (...) {
    }
  }
  port_.stop_for_close();
  if (settings_.page_close)
    for (QWidget* page : {mining_page_, beast_page_})
      if (page) settings_.page_close(page);
  hide();
}

void HostingWindow::_reopen(const std::optional<std::string>& mode) {
  port_.hidden() = false;
  port_.closed() = false;
  port_.ensure_presets_initialized();
  _refresh_preset_controls();
  port_.restore_saved_windows();
  account_view().drawn.reset();
  _render_account_table();
  _switch_mode(mode && !mode->empty() ? *mode : mode_);
  if (!port_.loop_armed()) _tick();
  ui_kit::reveal_or_show_plainly(this, size(), {}, {}, "hosting window reveal");
}

void HostingWindow::closeEvent(QCloseEvent* event) {
  // The window is kept for its next opening; closing it stops hosting.
  event->ignore();
  guarded("关闭自动化窗口", [this] { _on_user_close(); });
}

void HostingWindow::_toggle_switch(const std::string& key, bool on) {
  PagePort& c = port_;
  c.apply_switches({key}, on);
  _render_account_table();
  using autopilot::Settings;
  using autopilot::SwitchTells;
  const autopilot::TaskFacts* row = autopilot::task_facts(key);
  const std::string label = row ? std::string(row->label) : key;
  c.log_line("托管子功能「" + label + "」" + (on ? "已选择" : "已取消选择"));
  if (!on || !row) return;
  if (row->tells == SwitchTells::description) c.log_line(label + "：" + std::string(row->description));
  // The switch is on whatever the prompt ends with.
  if (row->settings == Settings::beast && beast_level_prompt) {
    QPointer<HostingWindow> self(this);
    beast_level_prompt(this, [self, label, key] {
      if (!self) return;
      self->_refresh_switch_notes();
      self->port_.log_line(label + "：" + self->port_.switch_note(key));
      self->_switch_mode(MODES[2]);
    });
  }
  // What the task will do with its current settings, without opening them.
  if (row->tells == SwitchTells::note) {
    c.log_line(label + "：" + c.switch_note(key));
  }
  if (row->settings == Settings::autojoin && std::clamp(c.autojoin_queues() ? c.autojoin_queues() : 1, 1, 6) == 6)
    c.warn("当前自动加入设置为 6 队：开启期间可用队列为 0，将不会执行自动挖矿与每日巨兽。", false);
}

}  // namespace frontdesk::hosting
