#include "titan_runner/runner_constants.h"

#include "titan_muster/levels.h"

namespace titan_runner {

std::recursive_mutex INPUT_LOCK;

namespace {

nlohmann::ordered_json build_defaults() {
  nlohmann::ordered_json d;
  d["level"] = titan_muster::DEFAULT_LEVEL;
  d["fallback"] = nlohmann::ordered_json::array();
  d["minutes"] = 3;
  d["shield"] = false;
  d["interval"] = 10.0;
  d["step_wait"] = 0.8;
  d["max_launch"] = 0;
  return d;
}

}  // namespace

const nlohmann::ordered_json DEFAULTS = build_defaults();

const std::map<std::string, std::string> REASON_TEXT = {
    {"full", "队列已满"},       {"limit", "达到次数"}, {"stamina", "体力不足"},
    {"no_beast", "巨兽被清完"}, {"error", "连续失败"}, {"stopped", "已停止"},
};

}  // namespace titan_runner
