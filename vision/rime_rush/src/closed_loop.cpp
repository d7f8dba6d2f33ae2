#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "common/clock.h"
#include "common/text.h"
#include "rime_rush/rime_rush.h"

namespace rime_rush {

bool run_closed_loop(const Settings& config, common::FracPoint hit, const LoopIo& io,
                     const warp_finder::ButtonMatcher* occ, std::optional<double> open_timeout) {
  const Settings cfg = validate(config);
  auto clock = [&] { return io.clock ? io.clock() : common::monotonic(); };
  auto say = [&](const std::string& t) {
    if (io.log) io.log(t);
  };
  auto event = [&](const char* stage, std::optional<common::FracPoint> payload) {
    if (io.on_event) io.on_event(stage, payload);
  };
  auto retry = [&](const char* stage) {
    if (io.on_retry) io.on_retry(stage);
  };
  auto tap = [&](common::FracPoint p) { return io.click_frac(p.x, p.y); };
  const double confirm_wait = cfg["confirm_wait"].get<double>();
  const double march_wait = cfg["march_wait"].get<double>();
  const double queue_wait = cfg["queue_wait"].get<double>();
  const double tier2_wait = cfg["tier2_wait"].get<double>();
  const long long count = cfg["count"].get<long long>();
  const double interval = cfg["interval"].get<double>();
  const long long row = cfg["queue_row"].get<long long>();
  const double timeout = open_timeout ? *open_timeout : std::max(OPEN_TIMEOUT, confirm_wait + march_wait + 1.5);

  if (!tap(hit)) return false;
  double last_occ_click = clock();
  double deadline = last_occ_click + timeout;
  bool need_confirm = true;
  std::optional<common::FracPoint> march_pos;
  Frame frame;
  for (;;) {
    if (io.wait(0)) return false;
    frame = io.grab();
    if (!frame) {
      if (io.wait(0.015)) return false;
      if (clock() >= deadline) {
        say("[燃霜] 超时未识别到确认弹窗或出征页面");
        return false;
      }
      continue;
    }
    if (auto direct = detect_march_button(frame, true)) {
      march_pos = direct;
      need_confirm = false;
      event("march_direct", direct);
      break;
    }
    if (is_frost_confirm_dialog(frame)) {
      event("confirm_seen", CONFIRM_POS);
      break;
    }
    const double now = clock();
    if (now >= deadline) {
      say("[燃霜] 超时未识别到确认弹窗或出征页面");
      return false;
    }
    if (now - last_occ_click >= RETRY_INTERVAL && occ) {
      const int ih = frame->rows, iw = frame->cols;
      if (iw > 0 && ih > 0 && occ->supports(iw, ih)) {
        auto m = occ->match(*frame, CONFIDENCE_MIN);
        if (m.ok) {
          retry("occupation");
          if (!tap({m.cx / iw, m.cy / ih})) return false;
          last_occ_click = clock();
        }
      }
    }
    if (io.wait(0.008)) return false;
  }

  if (need_confirm) {
    if (confirm_wait > 0 && io.wait(confirm_wait)) return false;
    if (!tap(CONFIRM_POS)) return false;
    event("confirm_clicked", CONFIRM_POS);
    double last_conf_click = clock();
    deadline = last_conf_click + timeout;
    for (;;) {
      if (io.wait(0.008)) return false;
      frame = io.grab();
      if (!frame) {
        if (clock() >= deadline) {
          say("[燃霜] 超时未识别到出征页面");
          return false;
        }
        continue;
      }
      march_pos = detect_march_button(frame, true);
      if (march_pos) {
        event("march", march_pos);
        break;
      }
      const double now = clock();
      if (now >= deadline) {
        say("[燃霜] 超时未识别到出征页面");
        return false;
      }
      if (now - last_conf_click >= RETRY_INTERVAL && is_frost_confirm_dialog(frame)) {
        retry("confirm");
        if (!tap(CONFIRM_POS)) return false;
        last_conf_click = clock();
      }
    }
  }

  if (march_wait > 0 && io.wait(march_wait)) return false;
  if (!tap(*march_pos)) return false;
  event("march_clicked", march_pos);
  double last_march_click = clock();
  const double leave_timeout = open_timeout ? *open_timeout : std::max(1.5, march_wait + 1.0);
  const double leave_deadline = last_march_click + leave_timeout;
  for (;;) {
    if (io.wait(0.008)) return false;
    frame = io.grab();
    if (!frame) {
      if (clock() >= leave_deadline) {
        say("[燃霜] 出征页面超时未关闭，已停止后续加速点击");
        return false;
      }
      continue;
    }
    auto cur = detect_march_button(frame, true);
    if (!cur) {
      event("march_closed", std::nullopt);
      break;
    }
    const double now = clock();
    if (now >= leave_deadline) {
      say("[燃霜] 出征页面超时未关闭，已停止后续加速点击");
      return false;
    }
    if (now - last_march_click >= RETRY_INTERVAL) {
      retry("march");
      if (!tap(*cur)) return false;
      last_march_click = clock();
    }
  }

  if (queue_wait > 0 && io.wait(queue_wait)) return false;
  frame = io.grab();
  if (io.key && frame && sortie_rush::is_subpage_header(frame) && !detect_march_button(frame, true)) {
    say("[燃霜] 检测到误入二级界面，自动返回大地图");
    io.key("esc");
    if (io.wait(0.14)) return false;
    frame = io.grab();
  }
  const double q_deadline = clock() + QUEUE_READY_WAIT;
  bool row_seen = frame && has_frost_queue_row(frame, static_cast<double>(row));
  while (!row_seen) {
    if (clock() >= q_deadline) break;
    if (io.wait(0.01)) return false;
    frame = io.grab();
    row_seen = frame && has_frost_queue_row(frame, static_cast<double>(row));
  }
  // The row's place is tapped whether or not the row was seen.
  if (!tap(frost_queue_pos(static_cast<double>(row)))) return false;
  event("queue_clicked", common::FracPoint{static_cast<double>(row), 0.0});

  if (tier2_wait > 0 && io.wait(tier2_wait)) return false;
  for (long long i = 0; i < count; ++i) {
    if (i > 0 && io.wait(interval)) return false;
    if (!tap(TIER2_POS)) return false;
  }
  return true;
}

bool run(const Settings& config, std::pair<int, int> claim, const common::Rect& rect,
         const std::function<bool(int, int)>& click, const std::function<bool(double)>& wait) {
  if (!click(claim.first, claim.second)) return false;
  Settings rv = config.contains("queue_row") ? config["queue_row"] : Settings();
  long long row = 1;
  const bool zero_like = rv.is_null() || (rv.is_string() && (rv.get<std::string>().empty() || rv == "0")) ||
                         (rv.is_number() && rv.get<double>() == 0.0);
  if (!zero_like) row = warp_finder::to_whole(rv, "queue_row");
  for (const Step& st : STEPS) {
    const std::string key = st.key;
    double x = st.x, y = st.y;
    if (key == "queue") {
      auto p = frost_queue_pos(static_cast<double>(row));
      x = p.x;
      y = p.y;
    }
    if (wait(warp_finder::to_real(config.at(key + "_wait"), key + "_wait"))) return false;
    const long long px =
        std::min<long long>(rect.left + rect.width - 1, rect.left + common::round_half_even_int(x * rect.width));
    const long long py =
        std::min<long long>(rect.top + rect.height - 1, rect.top + common::round_half_even_int(y * rect.height));
    const long long taps = key == "tier2" ? warp_finder::to_whole(config.at("count"), "count") : 1;
    for (long long i = 0; i < taps; ++i) {
      if (i > 0 && wait(warp_finder::to_real(config.at("interval"), "interval"))) return false;
      if (!click(static_cast<int>(px), static_cast<int>(py))) return false;
    }
  }
  return true;
}

}  // namespace rime_rush
