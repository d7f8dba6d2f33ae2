// Pictures of alerts whose badge was not recognised, kept so the badge
// templates can be tuned: at most one per watcher every ten minutes.

#include <map>
#include <mutex>

#include <fmt/format.h>

#include "autopilot/attack_signs.h"
#include "common/clock.h"
#include "common/paths.h"
#include "common/trace.h"
#include "duty_health/diag_files.h"

namespace autopilot {
namespace {

std::mutex miss_mutex;
std::map<std::string, double> MISS_SAVED;

std::mutex writer_mutex;
detail::MissWriter miss_writer;

// Held while a name is chosen and written, so two watchers in the same
// second keep two files.
std::mutex name_mutex;

bool write_png(const std::filesystem::path& path, const cv::Mat& frame) {
  detail::MissWriter w;
  {
    std::lock_guard<std::mutex> lock(writer_mutex);
    w = miss_writer;
  }
  return w ? w(path, frame) : duty_health::imwrite_unicode(path, frame);
}

}  // namespace

namespace detail {

void set_miss_writer(MissWriter writer) {
  std::lock_guard<std::mutex> lock(writer_mutex);
  miss_writer = std::move(writer);
}

void reset_badge_misses() {
  std::lock_guard<std::mutex> lock(miss_mutex);
  MISS_SAVED.clear();
}

}  // namespace detail

void log_badge_miss(const common::Frame& frame, const std::string& key,
                    const std::function<void(const std::string&)>& log) {
  try {
    if (!red_alert_seen(frame)) return;
    {
      std::lock_guard<std::mutex> lock(miss_mutex);
      const auto it = MISS_SAVED.find(key);
      const double last = it == MISS_SAVED.end() ? 0.0 : it->second;
      if (common::now() - last < BADGE_MISS_INTERVAL) return;
      // Before the picture: a failed capture still waits its ten minutes.
      MISS_SAVED[key] = common::now();
    }
    const PixelBox box = _badge_region(frame);
    const double best = _badge_matcher(TOWER_ICON)->match_in_region(frame, box.x1, box.y1, box.x2, box.y2, 0.0).score;
    const std::filesystem::path dir = duty_health::diagnostics_dir("shield_miss");
    const std::tm tm = common::local_tm(common::now());
    char stamp[32];
    if (std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &tm) == 0) return;
    std::filesystem::path path;
    bool written = false;
    {
      std::lock_guard<std::mutex> lock(name_mutex);
      std::error_code ec;
      path = dir / common::utf8_path(fmt::format("shield_miss_{}.png", stamp));
      for (int n = 2; std::filesystem::exists(path, ec); ++n)
        path = dir / common::utf8_path(fmt::format("shield_miss_{}_{}.png", stamp, n));
      written = write_png(path, frame);
    }
    const std::string head = fmt::format("自动开罩：屏幕红光闪烁但没认出来袭徽标(塔图标最高分 {:.2f})", best);
    if (written) {
      duty_health::prune_directory(
          dir,
          {.max_files = 60, .max_bytes = 31457280, .max_age_days = 14, .suffixes = std::vector<std::string>{".png"}});
      if (log) log(head + "，截图已存 " + common::path_utf8(path));
    } else if (log) {
      log(head + "，截图保存失败：" + common::path_utf8(path));
    }
  } catch (const std::exception& e) {
    // A diagnostic never disturbs the watcher.
    VEXO_TRACE("badge miss not captured", e.what());
  } catch (...) {
    VEXO_TRACE("badge miss not captured", "unknown error");
  }
}

}  // namespace autopilot
