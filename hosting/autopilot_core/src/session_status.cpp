#include <array>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "autopilot/session.h"
#include "common/text.h"

namespace autopilot {

namespace {

struct Badge {
  const char* key;
  FracRegion region;
};
constexpr std::array<Badge, 3> BADGES = {{
    {"daily_badge", {0.075, 0.78, 0.115, 0.83}},
    {"intel_badge", {0.945, 0.64, 0.985, 0.68}},
    {"explore_badge", EXPLORE_BADGE_REGION},
}};

std::string shown(const std::optional<std::string>& v, const char* absent) { return v && !v->empty() ? *v : absent; }

}  // namespace

std::optional<ProfileRecord> SessionCore::read_profile() {
  auto open = [&]() -> std::optional<std::optional<OcrLines>> {
    _click_scan_entry(BTN_AVATAR, "领主档案入口");
    if (!settle(0.9)) return std::nullopt;
    return wait_screen("profile", 4.0);
  };
  auto first = open();
  if (!first) return std::nullopt;
  std::optional<OcrLines> lines = *first;
  if (!lines && _welcome_dismissed_in_wait && alive()) {
    auto again = open();
    if (!again) return std::nullopt;
    lines = *again;
  }
  if (!lines || classify(*lines) != "profile") {
    log("没进入领主档案页, 当前画面: " + summarize(lines.value_or(OcrLines{})));
    back_home();
    return std::nullopt;
  }
  ProfileRecord record = parse_profile(*lines);
  const FireCrystalReading crystal = read_fire_crystal(_last_frame.value_or(common::Frame{}));
  options.fire_crystal = crystal.level;
  if (crystal.level) {
    record.fire_crystal = *crystal.level >= 1 ? "火晶" + std::to_string(*crystal.level) : "无";
  } else {
    record.fire_crystal = std::nullopt;
    log("火晶等级：" + crystal.note);
  }
  on_profile(record);
  std::vector<std::string> parts;
  for (const auto& [key, label] : PROFILE_FIELDS)
    parts.push_back(std::string(label) + "=" + shown(record.get(key), "未读到"));
  log("档案: " + common::join(parts, " | "));
  if (options.check_roles) {
    _scan_roles_from_profile(*lines);
    return record;
  }
  ch->key("esc");
  sleep(0.5);
  return record;
}

std::optional<std::vector<ResourceRecord>> SessionCore::read_resources() {
  auto entry = _open_entry_screen(BTN_RESOURCE, "资源总览入口", "resource",
                                  "资源总览未打开，仍在主界面，重新点击顶栏资源入口", 4.0);
  if (!entry.lines) return std::nullopt;
  auto rows = parse_resources(*entry.lines);
  on_resources(rows);
  std::vector<std::string> parts;
  for (const auto& r : rows)
    parts.push_back(r.name + " 拥有" + shown(r.have, "?") + " 安全" + shown(r.safe, "?") + " 产量" +
                    shown(r.produce, "?"));
  log("资源: " + common::join(parts, " | "));
  ch->click(BTN_RESOURCE_CLOSE);
  sleep(0.5);
  return rows;
}

void SessionCore::read_home_badges() {
  auto frame = ch->grab();
  if (!frame || frame->empty()) return;
  const int h = frame->rows;
  const int w = frame->cols;
  const long long need = std::max<long long>(3, static_cast<long long>(std::floor(2e-05 * w * h)));
  nlohmann::json badges = nlohmann::json::object();
  for (const auto& b : BADGES) {
    const int r0 = static_cast<int>(b.region.y1 * h), r1 = static_cast<int>(b.region.y2 * h);
    const int c0 = static_cast<int>(b.region.x1 * w), c1 = static_cast<int>(b.region.x2 * w);
    // A region cut to nothing (a frame of a few pixels) is the image
    // library's error, for the caller.
    cv::Mat hsv, low, high;
    cv::cvtColor((*frame)(cv::Range(r0, r1), cv::Range(c0, c1)), hsv, cv::COLOR_BGR2HSV);
    cv::inRange(hsv, cv::Scalar(0, 150, 140), cv::Scalar(10, 255, 255), low);
    cv::inRange(hsv, cv::Scalar(170, 150, 140), cv::Scalar(180, 255, 255), high);
    badges[b.key] = cv::countNonZero(low | high) >= need;
  }
  on_progress(badges);
}

std::optional<OcrLines> SessionCore::role_manager_from_profile(OcrLines lines) {
  for (int pass = 0; pass < 2; ++pass) {
    if (classify(lines) == "profile") {
      auto settings = find_text_center(lines, {"设置"}, {0.7, 0.9, 1.0, 1.0});
      _click_scan_entry(settings.value_or(BTN_PROFILE_SETTINGS), "领主档案「设置」");
      if (!settle(1.0)) return std::nullopt;
      lines = ocr().value_or(OcrLines{});
    }
    if (classify(lines) == "role_manager") return lines;
    auto entry = find_text_center(lines, {"角色管理"});
    _click_scan_entry(entry.value_or(BTN_ROLE_MANAGER), "「角色管理」");
    if (!settle(1.2)) return std::nullopt;
    if (auto page = wait_screen("role_manager", 5.0)) return page;
    lines = ocr().value_or(OcrLines{});
  }
  return std::nullopt;
}

void SessionCore::_scan_roles_from_profile(const OcrLines& lines) {
  try {
    auto page = role_manager_from_profile(lines);
    if (!page) {
      log("多号：没进入角色管理页，跳过角色检查");
    } else {
      RoleList roles = _read_role_list(*page);
      if (roles.empty()) {
        log("多号：角色管理页没识别到角色");
      } else {
        std::vector<std::string> named;
        for (const auto& r : roles) named.push_back(r.name.value_or("") + "(王国" + r.kingdom.value_or("") + ")");
        log("多号：同账号共 " + std::to_string(roles.size()) + " 个角色：" + common::join(named, "、"));
        on_roles(roles);
      }
    }
  } catch (const std::exception& e) {
    log(std::string("多号：角色检查失败，已跳过：") + e.what());
  }
  back_home();
}

}  // namespace autopilot
