#pragma once
// One game account with several characters on a simulated device: the lord
// profile names the character logged in, its "设置" leads to the settings page
// and its "角色管理" to the character list, where the current card is marked
// and a tap on another card asks "登录该角色"; confirming logs that character
// in behind a welcome-back popup.
//
//   testkit::RoleScreens roles({{"冰雪领主小明", "12345678", "12,345,000"},
//                               {"极地猎手阿强", "87654321", "8,765,400"}});
//   roles.install(device);        // replaces the device's "profile"
//   ... roles.current() == 1 after a switch

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "testing/sim_device.h"

namespace testkit {

struct SimRole {
  std::string name;
  std::string account;  // the game's account id shown on the profile
  std::string power;    // as the character list writes it: "12,345,000"
};

class RoleScreens {
 public:
  explicit RoleScreens(std::vector<SimRole> roles, std::string kingdom = "1234");

  // Adds the screens and moves; the device's "home" must tap its avatar into
  // "profile" and a back key must leave "profile" for "home".
  void install(SimulatedDevice& device) const;

  // The character logged in now (an index into roles()).
  std::size_t current() const { return state_->current.load(); }
  void set_current(std::size_t i) { state_->current = i; }
  // Logins confirmed so far.
  int logins() const { return state_->logins.load(); }
  const std::vector<SimRole>& roles() const { return state_->roles; }
  const std::string& kingdom() const { return state_->kingdom; }

  // The profile's power line of a list power ("12,345,000" → "1234.5万").
  static std::string profile_power(const std::string& list_power);

 private:
  struct State {
    std::vector<SimRole> roles;
    std::string kingdom;
    std::atomic<std::size_t> current{0};
    std::atomic<int> logins{0};
  };
  std::shared_ptr<State> state_;
};

}  // namespace testkit
