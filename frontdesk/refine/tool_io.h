#pragma once
// The screen I/O of the standalone refine tool: which emulator window it
// targets, its cached background channel, the game rectangle, bringing the
// window to the front, one low-latency tap and one frame capture. Failures
// are results (no frame with a reason, a tap that was not sent), never
// exceptions. The state is guarded by one lock: the run's thread, the
// window's read thread and the UI thread all reach it.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "common/frame.h"
#include "common/geometry.h"
#include "common/input_channel.h"
#include "os_bridge/screen_capture.h"

namespace emu_link {
class BackgroundExtras;
}

namespace frontdesk::refine {

using common::FracPoint;
using common::Frame;
using common::Hwnd;
using common::Rect;

struct TapResult {
  bool ok = false;
  bool used_ipc = false;
  bool operator==(const TapResult&) const = default;
};

// What the tool reaches of the desktop; each member defaults to the real
// platform call, tests replace them.
struct ToolPlatform {
  std::function<std::optional<Hwnd>(const std::string& title)> hwnd_for_title;
  std::function<std::shared_ptr<common::InputChannel>(Hwnd hwnd, common::LogFn log)> open_channel;
  std::function<std::optional<Rect>(const std::string& title)> game_rect;
  std::function<std::optional<Rect>(const std::string& title)> window_rect;
  std::function<std::optional<Rect>(const std::string& title)> client_rect;
  // In front afterwards; false on any error.
  std::function<bool(const std::string& title, const std::function<void()>& warn_once)> bring_to_front;
  // The program's robust click at a screen point; its lines go to `log`.
  std::function<bool(int px, int py, double hold, double settle, const common::LogFn& log)> robust_click;
  std::function<std::unique_ptr<os_bridge::ScreenCaptureObject>()> open_capture;
  std::function<cv::Mat(int left, int top, int right, int bottom)> grab_box;
  std::function<Rect()> virtual_screen;
  std::function<std::pair<int, int>()> primary_screen;
  // The jittered tap point within `spread`.
  std::function<FracPoint(FracPoint p, FracPoint spread)> offset_point;
  // Starts the OCR engine (once; later calls return at once); true when up.
  std::function<bool()> start_ocr;
};

// The real platform.
ToolPlatform real_platform();

// Where the tool reads its choices; each may stay empty.
struct ToolSources {
  std::function<std::optional<std::string>()> window_choice;  // the tool window's own choice
  std::function<std::string()> saved_title;                   // the stored title
  std::function<std::string()> main_choice;                   // the main window's choice
  std::function<bool()> background;                           // the background switch
  std::function<bool()> beast_active;
  common::LogFn log;
};

class ToolIo {
 public:
  ToolIo(std::string label, ToolSources sources, ToolPlatform platform = real_platform());
  ~ToolIo();
  ToolIo(const ToolIo&) = delete;
  ToolIo& operator=(const ToolIo&) = delete;

  const std::string& label() const { return label_; }
  ToolPlatform& platform() { return platform_; }
  ToolSources& sources() { return sources_; }
  const ToolSources& sources() const { return sources_; }

  std::optional<std::string> _tool_target_title() const;
  void _tool_reset_bg_cache();
  std::shared_ptr<common::InputChannel> _tool_bg_channel(const std::optional<std::string>& title);
  std::optional<Rect> _tool_rect(const std::optional<std::string>& title);
  bool _tool_ensure_foreground(const std::optional<std::string>& title);
  TapResult _tool_click_once(FracPoint frac_xy, const std::function<std::shared_ptr<common::InputChannel>()>& bg_fn,
                             const std::function<std::optional<Rect>()>& rect_fn, const std::function<bool()>& fg_fn,
                             FracPoint spread = {0.006, 0.004}, double hold = 0.038, double settle = 0.02);
  std::optional<Frame> _tool_grab(const std::function<std::shared_ptr<common::InputChannel>()>& bg_fn,
                                  const std::function<std::optional<Rect>()>& rect_fn);

  // ---- run-thread ownership of the desktop capture object
  void mark_loop_thread();
  void end_loop_thread();
  void forget_failed();  // the failed-handle set, removed at a run's start
  void rearm_fg_warning();

  std::optional<std::string> last_grab_error() const;
  bool client_warned() const;
  bool fg_warned() const;
  bool has_failed(Hwnd hwnd) const;
  std::optional<Hwnd> cached_handle() const;

 private:
  void log(const std::string& line) const;

  std::string label_;
  ToolSources sources_;
  ToolPlatform platform_;

  mutable std::recursive_mutex mutex_;  // guards every field below
  std::optional<std::pair<Hwnd, std::shared_ptr<common::InputChannel>>> bg_;
  std::set<Hwnd> bg_failed_;
  bool client_warned_ = false;
  bool fg_warned_ = false;
  std::optional<std::string> last_grab_error_;
  std::optional<std::thread::id> loop_tid_;
  std::unique_ptr<os_bridge::ScreenCaptureObject> sct_;
};

// The channel's background extras, none when it has none.
emu_link::BackgroundExtras* extras_of(common::InputChannel* ch);

}  // namespace frontdesk::refine
