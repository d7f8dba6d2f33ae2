#include <algorithm>
#include <cmath>

#include "common/clock.h"
#include "common/text.h"
#include "warp_finder/teleport.h"

namespace warp_finder {

std::pair<int, int> _hit_point(const common::Rect& r, int iw, int ih, const MatchResult& hit) {
  const double rx = static_cast<double>(r.width) / iw;
  const double ry = static_cast<double>(r.height) / ih;
  long long x = r.left + common::round_half_even_int(hit.cx * rx);
  long long y = r.top + common::round_half_even_int(hit.cy * ry);
  x = std::min<long long>(std::max<long long>(x, r.left), r.left + r.width - 1);
  y = std::min<long long>(std::max<long long>(y, r.top), r.top + r.height - 1);
  return {static_cast<int>(x), static_cast<int>(y)};
}

namespace {

struct Pass {
  cv::Mat frame;
  common::Rect rect;
  int iw = 0, ih = 0;
};

}  // namespace

std::string run(const Settings& config, const ButtonMatcher& move_m, const ButtonMatcher& adv_m, const TeleportIo& io) {
  const Settings cfg = validate(config.is_object() ? config : Settings::object());
  const double timeout = cfg["timeout"].get<double>();
  const double confirm_wait = cfg["confirm_wait"].get<double>();
  auto clock = [&] { return io.clock ? io.clock() : common::monotonic(); };
  auto event = [&](const char* kind, const MatchResult* hit, std::optional<std::pair<int, int>> pt) {
    if (io.on_event) io.on_event(kind, hit, pt);
  };
  // Grabs one picture; false when there was none this time.
  auto take = [&](Pass& p) {
    Grabbed g = io.grab();
    if (!g.frame || !g.rect || g.frame->empty()) return false;
    p.frame = std::move(*g.frame);
    p.rect = *g.rect;
    p.ih = p.frame.rows;
    p.iw = p.frame.cols;
    return true;
  };
  auto tap = [&](std::pair<int, int> pt, const common::Rect& rect) { return io.click(pt.first, pt.second, rect); };

  double deadline = clock() + timeout;
  Pass p;
  MatchResult hit;
  // Stage 1: the relocation button.
  for (;;) {
    if (io.wait(0)) return "cancelled";
    if (!take(p)) {
      if (io.wait(0.02)) return "cancelled";
      if (clock() >= deadline) return "timeout_move";
      continue;
    }
    if (!move_m.supports(p.iw, p.ih)) {
      event("bad_aspect", nullptr, std::make_pair(p.iw, p.ih));
      return "bad_aspect";
    }
    hit = move_m.match(p.frame, CONFIDENCE_MIN);
    if (hit.ok) break;
    if (clock() >= deadline) return "timeout_move";
  }
  auto pt = _hit_point(p.rect, p.iw, p.ih, hit);
  event("move", &hit, std::nullopt);
  if (!tap(pt, p.rect)) return "click_failed";
  double last_move_click = clock();
  deadline = last_move_click + timeout;
  // Where the button was first seen still, and when; `adv_seen` says there is one.
  bool adv_seen = false;
  double first_adv_seen = 0;
  std::pair<double, double> prev_norm{0, 0};

  // Stage 2: the advanced or territory button, tapped once it stands still.
  MatchResult adv_hit;
  for (;;) {
    if (io.wait(0)) return "cancelled";
    if (!take(p)) {
      if (io.wait(0.02)) return "cancelled";
      if (clock() >= deadline) return "timeout_advanced";
      continue;
    }
    if (!adv_m.supports(p.iw, p.ih)) {
      event("bad_aspect", nullptr, std::make_pair(p.iw, p.ih));
      return "bad_aspect";
    }
    const double now = clock();
    adv_hit = adv_m.match(p.frame, CONFIDENCE_MIN);
    if (adv_hit.ok) {
      const std::pair<double, double> cur{adv_hit.cx / p.iw, adv_hit.cy / p.ih};
      if (!adv_seen) {
        adv_seen = true;
        first_adv_seen = now;
        prev_norm = cur;
        if (now < deadline) {
          if (io.wait(STABILIZE_WAIT)) return "cancelled";
          continue;
        }
        break;
      }
      const double moved = std::hypot(cur.first - prev_norm.first, cur.second - prev_norm.second);
      if (moved > STABILIZE_TOL && now - first_adv_seen < STABILIZE_MAX && now < deadline) {
        prev_norm = cur;
        if (io.wait(STABILIZE_WAIT)) return "cancelled";
        continue;
      }
      break;
    }
    adv_seen = false;
    if (now >= deadline) return "timeout_advanced";
    if (now - last_move_click >= RETRY_INTERVAL && move_m.supports(p.iw, p.ih)) {
      MatchResult move_hit = move_m.match(p.frame, CONFIDENCE_MIN);
      if (move_hit.ok) {
        if (io.on_retry) io.on_retry("move");
        if (!tap(_hit_point(p.rect, p.iw, p.ih, move_hit), p.rect)) return "click_failed";
        last_move_click = clock();
      }
    }
  }
  auto adv_pt = _hit_point(p.rect, p.iw, p.ih, adv_hit);
  event("advanced", &adv_hit, std::nullopt);
  if (!tap(adv_pt, p.rect)) return "click_failed";
  double last_adv_click = clock();
  deadline = last_adv_click + timeout;
  // When the advanced button went from the screen; `adv_vanished` says it did.
  bool adv_vanished = false;
  double adv_vanished_at = 0;

  // Stage 3: the confirm dialog; the advanced button re-tapped while it stays.
  for (;;) {
    if (io.wait(0)) return "cancelled";
    if (!take(p)) {
      if (io.wait(0.02)) return "cancelled";
      if (clock() >= deadline) return "timeout_confirm";
      continue;
    }
    if (is_confirm_dialog_present(p.frame)) break;
    const double now = clock();
    if (adv_vanished && now - adv_vanished_at >= VANISH_CONFIRM_GRACE) {
      event("no_confirm", nullptr, std::nullopt);
      return "ok";
    }
    if (now >= deadline) return "timeout_confirm";
    if (now - last_adv_click >= RETRY_INTERVAL) {
      MatchResult again = adv_m.supports(p.iw, p.ih) ? adv_m.match(p.frame, CONFIDENCE_MIN) : MatchResult{};
      if (!again.ok) {
        if (!adv_vanished) {
          adv_vanished = true;
          adv_vanished_at = now;
        }
        continue;
      }
      adv_vanished = false;
      if (io.on_retry) io.on_retry("advanced");
      if (!tap(_hit_point(p.rect, p.iw, p.ih, again), p.rect)) return "click_failed";
      last_adv_click = clock();
    }
  }
  if (confirm_wait > 0 && io.wait(confirm_wait)) return "cancelled";
  auto cpt = confirm_point(p.rect);
  if (!tap(cpt, p.rect)) return "click_failed";
  event("confirm", nullptr, cpt);
  return "ok";
}

}  // namespace warp_finder
