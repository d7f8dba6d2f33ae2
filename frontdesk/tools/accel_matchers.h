#pragma once
// The acceleration tools' button matchers: one slot per tool, filled by the
// first build that succeeds and kept for the rest of the run, whatever
// template a later caller names.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "rime_rush/rime_rush.h"
#include "sortie_rush/pages.h"
#include "warp_finder/fast_matcher.h"

namespace frontdesk::tools {

inline constexpr const char* FROST_TEMPLATE = "assets/frost_occupation.png";
inline constexpr const char* FORTRESS_TEMPLATE = "assets/fortress_march.png";
inline constexpr const char* TELEPORT_MOVE_TEMPLATE = "assets/teleport_move.png";
inline constexpr const char* TELEPORT_ADVANCED_TEMPLATE = "assets/teleport_advanced.png";
inline constexpr const char* TELEPORT_TERRITORY_TEMPLATE = "assets/teleport_territory.png";

struct TeleportPair {
  std::shared_ptr<warp_finder::MoveMatcher> move;
  std::shared_ptr<warp_finder::TeleportConfirmMatcher> confirm;
};

class AccelMatchers {
 public:
  // resource: a relative asset name to its absolute path.
  explicit AccelMatchers(std::function<std::filesystem::path(const std::string&)> resource);

  // The cached matcher whatever `path` is; else one built from `path` (the
  // built-in template when empty). None: that file is missing or unusable,
  // and nothing is cached.
  std::shared_ptr<rime_rush::OccupationMatcher> _get_frost_matcher(const std::string& path = "");
  std::shared_ptr<sortie_rush::FortressMarchMatcher> _get_fortress_matcher(const std::string& path = "");
  std::optional<TeleportPair> _get_teleport_matchers();
  // The first missing template file of the teleport pair, if any, by its
  // name in the program's folder ("assets/teleport_move.png").
  std::optional<std::string> missing_teleport_template() const;
  std::filesystem::path resource(const std::string& name) const { return resource_(name); }

 private:
  std::string choose(const std::string& path, const char* builtin) const;
  std::function<std::filesystem::path(const std::string&)> resource_;
  // Guards the slots only: two callers may each build, the last one stored stays.
  std::mutex mutex_;
  std::shared_ptr<rime_rush::OccupationMatcher> frost_;
  std::shared_ptr<sortie_rush::FortressMarchMatcher> fortress_;
  std::optional<TeleportPair> teleport_;
};

}  // namespace frontdesk::tools
