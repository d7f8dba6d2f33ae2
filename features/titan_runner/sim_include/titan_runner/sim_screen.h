#pragma once
// The desktop capture service of the simulated desktop (titan_runner_sim,
// for the tests and the Linux development program): what a capture of a
// rectangle returns is what the simulated windows show there, front window on
// top. Tests give each window the picture of its game area, and may fix
// pictures at screen rectangles under all windows; they can make either
// capture path fail and count what was captured. Safe to use from several threads.

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "common/input_channel.h"
#include "os_bridge/sim_desktop.h"
#include "titan_runner/desktop_capture.h"

namespace titan_runner {

class SimScreen : public DesktopCapture, public std::enable_shared_from_this<SimScreen> {
 public:
  // `desktop` must be the one installed behind _w32(): game areas are measured
  // through the window layer.
  explicit SimScreen(os_bridge::SimDesktop& desktop);

  // The picture a window shows over its game area (BGR); it follows the window
  // and is scaled when the area's size differs from the picture's.
  void set_window_picture(common::Hwnd hwnd, common::Frame picture);
  // A picture at a fixed screen rectangle, beneath every window.
  void set_screen_picture(common::Rect where, common::Frame picture);
  // What a capture shows at that place now, as BGR.
  common::Frame compose(const common::Rect& region) const;

  void set_fast_available(bool available);  // opening fails while false
  void set_fast_fails(bool fails);          // captures of opened objects fail
  void set_close_fails(bool fails);
  void set_fallback_fails(bool fails);

  int fast_opens() const;
  int fast_grabs() const;  // successful ones
  int fallback_grabs() const;
  int closes() const;

  std::unique_ptr<ScreenGrabber> open_fast() override;
  cv::Mat grab_box(int left, int top, int right, int bottom) override;

 private:
  class Grabber;
  os_bridge::SimDesktop& desktop_;
  mutable std::mutex mutex_;
  std::map<common::Hwnd, common::Frame> window_pictures_;
  std::vector<std::pair<common::Rect, common::Frame>> screen_pictures_;
  bool fast_available_ = true;
  bool fast_fails_ = false;
  bool close_fails_ = false;
  bool fallback_fails_ = false;
  int fast_opens_ = 0;
  int fast_grabs_ = 0;
  int fallback_grabs_ = 0;
  int closes_ = 0;
};

// Installs a service for a scope and restores the previous one.
class ScopedDesktopCapture {
 public:
  explicit ScopedDesktopCapture(std::shared_ptr<DesktopCapture> service)
      : previous_(set_desktop_capture(std::move(service))) {}
  ~ScopedDesktopCapture() { set_desktop_capture(previous_); }
  ScopedDesktopCapture(const ScopedDesktopCapture&) = delete;
  ScopedDesktopCapture& operator=(const ScopedDesktopCapture&) = delete;

 private:
  std::shared_ptr<DesktopCapture> previous_;
};

}  // namespace titan_runner
