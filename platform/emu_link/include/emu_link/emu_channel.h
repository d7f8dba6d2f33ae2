#pragma once
// The background channel: one emulator window driven without the user's
// mouse. Pictures come from MuMu's native capture or adb screencap, input from
// native touch or the device shell; the window may be covered or minimised.
// Used by one worker thread at a time; flags other threads read are atomic.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/input_channel.h"
#include "emu_link/background_extras.h"
#include "emu_link/instances.h"
#include "emu_link/module_state.h"

namespace emu_link {

using RectFn = std::function<std::optional<common::Rect>(common::Hwnd)>;

// One installed app copy of a listing.
struct AppRecord {
  std::string package;  // app id
  std::string label;
  bool game = false;
  bool operator==(const AppRecord&) const = default;
};

namespace detail {
enum class NativeResult;
class NativeTransport;
class DeviceTransport;
struct ChannelProbe;
}  // namespace detail

class EmuLink : public common::InputChannel,
                public BackgroundExtras,
                public common::AppControl,
                public common::InstanceHolder {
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

  // ---- apps (common::AppControl) ----
  std::optional<std::string> foreground_package() override;
  // Raises std::invalid_argument for an id that does not split.
  bool launch_app(const std::string& package) override;
  bool stop_app(const std::string& package) override;
  std::optional<std::string> instance_kind() const override { return instance_->kind; }
  // User-installed apps of every user space, games first; none when the main
  // space cannot be listed.
  std::optional<std::vector<AppRecord>> list_apps();
  std::map<std::string, std::string> desktop_labels();

 private:
  friend struct detail::ChannelProbe;

  bool is_mac_kind() const;
  // Native touch may be tried: not switched off and a library named.
  bool native_possible() const;
  void set_device(int w, int h);
  std::optional<std::pair<int, int>> device_size() const;
  // "device SERIAL (KIND ROOT#INDEX), CALL" for the developer trace.
  std::string trace_place(const char* call) const;

  // ---- geometry and the before-input hook ----
  std::pair<int, int> _target_size();
  // Throws std::invalid_argument for a point that is not a number, once the
  // device size is known.
  std::optional<cv::Point> _device_xy(common::FracPoint frac_xy);
  void _before();
  std::vector<long long> _users();

  // ---- captures; callers hold grab_lock_ ----
  std::optional<common::Frame> _grab_ipc(std::optional<int> max_width = std::nullopt,
                                         std::optional<std::pair<int, int>> target_size = std::nullopt);
  std::optional<common::Frame> _grab_adb();
  void _maybe_warn_no_ipc();
  std::optional<common::Frame> _grab_device_frame();

  // ---- input ----
  // The one body of click and click_fast.
  bool tap(common::FracPoint frac_xy, double hold);
  detail::NativeResult _click_ipc(cv::Point p, double hold);
  detail::NativeResult _swipe_ipc(const std::vector<cv::Point>& points, double duration, double end_hold);

  RectFn rect_fn_;
  InstancePtr instance_;
  std::unique_ptr<detail::NativeTransport> native_;
  std::unique_ptr<detail::DeviceTransport> shell_;

  mutable std::mutex state_;  // the four fields below
  std::optional<common::Frame> last_grab_frame_;
  double last_grab_at_ = 0.0;
  std::optional<std::pair<int, int>> size_;
  std::optional<std::pair<int, int>> device_;

  mutable std::mutex grab_lock_;  // one grab of this channel at a time

  std::atomic<bool> ipc_warned_{false};
  std::atomic<bool> ipc_touch_failed_{false};
  std::atomic<bool> ipc_touch_verified_{false};
  std::atomic<bool> last_click_was_ipc_{false};
  std::atomic<bool> no_motionevent_{false};
};

}  // namespace emu_link
