#pragma once
// A controller's presets as the page edits them, and the binding of each
// account to its preset (by window slot and game account id). The store is
// the kernel's shared `presets`; the preset store's lock is never held while
// a controller lock is taken. Changes reach the page's engines.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/task_result.h"
#include "hosting/page_values.h"
#include "hosting/presets.h"
#include "hosting/role_identity.h"

namespace frontdesk::hosting {

class HostingKernel;
class IdentityOutcome;
class TaskExceptions;

class PresetBinding {
 public:
  using PageNotice = hosting::PageNotice;
  // What one preset change turned on and off, for the engines' markers.
  struct PresetChange {
    std::vector<std::string> turned_on;
    std::vector<std::string> turned_off;
    bool added_train = false;
    bool intel_reopened = false;
  };

  // One controller a preset change reaches: its kernel and binding, stopping
  // a session whose task was switched off, waking switches that came on.
  struct Reach {
    HostingKernel& kernel;
    PresetBinding& binding;
    std::function<void()> stop_disabled_session;
    std::function<void(const std::vector<std::string>& keys)> wake;
    std::function<std::string()> title;
    std::shared_ptr<void> keep;  // holds an engine while it is reached
  };
  // The identities and exceptions that name an account, the page's table
  // rows, and the hosts a change reaches: the live engines, else this
  // controller when it hosts accounts (`self_hosts`).
  struct Host {
    IdentityOutcome& identities;
    TaskExceptions& exceptions;
    std::function<std::vector<HostedEntry>()> table_entries;
    std::function<std::vector<Reach>(bool self_hosts)> push_hosts;
  };
  PresetBinding(HostingKernel& kernel, Host host) : kernel_(kernel), host_(std::move(host)) {}
  PresetBinding(const PresetBinding&) = delete;
  PresetBinding& operator=(const PresetBinding&) = delete;

  // Copies the preset into the kernel's switches and option values.
  void _apply_preset_to_host(const Json& preset);
  // The account's preset (the active account for none); none without presets.
  std::optional<Json> _preset_for_account(const rota_engine::AccountEntry* account);
  // The account's effective options: its preset's over the page's switches,
  // else the kernel's option values; as a session runs with them, and as
  // their record.
  PresetOptions session_options(const rota_engine::AccountEntry* account);
  Json effective_options(const rota_engine::AccountEntry* account);
  // Binds the account under its slot key and its identity, each it has, and saves.
  void _bind_account_preset(const rota_engine::AccountEntry& account, std::string_view preset_id);
  bool has_presets() const;

  // The preset list, a copy; empty without presets.
  Json _presets_snapshot() const;
  std::vector<std::string> preset_names() const;
  // The store made valid again; an empty list without a store.
  Json _ensure_presets_initialized();
  std::optional<Json> _active_preset() const;
  // Writes the option attributes into the active preset and saves; the
  // preset as saved, or none without one.
  std::optional<Json> _save_active_preset_from_ui();
  // Makes the named preset active and loads it; false for an unknown name.
  bool _select_preset_by_name(std::string_view name);
  // The inline editor's edit that creates a preset (the other renames).
  static bool creates_preset(std::string_view edit) { return edit == "new"; }
  // The name the inline editor proposes for "new" or "rename".
  std::string _suggest_preset_name(std::string_view edit) const;
  // Creates ("new") or renames the active preset from the entered text.
  // `load_created` shows a new preset in the editor, `show_change` closes the
  // name bar and refreshes the panel; both run before the change is saved.
  PageNotice _confirm_preset_edit(std::string_view edit, std::string_view text,
                                  const std::function<void(const Json& created)>& load_created = {},
                                  const std::function<void()>& show_change = {});
  // Deletes the active preset; its accounts fall back to the first one.
  // `show_fallback`: the page's editor and controls take the preset now
  // active; run before the change is saved, pushed and logged.
  PageNotice _delete_active_preset(const std::function<void()>& show_fallback = {});
  // Gives the engines whose accounts use the preset its new options.
  void _sync_preset_to_engines(std::string_view preset_id, const PresetChange& change);
  void _sync_preset_to_engines(std::string_view preset_id) { _sync_preset_to_engines(preset_id, PresetChange()); }
  void _sync_accounts_to_preset(const std::vector<rota_engine::AccountEntry>& targets,
                                const std::map<std::string, std::optional<Json>>& prev_map, const Json& new_preset);
  // Binds one account of the table, or every account of a window, to a preset.
  common::TaskResult _assign_account_preset(std::string_view title, std::string_view preset_name);
  common::TaskResult _assign_window_preset(long long hwnd, std::string_view preset_name);

 private:
  HostingKernel& kernel_;
  Host host_;
};

}  // namespace frontdesk::hosting
