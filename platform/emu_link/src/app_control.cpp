#include <algorithm>
#include <system_error>
#include <tuple>

#include "common/text.h"
#include "emu_link/app_ids.h"
#include "emu_link/app_parsers.h"
#include "emu_link/detail/device_transport.h"
#include "emu_link/emu_channel.h"
#include "emu_link/module_state.h"

namespace emu_link {

namespace {

constexpr const char* DESKTOP_LABELS_CMD =
    "su -c 'for f in /data/data/*/databases/launcher*.db; do sqlite3 -separator \"|@@|\" \"$f\" \"select title, "
    "intent from favorites where intent is not null\"; done' 2>/dev/null";
constexpr const char* FOREGROUND_CMD =
    "dumpsys window | grep -E \"mCurrentFocus|mFocusedApp\"; dumpsys activity activities | grep -E "
    "\"ResumedActivity\"";

// One shell word that the device shell reads literally.
std::string single_quoted(const std::string& s) {
  return std::string("'").append(common::replace_all(s, "'", "'\\''")).append("'");
}

}  // namespace

std::vector<long long> EmuLink::_users() {
  auto out = shell_->run({"shell", "pm list users"}, 10.0);
  std::vector<long long> users;
  if (out) users = parse_users(common::decode_utf8_lossy(*out));
  if (users.empty()) users.push_back(0);
  return users;
}

std::map<std::string, std::string> EmuLink::desktop_labels() {
  auto out = shell_->run({"shell", DESKTOP_LABELS_CMD}, 15.0);
  if (!out) return {};
  return parse_desktop_labels(common::decode_utf8_lossy(*out));
}

std::optional<std::vector<AppRecord>> EmuLink::list_apps() {
  std::map<std::string, std::string> labels;
  for (const auto& [pkg, label] : detail::KNOWN_APP_LABELS) labels[std::string(pkg)] = std::string(label);
  const auto& inst = *instance_;
  if ((inst.kind.empty() || inst.kind == "mumu") && !inst.manager.empty()) {
    try {
      auto done = detail::_run({inst.manager, "control", "-v", std::to_string(inst.index), "app", "info", "-i"}, 15.0);
      for (auto& [pkg, name] : parse_app_labels(common::decode_utf8_lossy(done.stdout_bytes))) labels[pkg] = name;
    } catch (const common::ProcessStartError&) {
    } catch (const common::ProcessTimeout&) {
    } catch (const std::system_error&) {
    }
  }
  std::map<std::string, std::string> desk;
  try {
    desk = desktop_labels();
  } catch (const std::exception&) {
    desk.clear();
  }

  std::vector<AppRecord> result;
  int clone_no = 0;
  for (long long user : _users()) {
    auto out = shell_->run({"shell", "pm list packages -3 --user " + std::to_string(user)}, 15.0);
    if (!out) {
      if (user == 0) return std::nullopt;
      continue;
    }
    auto packages = parse_packages(common::decode_utf8_lossy(*out));
    if (user != 0 && !packages.empty()) ++clone_no;
    for (const auto& pkg : packages) {
      auto it = labels.find(pkg);
      std::string base = it != labels.end() ? it->second : std::string();
      bool game = looks_like_game(pkg, base);
      std::string id = make_app_id(pkg, user);
      std::string label = base;
      if (auto d = desk.find(id); d != desk.end() && !d->second.empty())
        label = d->second;
      else if (user != 0)
        label = std::string("#")
                    .append(std::to_string(clone_no))
                    .append(" ")
                    .append(base.empty() ? pkg : base)
                    .append("（分身）");
      result.push_back({id, label, game});
    }
  }
  // Sorting splits every id; one that does not split fails the listing, as it
  // could never be started or stopped.
  std::vector<std::pair<long long, std::size_t>> users;
  for (std::size_t i = 0; i < result.size(); ++i) users.emplace_back(split_app_id(result[i].package).second, i);
  std::vector<std::size_t> order(result.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const auto& ra = result[a];
    const auto& rb = result[b];
    const std::string& la = ra.label.empty() ? ra.package : ra.label;
    const std::string& lb = rb.label.empty() ? rb.package : rb.label;
    return std::make_tuple(!ra.game, users[a].first, la) < std::make_tuple(!rb.game, users[b].first, lb);
  });
  std::vector<AppRecord> sorted;
  sorted.reserve(result.size());
  for (std::size_t i : order) sorted.push_back(std::move(result[i]));
  return sorted;
}

std::optional<std::string> EmuLink::foreground_package() {
  auto out = shell_->run({"shell", FOREGROUND_CMD}, 10.0);
  if (!out) return std::nullopt;
  return parse_foreground(common::decode_utf8_lossy(*out));
}

bool EmuLink::launch_app(const std::string& package) {
  _before();
  auto [pkg, user] = split_app_id(package);
  if (user == 0) {
    auto out = shell_->run({"shell", "monkey -p " + pkg + " -c android.intent.category.LAUNCHER 1"}, 20.0);
    if (!out) return false;
    std::string text = common::decode_utf8_lossy(*out);
    return !common::contains(text, "No activities found") && !common::contains(common::to_lower(text), "aborted");
  }
  const std::string u = std::to_string(user);
  shell_->run({"shell", "am start-user " + u}, 20.0);
  auto resolved = shell_->run(
      {"shell", "cmd package resolve-activity --brief --user " + u + " -c android.intent.category.LAUNCHER " + pkg},
      15.0);
  auto component = parse_component(resolved ? common::decode_utf8_lossy(*resolved) : std::string(), pkg);
  if (!component) return false;
  auto out = shell_->run({"shell", "am start --user " + u + " -n " + single_quoted(*component)}, 20.0);
  if (!out) return false;
  return !common::contains(common::decode_utf8_lossy(*out), "Error");
}

bool EmuLink::stop_app(const std::string& package) {
  auto [pkg, user] = split_app_id(package);
  return shell_->run({"shell", "am force-stop --user " + std::to_string(user) + " " + pkg}, 15.0).has_value();
}

}  // namespace emu_link
