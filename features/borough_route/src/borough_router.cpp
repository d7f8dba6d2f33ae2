#include "borough_route/borough_router.h"

#include <cmath>
#include <stdexcept>

#include "borough_route/align.h"
#include "borough_route/swipes.h"
#include "common/text.h"

namespace borough_route {

namespace {

constexpr std::string_view DEFAULT_ANCHOR = "盾兵";
// The shield-infantry entry is titled "步兵" on some accounts.
constexpr std::string_view ANCHOR_ALIAS = "步兵";
constexpr double ANCHOR_TRAVEL_WAIT = 0.8;
constexpr double TAP_SETTLE = 1.5;
constexpr int VERIFY_READS = 4;
constexpr double VERIFY_WAIT = 0.4;
constexpr double SWIPE_SETTLE = 1.0;

std::string no_route(const std::string& key) { return "建筑导航：没有「" + key + "」的路线，请先标定"; }

// "+0.012", "-0.004": always a sign.
std::string signed_fixed(double v, int decimals) {
  std::string s = common::format_fixed(v, decimals);
  return s.starts_with('-') ? s : "+" + s;
}

// A stored true or false reads as 1 or 0.
double number_of(const nlohmann::json& v) { return v.is_boolean() ? (v.get<bool>() ? 1.0 : 0.0) : v.get<double>(); }

common::FracPoint point_of(const nlohmann::json& pair) {
  // A route without a usable tap is a calibration fault: at() throws to the caller.
  return {number_of(pair.at(0)), number_of(pair.at(1))};
}

std::vector<std::string> verify_of(const nlohmann::json& route, const std::string& key) {
  std::vector<std::string> texts;
  auto it = route.find("verify");
  if (it != route.end() && it->is_array())
    for (const auto& t : *it)
      if (t.is_string()) texts.push_back(t.get<std::string>());
  if (texts.empty()) texts.push_back(key);
  return texts;
}

// The route's recorded moves; none when it has no `drag`.
const nlohmann::json& drag_of(const nlohmann::json& route) {
  static const nlohmann::json none = nlohmann::json::array();
  auto it = route.find("drag");
  return it != route.end() && it->is_array() ? *it : none;
}

template <class F, class... A>
bool call_flag(const F& f, A&&... args) {
  return f && f(std::forward<A>(args)...);
}

}  // namespace

bool text_matches(const std::optional<common::OcrLines>& lines, const std::vector<std::string>& texts) {
  if (!lines) return false;
  std::string joined;
  for (const auto& line : *lines) joined += common::remove_spaces(line.text);
  for (const auto& t : texts) {
    const std::string want = common::remove_spaces(t);
    if (!want.empty() && common::contains(joined, want)) return true;
  }
  return false;
}

BoroughRouter::BoroughRouter(SessionHooks session, std::optional<nlohmann::json> routes,
                             std::optional<std::filesystem::path> learned, std::optional<std::filesystem::path> ref_dir)
    : session_(std::move(session)),
      routes_(routes && routes->is_object() ? std::move(*routes) : load_routes()),
      learned_(std::move(learned)),
      ref_dir_(std::move(ref_dir)) {}

void BoroughRouter::log(const std::string& line) const {
  if (session_.log) session_.log(line);
}

const nlohmann::json* BoroughRouter::route_of(const std::string& key) const {
  auto it = routes_.find(key);
  if (it == routes_.end()) return nullptr;
  // An empty record of any kind (null, {}, [], "", 0, false) is no route.
  const auto& r = *it;
  if (r.is_null() || (r.is_structured() && r.empty()) || (r.is_string() && r.get_ref<const std::string&>().empty()) ||
      (r.is_boolean() && !r.get<bool>()) || (r.is_number() && r.get<double>() == 0.0))
    return nullptr;
  // Anything else that is no record cannot be navigated; fail as the
  // calibration fault it is rather than read it as a route.
  if (!it->is_object()) throw std::invalid_argument("建筑导航：「" + key + "」的路线不是对象");
  return &*it;
}

bool BoroughRouter::go_anchor(const nlohmann::json& route) {
  std::string anchor(DEFAULT_ANCHOR);
  if (auto it = route.find("anchor"); it != route.end() && it->is_string()) anchor = it->get<std::string>();
  if (!call_flag(session_.back_home)) return false;
  bool tapped = call_flag(session_.click_town_entry, std::vector<std::string>{anchor}, std::vector<std::string>{});
  if (!tapped && anchor == DEFAULT_ANCHOR)
    tapped = call_flag(session_.click_town_entry, std::vector<std::string>{std::string(ANCHOR_ALIAS)},
                       std::vector<std::string>{});
  if (!tapped) {
    log("建筑导航：侧栏没找到起点「" + anchor + "」");
    return false;
  }
  if (!call_flag(session_.sleep, ANCHOR_TRAVEL_WAIT)) return false;
  // Closes what the sidebar tap opened; the camera stays on the anchor.
  return call_flag(session_.back_home);
}

bool BoroughRouter::_swipe(common::FracPoint move) {
  for (const auto& [from, to] : plan_swipes(move)) {
    if (!call_flag(session_.alive)) return false;
    if (!call_flag(session_.swipe, from, to, SWIPE_DURATION, ROUTE_SWIPE_STEPS)) return false;
    if (!call_flag(session_.settle, SWIPE_SETTLE)) return false;
  }
  return true;
}

bool BoroughRouter::replay(const nlohmann::json& route, const std::string& key) {
  for (const auto& m : drag_of(route)) {
    const common::FracPoint move = point_of(m);
    // The routes file can be edited by hand: a move no replay could finish
    // is a calibration fault, not swipes without end.
    if (!replayable(move)) throw std::invalid_argument("建筑导航：「" + key + "」的路线滑动超出范围");
    if (!_swipe(move)) return false;
  }
  return true;
}

std::pair<std::optional<common::FracPoint>, bool> BoroughRouter::_locate(const std::optional<cv::Mat>& reference,
                                                                         common::FracPoint tap) {
  for (int pass = 0; pass <= MAX_CORRECTIONS; ++pass) {
    std::optional<common::Frame> frame = session_.grab ? session_.grab() : std::nullopt;
    if (!frame || frame->empty()) return {std::nullopt, false};
    std::optional<Alignment> est;
    if (reference && !reference->empty()) est = estimate(*reference, *frame);
    if (!est) {
      log("建筑导航：画面对位失败，按标定位置直接点击");
      return {tap, false};
    }
    const common::FracPoint seen = map_point(*est, tap);
    if (inside(seen, SAFE_TAP)) {
      log("建筑导航：对位成功(匹配点 " + std::to_string(est->inliers) + ")，偏差 " + signed_fixed(seen.x - tap.x, 3) +
          "," + signed_fixed(seen.y - tap.y, 3));
      return {seen, true};
    }
    log("建筑导航：目标偏出可点区域，补滑一次");
    if (!_swipe({tap.x - seen.x, tap.y - seen.y})) return {std::nullopt, false};
  }
  // Three corrections made: the target is expected back at its calibrated place.
  return {tap, false};
}

std::optional<bool> BoroughRouter::_try_tap(common::FracPoint point, const std::vector<std::string>& verify) {
  if (!call_flag(session_.click, point)) return std::nullopt;
  if (!call_flag(session_.settle, TAP_SETTLE)) return std::nullopt;
  for (int i = 0; i < VERIFY_READS; ++i) {
    if (session_.ocr && text_matches(session_.ocr(), verify)) return true;
    if (!call_flag(session_.sleep, VERIFY_WAIT)) return std::nullopt;
  }
  return false;
}

std::pair<bool, std::string> BoroughRouter::go(const std::string& key) {
  const nlohmann::json* route = route_of(key);
  if (!route) return {false, no_route(key)};
  const auto verify = verify_of(*route, key);
  const auto reference = load_reference(*route, ref_dir_);
  const common::FracPoint learned = learned_.offset(key);
  const common::FracPoint calibrated = point_of(route->at("tap"));
  const common::FracPoint tap{calibrated.x + learned.x, calibrated.y + learned.y};
  std::string reason;
  for (int round = 1; round <= MAX_ROUNDS; ++round) {
    if (!call_flag(session_.alive)) return {false, "建筑导航已停止"};
    if (!go_anchor(*route)) {
      reason = "回到起点失败";
      continue;
    }
    if (!replay(*route, key)) {
      reason = "按路线滑动失败";
      continue;
    }
    const auto [point, aligned] = _locate(reference, tap);
    if (!point) {
      reason = "截图失败";
      continue;
    }
    bool left_early = false;
    for (const auto& nudge : GRID) {
      const common::FracPoint target{point->x + nudge.x, point->y + nudge.y};
      const std::optional<bool> seen = _try_tap(target, verify);
      if (!seen) return {false, "建筑导航已停止或点击失败"};
      if (*seen) {
        learned_.record(key, true, common::FracPoint{learned.x + nudge.x, learned.y + nudge.y});
        std::string message = "建筑导航：已进入「" + key + "」(第 " + std::to_string(round) + " 轮";
        if (nudge.x != 0.0 || nudge.y != 0.0)
          message += "，偏移 " + signed_fixed(nudge.x, 2) + "," + signed_fixed(nudge.y, 2);
        return {true, message + ")"};
      }
      log("建筑导航：点击后未看到核对文字 " + common::join(verify, "/") + "，换个位置再试");
      if (!call_flag(session_.back_home)) {
        reason = "点错后无法回到城镇";
        left_early = true;
        break;
      }
    }
    if (!left_early) reason = std::string("附近都试过仍未核对到文字") + (aligned ? "" : "（对位未成功）");
  }
  learned_.record(key, false, std::nullopt, reason);
  call_flag(session_.back_home);
  return {false, "建筑导航：未能进入「" + key + "」：" + reason};
}

std::pair<std::optional<common::FracPoint>, std::string> BoroughRouter::locate(const std::string& key) {
  last_aligned = false;
  const nlohmann::json* route = route_of(key);
  if (!route) return {std::nullopt, no_route(key)};
  const auto reference = load_reference(*route, ref_dir_);
  const common::FracPoint tap = point_of(route->at("tap"));
  if (!go_anchor(*route)) return {std::nullopt, "建筑导航：回到起点失败"};
  if (!replay(*route, key)) return {std::nullopt, "建筑导航：按路线滑动失败"};
  const auto [point, aligned] = _locate(reference, tap);
  if (!point) return {std::nullopt, "建筑导航：截图失败"};
  last_aligned = aligned;
  std::string message = "建筑导航：已移到「" + key + "」";
  if (!aligned) message += "（对位未成功，按标定位置）";
  return {point, message};
}

}  // namespace borough_route
