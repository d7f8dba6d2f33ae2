#include "tools/image_watch.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <opencv2/imgproc.hpp>

#include "common/clock.h"
#include "common/text.h"
#include "titan_runner/desktop_capture.h"

namespace frontdesk::tools {

int gone_frames_of(const TargetRecord& t) {
  int need = 2;
  if (t.is_object() && t.contains("gone_frames")) {
    const TargetRecord& v = t["gone_frames"];
    if (v.is_number_integer() || v.is_number_float()) {
      double d = v.get<double>();
      need = std::isfinite(d) ? static_cast<int>(std::trunc(std::clamp(d, -1000.0, 1000.0))) : 2;
    } else if (v.is_string()) {
      auto n = common::parse_signed_int(v.get<std::string>());
      need = n ? static_cast<int>(std::clamp<long long>(*n, -1000, 1000)) : 2;
    }
  }
  return std::max(need, 1);
}

std::optional<WatchHit> scan_frame(const cv::Mat& bgr, int left, int top, double rx, double ry, const MatchFn& match,
                                   double conf, TriggerState& state, const std::string& name, const LogFn& log) {
  matcher::MatchResult r = match(bgr, conf);
  auto say = [&](const std::string& line) {
    if (log) log(line);
  };
  if (state.mode == TRIGGER_GONE) {
    if (r.ok) {
      if (!state.seen) say(fmt::format("  [图片] \"{}\" 已出现，等待其消失后执行", name));
      state.seen = true;
      state.gone_count = 0;
      return std::nullopt;
    }
    if (!state.seen) return std::nullopt;
    if (++state.gone_count < state.gone_need) return std::nullopt;
    say(fmt::format("  [图片] \"{}\" 已消失 → 触发执行", name));
    return WatchHit{static_cast<int>(common::round_half_even_int(left + bgr.cols * rx / 2.0)),
                    static_cast<int>(common::round_half_even_int(top + bgr.rows * ry / 2.0)), "目标消失", 1.0};
  }
  if (!r.ok) return std::nullopt;
  return WatchHit{static_cast<int>(common::round_half_even_int(left + r.cx * rx)),
                  static_cast<int>(common::round_half_even_int(top + r.cy * ry)), "图片匹配", r.score};
}

RunCapture::RunCapture(const LogFn& log) : service_(titan_runner::desktop_capture()) {
  try {
    fast_ = service_->open_fast();
    if (log) log("高速截图(mss)已启用");
  } catch (const std::exception& e) {
    if (log) log(std::string("[提示] 高速截图(mss)不可用，回退普通截图: ") + e.what());
  }
}

RunCapture::~RunCapture() {
  if (!fast_) return;
  try {
    fast_->close();
  } catch (...) {
    // A close that fails leaves nothing this run still needs.
  }
}

cv::Mat RunCapture::grab(const common::Rect& r) {
  cv::Mat out;
  if (fast_) {
    cv::Mat bgra = fast_->grab(r);
    cv::cvtColor(bgra, out, bgra.channels() == 4 ? cv::COLOR_BGRA2BGR : cv::COLOR_GRAY2BGR);
    return out;
  }
  cv::Mat raw = service_->grab_box(r.left, r.top, r.left + r.width, r.top + r.height);
  if (raw.channels() == 1) {
    cv::cvtColor(raw, out, cv::COLOR_GRAY2BGR);
  } else if (raw.channels() == 4) {
    cv::cvtColor(raw, out, cv::COLOR_RGBA2BGR);
  } else {
    cv::cvtColor(raw, out, cv::COLOR_RGB2BGR);
  }
  return out;
}

WatchOutcome watch_loop(const MatchFn& match, TriggerState& state, const std::string& name, const WatchIo& io,
                        common::StopSignal& stop) {
  auto live = [&] { return !stop.stop_requested() && (!io.current || io.current()); };
  WatchOutcome out;
  try {
    RunCapture capture(io.log);
    bool dpi_logged = false;
    // The frame rate over windows of one second, said only in verbose mode.
    double rate_start = common::monotonic();
    int rate_count = 0;
    while (live()) {
      std::optional<common::Rect> r = io.window_rect ? io.window_rect() : std::nullopt;
      // A vanished or zero-sized window waits for its return instead of spinning.
      if (!r || r->width <= 0 || r->height <= 0) {
        if (stop.wait_for(NO_RECT_PAUSE)) break;
        continue;
      }
      cv::Mat frame = capture.grab(*r);
      if (io.count_scan) io.count_scan();
      if (frame.empty()) {
        if (stop.wait_for(NO_FRAME_PAUSE)) break;
        continue;
      }
      double rx = frame.cols > 0 ? static_cast<double>(r->width) / frame.cols : 1.0;
      double ry = frame.rows > 0 ? static_cast<double>(r->height) / frame.rows : 1.0;
      if (!dpi_logged && (std::abs(rx - 1.0) > 0.01 || std::abs(ry - 1.0) > 0.01)) {
        dpi_logged = true;
        if (io.log)
          io.log(fmt::format("[DPI] 截图 {}x{} / 窗口 {}x{}，缩放倍率 {}x{}，点击坐标已自动换算", frame.cols,
                             frame.rows, r->width, r->height, common::format_fixed(rx, 3),
                             common::format_fixed(ry, 3)));
      }
      if (!live()) break;
      double conf = io.confidence ? io.confidence() : DEFAULT_CONFIDENCE;
      if (auto hit = scan_frame(frame, r->left, r->top, rx, ry, match, conf, state, name, io.log)) {
        out.end = WatchEnd::fired;
        out.hit = hit;
        return out;
      }
      ++rate_count;
      double elapsed = common::monotonic() - rate_start;
      if (elapsed >= 1.0) {
        if (io.verbose && io.verbose() && io.log)
          io.log(
              fmt::format("[速率] {:.0f} 帧/秒 (每帧 {:.0f}ms)", rate_count / elapsed, elapsed / rate_count * 1000.0));
        rate_start = common::monotonic();
        rate_count = 0;
      }
    }
  } catch (const std::exception& e) {
    out.end = WatchEnd::failed;
    out.error = e.what();
    return out;
  }
  out.end = WatchEnd::stopped;
  return out;
}

}  // namespace frontdesk::tools
