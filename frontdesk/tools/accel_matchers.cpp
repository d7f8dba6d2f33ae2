#include "tools/accel_matchers.h"

#include "common/paths.h"

namespace frontdesk::tools {
namespace {

bool is_file(const std::filesystem::path& p) {
  std::error_code ec;
  return !p.empty() && std::filesystem::is_regular_file(p, ec);
}

// Built outside the lock: a template read must not hold up other tools.
template <class M>
std::shared_ptr<M> cached(std::mutex& m, std::shared_ptr<M>& slot, const std::string& path) {
  {
    std::lock_guard<std::mutex> g(m);
    if (slot) return slot;
  }
  if (!is_file(common::utf8_path(path))) return nullptr;
  auto built = std::make_shared<M>(path);
  if (!built->ok()) return nullptr;
  std::lock_guard<std::mutex> g(m);
  slot = built;
  return built;
}

}  // namespace

AccelMatchers::AccelMatchers(std::function<std::filesystem::path(const std::string&)> resource)
    : resource_(std::move(resource)) {}

std::string AccelMatchers::choose(const std::string& path, const char* builtin) const {
  return path.empty() ? common::path_utf8(resource_(builtin)) : path;
}

std::shared_ptr<rime_rush::OccupationMatcher> AccelMatchers::_get_frost_matcher(const std::string& path) {
  return cached(mutex_, frost_, choose(path, FROST_TEMPLATE));
}

std::shared_ptr<sortie_rush::FortressMarchMatcher> AccelMatchers::_get_fortress_matcher(const std::string& path) {
  return cached(mutex_, fortress_, choose(path, FORTRESS_TEMPLATE));
}

std::optional<std::string> AccelMatchers::missing_teleport_template() const {
  for (const char* name : {TELEPORT_MOVE_TEMPLATE, TELEPORT_ADVANCED_TEMPLATE, TELEPORT_TERRITORY_TEMPLATE})
    if (!is_file(resource_(name))) return std::string(name);
  return std::nullopt;
}

std::optional<TeleportPair> AccelMatchers::_get_teleport_matchers() {
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (teleport_) return teleport_;
  }
  if (missing_teleport_template()) return std::nullopt;
  TeleportPair pair;
  pair.move = std::make_shared<warp_finder::MoveMatcher>(common::path_utf8(resource_(TELEPORT_MOVE_TEMPLATE)));
  pair.confirm =
      std::make_shared<warp_finder::TeleportConfirmMatcher>(common::path_utf8(resource_(TELEPORT_ADVANCED_TEMPLATE)),
                                                            common::path_utf8(resource_(TELEPORT_TERRITORY_TEMPLATE)));
  if (!pair.move->ok() || !pair.confirm->ok()) return std::nullopt;
  std::lock_guard<std::mutex> g(mutex_);
  teleport_ = pair;
  return pair;
}

}  // namespace frontdesk::tools
