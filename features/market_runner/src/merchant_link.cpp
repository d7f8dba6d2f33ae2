#include "market_runner/merchant_link.h"

#include "autopilot/chore_runners.h"
#include "market_runner/merchant_runner.h"
#include "market_runner/shop_config.h"

namespace market_runner {

namespace {

class LinkedRunner final : public autopilot::MerchantRunner {
 public:
  explicit LinkedRunner(autopilot::MerchantRunnerArgs args) {
    RunnerOptions o;
    o.grab = std::move(args.grab);
    o.click = std::move(args.click);
    o.log = std::move(args.log);
    o.is_active = std::move(args.is_active);
    if (args.sleep_fn) o.sleep_fn = [sleep = std::move(args.sleep_fn)](double s) { static_cast<void>(sleep(s)); };
    o.is_slow_backend = args.is_slow_backend;
    runner_.emplace(std::move(o));
  }

  std::optional<nlohmann::json> run(const autopilot::MerchantParams& p) override {
    MerchantRunParams params;
    params.buy_teleport = p.buy_teleport;
    params.buy_commander_exp = p.buy_commander_exp;
    params.max_diamond_tier = p.max_diamond_tier;
    const nlohmann::ordered_json stats = runner_->run(params);
    return nlohmann::json::parse(stats.dump());
  }

 private:
  std::optional<WanderingMerchantRunner> runner_;
};

}  // namespace

void install_merchant_link() {
  autopilot::MerchantLink link;
  link.normalize_config = [](const nlohmann::json& raw) {
    const ShopConfig c = normalize_config(raw);
    return autopilot::ShopBuyConfig{c.buy_teleport, c.buy_commander_exp, c.diamond_refresh_tier};
  };
  link.make_runner = [](autopilot::MerchantRunnerArgs args) -> std::unique_ptr<autopilot::MerchantRunner> {
    return std::make_unique<LinkedRunner>(std::move(args));
  };
  autopilot::set_merchant_link(std::move(link));
}

}  // namespace market_runner
