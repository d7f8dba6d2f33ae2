#include "refine/tool_io.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "common/clock.h"
#include "common/text.h"
#include "emu_link/background_extras.h"
#include "runtime/device_channel.h"
#include "familiar_reforge/ocr.h"
#include "humanize/human_channel.h"
#include "os_bridge/desktop.h"
#include "os_bridge/win32_binding.h"
#include "runtime/robust_click.h"
#include "runtime/window_candidates.h"

namespace frontdesk::refine {
namespace {

constexpr int SW_RESTORE = 9;

int round_even(double v) { return static_cast<int>(common::round_half_even(v)); }

std::string strip(const std::optional<std::string>& s) { return s ? common::strip(*s) : std::string(); }

}  // namespace

emu_link::BackgroundExtras* extras_of(common::InputChannel* ch) { return frontdesk::device_extras(ch); }

ToolPlatform real_platform() {
  ToolPlatform p;
  p.start_ocr = [] { return familiar_reforge::get_ocr() != nullptr; };
  p.hwnd_for_title = [](const std::string& title) -> std::optional<Hwnd> { return _beast_hwnd_for_title(title); };
  p.open_channel = [](Hwnd hwnd, common::LogFn log) -> std::shared_ptr<common::InputChannel> {
    return frontdesk::open_device_channel(hwnd, std::move(log));
  };
  // The main window's whole-window rectangle, looked up the same way.
  p.window_rect = [](const std::string& t) { return first_window_rect(t); };
  p.client_rect = [](const std::string& t) { return first_client_rect(t); };
  p.game_rect = [](const std::string& t) { return first_game_rect(t); };
  p.bring_to_front = [](const std::string& title, const std::function<void()>& warn_once) {
    // The first window of the title, as listed.
    std::optional<Hwnd> hwnd;
    try {
      auto found = _find_windows_by_title(title);
      if (found.empty() || !found.front()._hWnd) return false;
      hwnd = found.front()._hWnd;
    } catch (...) {
      return false;
    }
    try {
      const os_bridge::Win32Binding* w = os_bridge::_w32();
      if (!w || !w->user32) return false;
      const os_bridge::wt::HWND h = *hwnd;
      if (w->user32->GetForegroundWindow() == h) return true;
      if (w->user32->IsIconic(h)) w->user32->ShowWindow(h, SW_RESTORE);
      w->user32->SetForegroundWindow(h);
      common::sleep(0.12);
      const bool ok = w->user32->GetForegroundWindow() == h;
      if (!ok && warn_once) warn_once();
      return ok;
    } catch (...) {
      return false;
    }
  };
  p.robust_click = [](int px, int py, double hold, double settle, const common::LogFn& log) {
    return robust_click(px, py, hold, settle, log);
  };
  p.open_capture = [] { return os_bridge::open_screen_capture(); };
  p.grab_box = [](int l, int t, int r, int b) { return os_bridge::grab_screen_box(l, t, r, b); };
  p.virtual_screen = [] { return os_bridge::virtual_screen_rect(); };
  p.primary_screen = []() -> std::pair<int, int> {
    const os_bridge::Win32Binding* w = os_bridge::_w32();
    if (!w || !w->user32) throw std::runtime_error("读不到屏幕尺寸");
    return {w->user32->GetSystemMetrics(0), w->user32->GetSystemMetrics(1)};
  };
  p.offset_point = [](FracPoint pt, FracPoint spread) { return humanize::offset_point(pt, spread.x, spread.y); };
  return p;
}

ToolIo::ToolIo(std::string label, ToolSources sources, ToolPlatform platform)
    : label_(std::move(label)), sources_(std::move(sources)), platform_(std::move(platform)) {}

ToolIo::~ToolIo() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (bg_) {
    try {
      bg_->second->close();
    } catch (...) {
    }
  }
}

void ToolIo::log(const std::string& line) const {
  if (sources_.log) sources_.log(line);
}

std::optional<std::string> ToolIo::_tool_target_title() const {
  try {
    if (sources_.window_choice) {
      std::string own = strip(sources_.window_choice());
      if (!own.empty()) return own;
    }
  } catch (...) {
    // A window that is closing: the stored title answers.
  }
  if (sources_.saved_title) {
    std::string saved = common::strip(sources_.saved_title());
    if (!saved.empty()) return saved;
  }
  if (sources_.main_choice) {
    std::string main = common::strip(sources_.main_choice());
    if (!main.empty()) return main;
  }
  return std::nullopt;
}

void ToolIo::_tool_reset_bg_cache() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (bg_) {
    try {
      bg_->second->close();
    } catch (...) {
    }
  }
  bg_.reset();
  bg_failed_.clear();
  last_grab_error_.reset();
  client_warned_ = false;
  fg_warned_ = false;
}

std::shared_ptr<common::InputChannel> ToolIo::_tool_bg_channel(const std::optional<std::string>& title) {
  if (sources_.beast_active && sources_.beast_active()) return nullptr;
  const std::string t = strip(title);
  if (t.empty() || !platform_.hwnd_for_title) return nullptr;
  std::optional<Hwnd> hwnd = platform_.hwnd_for_title(t);
  if (!hwnd) return nullptr;
  if (!(sources_.background && sources_.background())) return nullptr;
  // One lock over the whole look-up and open: two threads never open two
  // channels for one new handle.
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (bg_) {
    if (bg_->first == *hwnd) return bg_->second;
    try {
      bg_->second->close();
    } catch (...) {
    }
    bg_.reset();
  }
  if (bg_failed_.count(*hwnd)) return nullptr;
  std::shared_ptr<common::InputChannel> ch;
  try {
    if (!platform_.open_channel) throw std::runtime_error("没有后台通道");
    common::LogFn log_fn = sources_.log;
    ch = platform_.open_channel(*hwnd, log_fn);
    if (!ch) throw std::runtime_error("没有后台通道");
  } catch (const std::exception& e) {
    bg_failed_.insert(*hwnd);
    log("[" + label_ + "] 后台模式不可用，改用光标模式：" + e.what());
    return nullptr;
  }
  bg_ = std::make_pair(*hwnd, ch);
  log("[" + label_ + "] 后台模式已连接");
  return ch;
}

std::optional<Rect> ToolIo::_tool_rect(const std::optional<std::string>& title) {
  const std::string t = strip(title);
  if (platform_.game_rect)
    if (auto r = platform_.game_rect(t)) return r;
  bool warn = false;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!client_warned_) warn = client_warned_ = true;
  }
  if (warn) log("[" + label_ + "] 取不到游戏画面区域，退回整窗基准（若识别不准请告知）");
  return platform_.window_rect ? platform_.window_rect(t) : std::nullopt;
}

bool ToolIo::_tool_ensure_foreground(const std::optional<std::string>& title) {
  const std::string t = strip(title);
  if (t.empty() || !platform_.bring_to_front) return false;
  return platform_.bring_to_front(t, [this] {
    bool warn = false;
    {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      if (!fg_warned_) warn = fg_warned_ = true;
    }
    if (warn) log("[" + label_ + "] 无法把模拟器置前台（可能被系统限制），请手动点一下模拟器窗口再开始");
  });
}

TapResult ToolIo::_tool_click_once(FracPoint frac_xy,
                                   const std::function<std::shared_ptr<common::InputChannel>()>& bg_fn,
                                   const std::function<std::optional<Rect>()>& rect_fn,
                                   const std::function<bool()>& fg_fn, FracPoint spread, double hold, double settle) {
  FracPoint p = platform_.offset_point ? platform_.offset_point(frac_xy, spread) : frac_xy;
  if (auto ch = bg_fn ? bg_fn() : nullptr) {
    if (auto* ex = extras_of(ch.get())) {
      const bool ok = ex->click_fast(p);
      return {ok, ex->last_click_was_ipc()};
    }
    return {ch->click(p), false};
  }
  std::optional<Rect> r = rect_fn ? rect_fn() : std::nullopt;
  if (!r) {
    log("[" + label_ + "] 找不到模拟器窗口");
    return {false, false};
  }
  if (fg_fn) fg_fn();
  if (auto again = rect_fn()) r = again;
  const int px = round_even(r->left + p.x * r->width);
  const int py = round_even(r->top + p.y * r->height);
  // The click says its own failures; the tap counts as made.
  if (platform_.robust_click) platform_.robust_click(px, py, hold, settle, sources_.log);
  return {true, false};
}

std::optional<Frame> ToolIo::_tool_grab(const std::function<std::shared_ptr<common::InputChannel>()>& bg_fn,
                                        const std::function<std::optional<Rect>()>& rect_fn) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    last_grab_error_.reset();
  }
  auto set_error = [this](std::string e) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    last_grab_error_ = std::move(e);
  };
  if (auto ch = bg_fn ? bg_fn() : nullptr) {
    try {
      std::optional<Frame> f = ch->grab();
      if (f && !f->empty()) return f;
      set_error("后台截图返回空画面，请确认模拟器运行正常");
      return std::nullopt;
    } catch (const std::exception& e) {
      set_error(std::string("后台截图失败: ") + e.what());
      log("[" + label_ + "] 后台截图失败: " + e.what());
      return std::nullopt;
    }
  }
  std::optional<Rect> r = rect_fn ? rect_fn() : std::nullopt;
  if (!r) {
    set_error("找不到模拟器窗口");
    return std::nullopt;
  }
  try {
    cv::Mat bgra;
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    const bool owner = loop_tid_ && *loop_tid_ == std::this_thread::get_id();
    if (owner) {
      if (!sct_) sct_ = platform_.open_capture();
      bgra = sct_->grab(*r);
    } else {
      lock.unlock();
      auto temp = platform_.open_capture();
      try {
        bgra = temp->grab(*r);
      } catch (...) {
        temp->close();
        throw;
      }
      temp->close();
    }
    if (bgra.empty() || bgra.channels() < 3) throw std::runtime_error("截到的画面是空的");
    cv::Mat bgr;
    if (bgra.channels() == 4)
      cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
    else
      bgr = bgra.clone();
    return bgr;
  } catch (...) {
    // The fast capture failed: the slower one-shot grab tries.
  }
  try {
    if (!platform_.grab_box) throw std::runtime_error("没有可用的截图方式");
    cv::Mat rgb = platform_.grab_box(r->left, r->top, r->left + r->width, r->top + r->height);
    if (rgb.empty()) throw std::runtime_error("截到的画面是空的");
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    return bgr;
  } catch (const std::exception& e) {
    set_error(std::string("截图失败: ") + e.what());
    log("[" + label_ + "] 截图失败: " + e.what());
    return std::nullopt;
  }
}

void ToolIo::mark_loop_thread() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  sct_.reset();
  loop_tid_ = std::this_thread::get_id();
}

void ToolIo::end_loop_thread() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  loop_tid_.reset();
  if (sct_) {
    try {
      sct_->close();
    } catch (...) {
    }
    sct_.reset();
  }
}

void ToolIo::forget_failed() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  bg_failed_.clear();
}

void ToolIo::rearm_fg_warning() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  fg_warned_ = false;
}

std::optional<std::string> ToolIo::last_grab_error() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return last_grab_error_;
}

bool ToolIo::client_warned() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return client_warned_;
}

bool ToolIo::fg_warned() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return fg_warned_;
}

bool ToolIo::has_failed(Hwnd hwnd) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return bg_failed_.count(hwnd) > 0;
}

std::optional<Hwnd> ToolIo::cached_handle() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!bg_) return std::nullopt;
  return bg_->first;
}

}  // namespace frontdesk::refine
