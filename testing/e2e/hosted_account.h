#pragma once
// The one account of an end-to-end test, listed and made the active one as an
// account scan would leave it.

#include "common/input_channel.h"
#include "hosting/hosting_controller.h"

namespace e2e {

inline void host_one_account(frontdesk::hosting::HostingController& c, common::Hwnd hwnd) {
  rota_engine::AccountEntry a;
  a.hwnd = hwnd;
  a.title = "MuMu-1";
  a.label = "MuMu-1";
  c.kernel().state().accounts = {a};
  c.engine()._activate_account(a);
}

}  // namespace e2e
