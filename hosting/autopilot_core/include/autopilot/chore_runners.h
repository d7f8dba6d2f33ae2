#pragma once
// How the daily merchant and beast chores reach the runners of the shop and
// beast rally libraries. Those libraries sit above the session core, so each
// installs its link here at start-up; a chore whose link is missing fails
// with a clear message instead of guessing.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "autopilot/queue_item.h"
#include "common/frame.h"
#include "common/geometry.h"

namespace humanize {
class HumanChannel;
}

namespace autopilot {

// ---- wandering merchant ------------------------------------------------------
// The shop settings of an account after normalisation.
struct ShopBuyConfig {
  bool buy_teleport = true;
  bool buy_commander_exp = false;
  int diamond_refresh_tier = 0;  // 0 (free refreshes only), 50, 100, 200, 300 or 500
  bool operator==(const ShopBuyConfig&) const = default;
};

struct MerchantParams {
  bool buy_teleport = true;
  bool buy_commander_exp = false;
  int max_diamond_tier = 0;
  bool operator==(const MerchantParams&) const = default;
};

struct MerchantRunnerArgs {
  std::function<std::optional<common::Frame>()> grab;
  std::function<bool(common::FracPoint)> click;
  std::function<void(const std::string&)> log;
  std::function<bool()> is_active;
  std::function<bool(double)> sleep_fn;
  bool is_slow_backend = false;
};

class MerchantRunner {
 public:
  virtual ~MerchantRunner() = default;
  // The statistics record (teleports, commander_exp, resource_buys,
  // diamonds_spent, stop_msg, completed and the runner's others); none when the
  // runner returned nothing.
  virtual std::optional<nlohmann::json> run(const MerchantParams& params) = 0;
};

struct MerchantLink {
  std::function<ShopBuyConfig(const nlohmann::json& raw)> normalize_config;
  std::function<std::unique_ptr<MerchantRunner>(MerchantRunnerArgs)> make_runner;
  explicit operator bool() const { return normalize_config && make_runner; }
};

// Installs the shop library's link; returns the one it replaces.
MerchantLink set_merchant_link(MerchantLink link);
MerchantLink merchant_link();

// ---- beast rallies -------------------------------------------------------------
// Why a fill ended.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 6> RALLY_REASON_TEXT = {{
    {"full", "队列已满"},
    {"limit", "达到次数"},
    {"stamina", "体力不足"},
    {"no_beast", "巨兽被清完"},
    {"error", "连续失败"},
    {"stopped", "已停止"},
}};
// The text of a reason, or the reason itself when it has none.
std::string rally_reason_text(std::string_view reason);

struct RallyRunnerArgs {
  std::shared_ptr<humanize::HumanChannel> channel;
  nlohmann::json params = nlohmann::json::object();
  std::function<void(const std::string&)> log;
  std::function<bool()> alive;
  std::function<bool(double)> sleep;
  nlohmann::json stats = nlohmann::json::object();
  // Every march-queue count (busy, total) the runner reads.
  std::function<void(const MarchCount&)> on_queue;
  std::optional<int> known_capacity;
  int reserve_slots = 0;
};

struct RallyFill {
  int launched = 0;
  std::string reason;  // full, limit, stamina, no_beast, error or stopped
};

class RallyRunner {
 public:
  virtual ~RallyRunner() = default;
  // Beast level (as text) -> Unix seconds until which the search skips it.
  nlohmann::json cleared = nlohmann::json::object();
  // Launches while a queue is free and, with a limit, fewer than `limit` went out.
  virtual RallyFill fill(std::optional<int> limit) = 0;
};

struct RallyLink {
  // One account's rally parameters from the shared beast settings and the
  // account's own profile among them (a null account: the shared ones).
  std::function<nlohmann::json(const nlohmann::json& settings, const nlohmann::json& account)> params_for;
  std::function<std::unique_ptr<RallyRunner>(RallyRunnerArgs)> make_runner;
  explicit operator bool() const { return params_for && make_runner; }
};

RallyLink set_rally_link(RallyLink link);
RallyLink rally_link();

}  // namespace autopilot
