#pragma once
// The page's option changes that are not presets: the shop-buy statistics
// and dialog save, the auto-join queue count, the academy exchange, the
// training choice, the select-all and clear buttons, and the notes beside
// the switches. The options are the kernel's (presets and engines read
// them); a save reaches the active preset or the engines through `Host`.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosting/presets.h"
#include "rota_engine/rota_engine.h"

namespace frontdesk::hosting {

class HostingKernel;
class PresetBinding;

class PageOptions {
 public:
  // One controller a save reaches: its kernel and the wake of newly enabled switches.
  struct Reach {
    HostingKernel& kernel;
    std::function<void(const std::vector<std::string>& keys)> wake;
    std::shared_ptr<void> keep;  // holds an engine while it is reached
  };
  // This controller, its live engines, the presets, the hand-over of the
  // options to the engines, the page's switch change and the main window's settings.
  struct Host {
    std::function<Reach()> self;
    std::function<std::vector<Reach>()> engines;
    PresetBinding& binding;
    std::function<void()> sync_engine_options;
    std::function<void(const std::vector<std::string>& keys, bool on)> apply_switches;
    std::function<Json(std::string_view key)> setting;
  };
  PageOptions(HostingKernel& kernel, Host host) : kernel_(kernel), host_(std::move(host)) {}
  PageOptions(const PageOptions&) = delete;
  PageOptions& operator=(const PageOptions&) = delete;

  void _record_shopbuy_result(const Json& result, std::optional<rota_engine::SlotKey> call_day = std::nullopt);
  Json _current_shopbuy_stats(std::optional<double> now = std::nullopt);
  // The shop-buy dialog's save; `cur` the options it was opened with.
  void _on_shopbuy_saved(const Json& new_cfg, const Json& cur, const std::function<void()>& refresh_notes = {});
  // The auto-join dialog's save of a choice such as "3队"; the count stored.
  // Throws std::invalid_argument for a choice that is no number.
  // `refresh_notes`: the page's notes, re-read before the line is logged.
  int _save_autojoin_queues(std::string_view choice, const std::function<void()>& refresh_notes = {});
  void _flip_academy_exchange(const std::function<void()>& refresh_notes = {});
  std::string _train_summary() const;
  // `ticked`: troop key to its check item after the click; gives the choice kept.
  std::vector<std::string> _on_train_pick(std::string_view side_name, const std::map<std::string, bool>& ticked,
                                          const std::function<void()>& refresh_notes = {});
  // After the page ticked or cleared these switches: applies and logs.
  void _set_page_switches(const std::vector<std::string>& keys, bool on);
  // Stands in for the controller's writing of a switch change of the page
  // (tests record what the page asked).
  std::function<void(const std::vector<std::string>& keys, bool on)> apply_fn;
  std::string _switch_note(std::string_view key);

  // The bear hunt's summary, which lives with its feature settings outside
  // the hosting page; none gives an empty note.
  std::function<std::string()> bear_note;

 private:
  HostingKernel& kernel_;
  Host host_;
};

}  // namespace frontdesk::hosting
