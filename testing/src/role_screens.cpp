#include "testing/role_screens.h"

#include <stdexcept>

#include "testing/synthetic.h"

namespace testkit {

namespace {

constexpr int LABEL_PX = 20;
constexpr double FIRST_CARD = 0.30;
constexpr double CARD_STEP = 0.14;
constexpr double POWER_BELOW = 0.04;
// Three cards fit the list's first screen; the flows read no second one here.
constexpr std::size_t MAX_ROLES = 3;
const Color WHITE(255, 255, 255);
// The game marks the character logged in with an orange tag on its card.
const Color CURRENT_TAG(0, 140, 255);
const Color CARD(70, 58, 46);

double card_y(std::size_t i) { return FIRST_CARD + CARD_STEP * static_cast<double>(i); }

std::string login_screen(std::size_t i) { return "login:" + std::to_string(i); }
std::string confirm_screen(std::size_t i) { return "role_login:" + std::to_string(i); }

}  // namespace

RoleScreens::RoleScreens(std::vector<SimRole> roles, std::string kingdom) : state_(std::make_shared<State>()) {
  if (roles.empty() || roles.size() > MAX_ROLES) throw std::invalid_argument("1 to 3 characters");
  state_->roles = std::move(roles);
  state_->kingdom = std::move(kingdom);
}

std::string RoleScreens::profile_power(const std::string& list_power) {
  long long v = 0;
  for (char c : list_power)
    if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
  const long long tenths = (v + 500) / 1000;  // of ten thousands
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "万";
}

void RoleScreens::install(SimulatedDevice& device) const {
  const std::shared_ptr<State> s = state_;
  const std::size_t n = s->roles.size();

  SimScreen profile;
  profile.name = "profile";
  profile.background = Color(52, 40, 30);
  profile.labels = {{"领主档案", {0.5, 0.05}, LABEL_PX},
                    {"玩家名称", {0.3, 0.15}, LABEL_PX},
                    {"所在王国: " + s->kingdom, {0.5, 0.85}, LABEL_PX},
                    {"设置", {0.866, 0.962}, LABEL_PX}};
  profile.paint = [s](common::Frame& f) {
    const SimRole& r = s->roles[s->current.load() % s->roles.size()];
    text(f, r.name, {0.5, 0.2}, LABEL_PX, WHITE);
    text(f, "账号:" + r.account, {0.5, 0.25}, LABEL_PX, WHITE);
    text(f, "战力 " + profile_power(r.power), {0.4, 0.75}, LABEL_PX, WHITE);
  };
  device.screen(std::move(profile));
  device.on_tap("profile", {0.8, 0.93, 0.94, 0.995}, "game_settings");

  device.screen({"game_settings",
                 {{"设置", {0.5, 0.05}, LABEL_PX},
                  {"角色管理", {0.3, 0.285}, LABEL_PX},
                  {"推送通知", {0.3, 0.38}, LABEL_PX},
                  {"语言", {0.3, 0.47}, LABEL_PX}},
                 Color(44, 44, 36),
                 {}});
  device.on_tap("game_settings", {0.15, 0.26, 0.45, 0.31}, "role_manager");
  device.on_key("game_settings", 4, "profile");

  SimScreen manager;
  manager.name = "role_manager";
  manager.background = Color(36, 30, 26);
  manager.labels = {{"角色管理", {0.5, 0.05}, LABEL_PX}, {"王国: " + s->kingdom, {0.3, 0.22}, LABEL_PX}};
  for (std::size_t i = 0; i < n; ++i) {
    manager.labels.push_back({s->roles[i].name, {0.35, card_y(i)}, LABEL_PX});
    manager.labels.push_back({s->roles[i].power, {0.35, card_y(i) + POWER_BELOW}, LABEL_PX});
  }
  manager.labels.push_back({"建立新角色", {0.5, card_y(n) + POWER_BELOW}, LABEL_PX});
  manager.paint = [s, n](common::Frame& f) {
    for (std::size_t i = 0; i < n; ++i) fill(f, {0.04, card_y(i) - 0.035, 0.96, card_y(i) + 0.075}, CARD);
    const double y = card_y(s->current.load() % n);
    fill(f, {0.56, y - 0.02, 0.9, y + 0.04}, CURRENT_TAG);
  };
  device.screen(std::move(manager));
  device.on_key("role_manager", 4, "game_settings");

  for (std::size_t i = 0; i < n; ++i) {
    const double y = card_y(i);
    device.on_tap("role_manager", {0.0, y - 0.035, 1.0, y + 0.075}, confirm_screen(i));
    device.screen({confirm_screen(i),
                   {{"登录该角色", {0.5, 0.4}, LABEL_PX},
                    {s->roles[i].name, {0.5, 0.47}, LABEL_PX},
                    {"取消", {0.31, 0.62}, LABEL_PX},
                    {"确定", {0.69, 0.62}, LABEL_PX}},
                   Color(60, 48, 40),
                   {}});
    device.on_tap(confirm_screen(i), {0.6, 0.58, 0.78, 0.66}, login_screen(i));
    device.on_tap(confirm_screen(i), {0.22, 0.58, 0.4, 0.66}, "role_manager");
    device.on_key(confirm_screen(i), 4, "role_manager");
    // The town of the character logged in comes up behind its welcome-back popup.
    device.screen(
        {login_screen(i),
         {{"欢迎回来", {0.5, 0.3}, LABEL_PX}, {"离线收益", {0.5, 0.4}, LABEL_PX}, {"确定", {0.5, 0.8}, LABEL_PX}},
         Color(34 + static_cast<int>(i) * 6, 46, 58),
         {}});
    device.on_tap(login_screen(i), {0.4, 0.76, 0.6, 0.84}, "home");
    device.on_key(login_screen(i), 4, "home");
  }
  device.on_enter([s](const std::string& screen) {
    for (std::size_t i = 0; i < s->roles.size(); ++i)
      if (screen == login_screen(i)) {
        s->current = i;
        ++s->logins;
      }
  });
}

}  // namespace testkit
