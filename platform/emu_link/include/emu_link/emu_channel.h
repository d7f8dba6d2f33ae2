#pragma once
// The background channel: one emulator window driven without the user's
// mouse. Pictures come from MuMu's native capture or adb screencap, input from
// native touch or the device shell; the window may be covered or minimised.
// Used by one worker thread at a time; flags other threads read are atomic.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/input_channel.h"
#include "emu_link/background_extras.h"
#include "emu_link/instances.h"
#include "emu_link/module_state.h"
#include "emu_link/native_lib.h"
#include "humanize/human_channel.h"

namespace emu_link {

using RectFn = std::function<std::optional<common::Rect>(common::Hwnd)>;

// One installed app copy of a listing.
struct AppRecord {
  std::string package;  // app id
  std::string label;
  bool game = false;
  bool operator==(const AppRecord&) const = default;
};

// How a native tap or drag ended: not delivered and the finger up again, so a
// shell fallback may follow; fully delivered; or failed once the tap's press
// or the drag's moves had reached the game (lifted as well as could be; a
// fallback would act twice, so none follows).
enum class NativeResult { not_sent, done, failed_after_down };

class EmuLink : public common::InputChannel,
                public BackgroundExtras,
                public humanize::AppControl,
                public humanize::InstanceHolder {
 public:
  // Locates the instance behind the window and connects adb; throws
  // BackgroundUnavailable. Without rect_fn the window's game area is used.
  EmuLink(common::Hwnd hwnd, common::LogFn log, RectFn rect_fn = {});
  ~EmuLink() override;

  // ---- InputChannel ----
  std::optional<common::Rect> rect() override;
  std::optional<common::Frame> grab() override;
  std::optional<common::Frame> grab_foreground() override { return grab(); }
  bool click(common::FracPoint frac_xy) override;
  bool key(const std::string& name) override;
  bool swipe(common::FracPoint frac_from, common::FracPoint frac_to, double duration = common::DEFAULT_SWIPE_DURATION,
             int steps = common::DEFAULT_SWIPE_STEPS) override;
  bool swipe_path(const std::vector<common::FracPoint>& path,
                  double duration = common::DEFAULT_SWIPE_DURATION) override;
  // Drops the capture buffer; connections and shells stay for other channels.
  void close() override;

  // ---- BackgroundExtras ----
  std::optional<common::Frame> grab_fast(std::optional<int> max_width = 540) override;
  std::optional<common::Frame> grab_raw() override;
  bool click_fast(common::FracPoint frac_xy, std::optional<double> hold = std::nullopt) override;
  GuardedTap click_guarded(common::FracPoint frac_xy, const GuardedTapOptions& options = {}) override;
  void confirm_ipc_touch() override { ipc_touch_verified_.store(true); }
  void disable_ipc_touch() override { ipc_touch_failed_.store(true); }
  bool ipc_touch_verified() const override { return ipc_touch_verified_.load(); }
  bool ipc_touch_failed() const override { return ipc_touch_failed_.load(); }
  bool last_click_was_ipc() const override { return last_click_was_ipc_.load(); }
  InstancePtr instance() const override { return instance_; }

  // ---- apps (humanize::AppControl) ----
  std::optional<std::string> foreground_package() override;
  // Raises std::invalid_argument for an id that does not split.
  bool launch_app(const std::string& package) override;
  bool stop_app(const std::string& package) override;
  std::optional<std::string> instance_kind() const override { return instance_->kind; }
  // User-installed apps of every user space, games first; none when the main
  // space cannot be listed.
  std::optional<std::vector<AppRecord>> list_apps();
  std::map<std::string, std::string> desktop_labels();
  std::vector<long long> _users();

  // ---- internals, public for the tests ----
  std::pair<int, int> _target_size();
  std::optional<cv::Point> _device_xy(common::FracPoint frac_xy);
  void _before();
  // Device shell runner: output bytes, or none on any failure (logged unless quiet).
  std::optional<std::string> _adb(const std::vector<std::string>& args, double timeout = 10.0, bool quiet = false);
  void _adb_connect();
  // (library, handle) of the instance's shared native connection.
  std::pair<NativeLibPtr, std::optional<int>> _ipc_handle(bool reconnect = false);
  std::optional<common::Frame> _grab_ipc(std::optional<int> max_width = std::nullopt,
                                         std::optional<std::pair<int, int>> target_size = std::nullopt);
  std::optional<common::Frame> _grab_ipc_locked(std::optional<int> max_width = std::nullopt,
                                                std::optional<std::pair<int, int>> target_size = std::nullopt);
  static std::optional<common::Frame> _parse_raw_screencap(const std::optional<std::string>& out);
  std::optional<common::Frame> _grab_adb();
  void _maybe_warn_no_ipc();
  std::optional<common::Frame> _grab_device_frame();
  // Callers hold the instance lock.
  bool _ipc_touch_down(int x, int y);
  NativeResult _click_ipc(int x, int y, double hold = 0.045);
  NativeResult _swipe_ipc(const std::vector<cv::Point>& points, double duration = common::DEFAULT_SWIPE_DURATION,
                          double end_hold = END_HOLD);
  bool _line_swipe(cv::Point p0, cv::Point p1, double duration);

  std::optional<std::pair<int, int>> device_size() const;
  bool no_motionevent() const { return no_motionevent_.load(); }
  bool ipc_warned() const { return ipc_warned_.load(); }
  bool has_capture_buffer() const;

 private:
  bool is_mac_kind() const;
  bool native_possible() const;
  void set_device(int w, int h);
  // One try to lift the native finger; every error swallowed.
  void lift_best_effort();
  bool shell_tap(cv::Point p);

  RectFn rect_fn_;
  InstancePtr instance_;

  mutable std::mutex state_;  // the fields below up to buf_
  std::optional<common::Frame> last_grab_frame_;
  double last_grab_at_ = 0.0;
  std::optional<std::pair<int, int>> size_;
  std::optional<std::pair<int, int>> device_;

  mutable std::mutex grab_lock_;    // one grab of this channel at a time
  std::vector<unsigned char> buf_;  // native capture buffer, under grab_lock_
  bool has_buf_ = false;

  std::atomic<bool> ipc_warned_{false};
  std::atomic<bool> ipc_touch_failed_{false};
  std::atomic<bool> ipc_touch_verified_{false};
  std::atomic<bool> last_click_was_ipc_{false};
  std::atomic<bool> no_motionevent_{false};
};

namespace detail {

// Default game picture size (width, height) while none is known, landscape.
inline constexpr std::pair<int, int> LANDSCAPE_DEFAULT_SIZE = {960, 540};

// Rows of a bottom-up RGBA buffer turned upright and BGR, every `step`-th row
// and column: the capture's fallback when the image library fails.
common::Frame slice_rgba_bottom_up(const unsigned char* rgba, int width, int height, int step);
// A captured frame brought to the game area's size (width, height): the
// device's orientation wins over a stale area, macOS frames go to 540 or 960
// wide. Shrinks by area averaging, enlarges bilinearly.
common::Frame fit_frame(common::Frame frame, std::pair<int, int> size, bool mac);

}  // namespace detail

}  // namespace emu_link
