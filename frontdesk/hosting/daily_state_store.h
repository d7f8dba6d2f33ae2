#pragma once
// The active account's daily record in hosting_daily_state.json (its done
// marks, retries, gifts, donation and shop-buy memory) and the donation
// choice remembered in settings.json. It reads and writes the active
// context through the kernel, always under the kernel's lock; the file's
// own lock is only taken after that one is released.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "rota_engine/rota_engine.h"

namespace frontdesk::hosting {

class HostingKernel;
class IdentityOutcome;

class DailyStateStore {
 public:
  // The identities that name the record, the policy's slot clock and the
  // active account's window title.
  struct Host {
    IdentityOutcome& identities;
    const rota_engine::RotaEngine& policy;
    std::function<std::string()> title;
  };
  DailyStateStore(HostingKernel& kernel, Host host) : kernel_(kernel), host_(std::move(host)) {}
  DailyStateStore(const DailyStateStore&) = delete;
  DailyStateStore& operator=(const DailyStateStore&) = delete;

  // The donation choices of settings.json ("hosting_donate_tech"), shared by
  // every controller of the program.
  struct DonateMemory {
    std::mutex lock;
    rota_engine::Json hosting_donate_tech = rota_engine::Json::object();
    std::function<void()> save_settings;
  };
  std::shared_ptr<DonateMemory> donate_memory;

  // "id:<game account id>" when known, else the window title with the role.
  std::string _daily_state_key(const rota_engine::AccountEntry* account = nullptr, std::string_view identity = {});
  void _persist_daily_state();
  // Stands in for the save when set (tests count the saves).
  std::function<void()> persist_fn;
  // Once per account: the marks of today (or of the current slot) come back.
  void _restore_daily_state(std::string_view identity);
  rota_engine::Json _get_persisted_donate_tech();
  void _set_persisted_donate_tech(const rota_engine::Json& tech);

  // A record whose save failed (a full disk, a folder that cannot be
  // written) is kept and saved again from the controller's tick: on the
  // next tick, then every SAVE_RETRY_INTERVAL seconds while it fails.
  static constexpr double SAVE_RETRY_INTERVAL = 10;
  void _retry_daily_state();
  std::size_t unsaved_count() const;
  // Takes over the records `from` could not save (its controller closes);
  // they are tried on the next tick.
  void _take_unsaved(DailyStateStore& from);

 private:
  HostingKernel& kernel_;
  Host host_;
  // One save at a time, so a late save never lands over a newer one. Taken
  // with the state lock released, before the file's lock.
  mutable std::mutex save_lock_;
  // Record key -> the record that could not be saved.
  std::map<std::string, rota_engine::Json> unsaved_;
  double retry_at_ = 0;
};

}  // namespace frontdesk::hosting
