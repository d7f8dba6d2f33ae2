#pragma once
// What the page tests stand in on a plain hosting controller: its switch
// writes and guard starts record what the page asked, its engines are borrowed.

#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosting/hosting_controller.h"
#include "hosting/page_coordinator.h"

namespace fdtest {

using frontdesk::hosting::AccountEntry;
using frontdesk::hosting::HostingController;
using frontdesk::hosting::Json;
using frontdesk::hosting::SharedPresets;

// What the page asked of a plain controller: the switch changes, which
// stand in for the controller's own writing, and the guard starts.
struct PageCalls {
  std::vector<std::pair<std::vector<std::string>, bool>> applied;
  std::vector<std::string> toggled;
  int guard_starts = 0;

  explicit PageCalls(const frontdesk::hosting::BuiltController& built) {
    HostingController& c = *built.controller;
    built.parts.shield_guard.seams.start_watch = [this] { ++guard_starts; };
    built.parts.page_options.apply_fn = [this, &c](const std::vector<std::string>& keys, bool on) {
      applied.emplace_back(keys, on);
      if (keys.size() == 1) toggled.push_back(keys.front());
      std::lock_guard guard(c.kernel().lock());
      for (const auto& k : keys) c.kernel().state().switches[k] = on;
    };
  }
  PageCalls(const PageCalls&) = delete;
  PageCalls& operator=(const PageCalls&) = delete;
};

// A page's controller with the coordinator whose engines the page has.
struct HeldPage {
  frontdesk::hosting::BuiltController built = HostingController::build();
  std::shared_ptr<HostingController>& held = built.controller;
  HostingController& c = *held;
  const frontdesk::hosting::ControllerParts& cp = built.parts;
  frontdesk::hosting::PageCoordinator page{built};
};

// The page's engines, which the test owns; the pool only borrows them.
inline void borrow(HostingController& page, const std::vector<HostingController*>& engines) {
  if (!page.page_pool()) throw std::logic_error("the page's engines are borrowed from its coordinator's pool");
  page.page_pool()->_engines.clear();
  for (HostingController* e : engines)
    page.page_pool()->_engines.push_back(std::shared_ptr<HostingController>(std::shared_ptr<void>(), e));
}

inline void set_enabled(HostingController& c, bool on) {
  std::lock_guard guard(c.kernel().lock());
  c.kernel().state().enabled = on;
}

inline std::shared_ptr<SharedPresets> shared_presets(const char* list, int* saves) {
  auto s = std::make_shared<SharedPresets>();
  s->store.hosting_presets = Json::parse(list);
  s->store.hosting_presets = frontdesk::hosting::ensure_presets_initialized(&s->store);
  s->save_settings = [saves] { ++*saves; };
  return s;
}

inline AccountEntry window_entry(long long hwnd, const std::string& title) {
  AccountEntry a;
  a.hwnd = hwnd;
  a.title = title;
  a.label = title;
  return a;
}

}  // namespace fdtest
