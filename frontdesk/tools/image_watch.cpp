#include "tools/image_watch.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <opencv2/imgproc.hpp>

#include "common/clock.h"
#include "common/text.h"
#include "common/whole_numbers.h"
#include "rime_rush/rime_rush.h"
#include "sortie_rush/settings.h"
#include "titan_runner/desktop_capture.h"

namespace frontdesk::tools {

int gone_frames_of(const TargetRecord& t) {
  long long need = 2;
  if (t.is_object() && t.contains("gone_frames")) {
    // Stored true counts as one frame, as an integer reading of it gives;
    // digits past the integers still count: the most frames there are.
    const TargetRecord& v = t["gone_frames"];
    if (v.is_boolean() || v.is_number() || v.is_string()) need = common::json_int_saturated(v).value_or(2);
  }
  return static_cast<int>(std::clamp<long long>(need, 1, std::numeric_limits<int>::max()));
}

double scan_threshold(std::string_view kind, double conf) {
  if (kind == "frost") return std::max(rime_rush::CONFIDENCE_MIN, conf);
  if (kind == "fortress") return std::max(sortie_rush::FORTRESS_CONFIDENCE_MIN, conf);
  return conf;
}

namespace {

int whole(double v) { return static_cast<int>(common::round_half_even_int(v)); }

bool builtin_kind(std::string_view kind) { return kind == "frost" || kind == "fortress"; }

WatchHit background_hit(common::FracPoint frac, std::string desc, double score, std::string_view kind) {
  WatchHit h{whole(frac.x * BG_UNIT), whole(frac.y * BG_UNIT), std::move(desc), score, std::nullopt, frac};
  if (builtin_kind(kind)) h.viewport = BG_REGION;
  return h;
}

}  // namespace

std::optional<WatchHit> scan_frame(const ScanFrame& f, const ImageMatcher& m, std::string_view kind, double conf,
                                   TriggerState& state, const std::string& name, const ScanChecks& checks,
                                   const LogFn& log) {
  auto say = [&](const std::string& line) {
    if (log) log(line);
  };
  // The built-in buttons are only looked for on the game picture.
  if (builtin_kind(kind) && !f.viewport) return std::nullopt;
  const int w = f.bgr.cols, h = f.bgr.rows;
  if (f.viewport) {
    if (!m.supports(w, h)) {
      if (!state.viewport_warned)
        say(
            fmt::format("[抢首占] 当前游戏画面 {}×{} 比例与参考相差过大，或尺寸太小。已暂停模板点击；请恢复相近比例，"
                        "或用当前画面重新框选。",
                        w, h));
      state.viewport_warned = true;
      return std::nullopt;
    }
    state.viewport_warned = false;
  }
  matcher::MatchResult r = m.match(f.bgr, scan_threshold(kind, conf));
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
    if (f.background) return background_hit({0.5, 0.5}, "目标消失", 1.0, kind);
    return WatchHit{
        whole(f.left + w * f.rx / 2.0), whole(f.top + h * f.ry / 2.0), "目标消失", 1.0, std::nullopt, std::nullopt};
  }
  if (!r.ok) return std::nullopt;
  if (f.background) {
    if (w <= 0 || h <= 0) return std::nullopt;
    return background_hit({r.cx / w, r.cy / h}, "后台识别", r.score, kind);
  }
  if (f.viewport) {
    // A hit on a picture that has lost the focus or moved since the capture
    // would land elsewhere; a later frame can still fire.
    if (checks.focused && !checks.focused()) return std::nullopt;
    if (checks.game_rect) {
      std::optional<common::Rect> now = checks.game_rect();
      if (!now || !(*now == *f.viewport)) return std::nullopt;
    }
  }
  WatchHit hit{whole(f.left + r.cx * f.rx),
               whole(f.top + r.cy * f.ry),
               f.viewport ? "自适应模板" : "图片匹配",
               r.score,
               std::nullopt,
               std::nullopt};
  if (builtin_kind(kind)) hit.viewport = f.viewport;
  return hit;
}

RunCapture::RunCapture(const LogFn& log, bool fall_back) : service_(titan_runner::desktop_capture()) {
  try {
    fast_ = service_->open_fast();
    if (log) log("高速截图(mss)已启用");
  } catch (const std::exception& e) {
    if (!fall_back) throw;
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

namespace {

// The loop's frames: the background channel when the run has one, else the
// window's screen rectangle.
class FrameSource {
 public:
  FrameSource(const ImageMatcher& m, std::string_view kind, const WatchIo& io)
      : io_(io),
        adaptive_(m.adaptive()),
        bg_kind_(!m.adaptive()        ? BackgroundFrame::game_area
                 : builtin_kind(kind) ? BackgroundFrame::fast
                                      : BackgroundFrame::raw) {
    if (!io_.background) capture_.emplace(io_.log);
  }
  // False: no frame this pass; pause is how long to wait before the next.
  bool next(ScanFrame& out, double& pause, bool& dpi_logged) {
    out = ScanFrame{};
    if (io_.background) {
      std::optional<cv::Mat> f = io_.background(bg_kind_);
      if (!f || f->empty()) {
        pause = NO_FRAME_PAUSE;
        return false;
      }
      out.bgr = std::move(*f);
      out.background = true;
      if (adaptive_) out.viewport = BG_REGION;
      return true;
    }
    auto& rect_fn = adaptive_ ? io_.game_rect : io_.window_rect;
    std::optional<common::Rect> r = rect_fn ? rect_fn() : std::nullopt;
    // A vanished window is waited for; one without area gives no frame.
    if (!r) {
      pause = NO_RECT_PAUSE;
      return false;
    }
    if (r->width <= 0 || r->height <= 0) return false;
    out.bgr = capture_->grab(*r);
    if (out.bgr.empty()) {
      pause = NO_FRAME_PAUSE;
      return false;
    }
    out.left = r->left;
    out.top = r->top;
    out.rx = out.bgr.cols > 0 ? static_cast<double>(r->width) / out.bgr.cols : 1.0;
    out.ry = out.bgr.rows > 0 ? static_cast<double>(r->height) / out.bgr.rows : 1.0;
    if (!dpi_logged && (std::abs(out.rx - 1.0) > 0.01 || std::abs(out.ry - 1.0) > 0.01)) {
      dpi_logged = true;
      if (io_.log)
        io_.log(fmt::format("[DPI] 截图 {}x{} / 窗口 {}x{}，缩放倍率 {}x{}，点击坐标已自动换算", out.bgr.cols,
                            out.bgr.rows, r->width, r->height, common::format_fixed(out.rx, 3),
                            common::format_fixed(out.ry, 3)));
    }
    if (adaptive_) out.viewport = *r;
    return true;
  }

 private:
  const WatchIo& io_;
  bool adaptive_;
  BackgroundFrame bg_kind_;
  std::optional<RunCapture> capture_;
};

}  // namespace

WatchOutcome watch_loop(const ImageMatcher& m, std::string_view kind, TriggerState& state, const std::string& name,
                        const WatchIo& io, common::StopSignal& stop) {
  auto live = [&] { return !stop.stop_requested() && (!io.current || io.current()); };
  WatchOutcome out;
  try {
    FrameSource source(m, kind, io);
    ScanChecks checks{io.focused, io.game_rect};
    bool dpi_logged = false;
    // The frame rate over windows of one second, said only in verbose mode.
    double rate_start = common::monotonic();
    int rate_count = 0;
    ScanFrame frame;
    while (live()) {
      double pause = 0.0;
      if (!source.next(frame, pause, dpi_logged)) {
        if (stop.wait_for(pause)) break;
        continue;
      }
      if (io.count_scan) io.count_scan();
      if (!live()) break;
      double conf = io.confidence ? io.confidence() : DEFAULT_CONFIDENCE;
      if (auto hit = scan_frame(frame, m, kind, conf, state, name, checks, io.log)) {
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
