#pragma once
// The run modes of a hosting session. Inside the program a mode is this
// enum; its name appears only where a mode meets text: the settings and
// daily-state files, the logs and the page.

#include <array>
#include <string_view>
#include <utility>

namespace autopilot {

enum class Mode {
  none,  // a name no mode has
  // ---- modes of no task
  all,
  sidebar,
  roles,
  shield,
  chests,
  verify,
  switch_role,
  alliance_help,
  bear_prep,
  // ---- the tasks' modes
  petskill,
  claim,
  daily,
  feast,
  recruit,
  supply,
  tree,
  dawn,
  journey,
  achest,
  academy,
  aincent,
  gifts,
  bullseye,
  logingift,
  donate,
  autojoin,
  pet,
  call,
  shop,
  shopbuy,
  bank,
  snow,
  arena,
  bear,
  beast,
  lab,
  intel,
  cave,
  mining,
  train,
};

// The one table of mode names.
inline constexpr std::array<std::pair<Mode, std::string_view>, 40> MODE_NAMES = {{
    {Mode::all, "all"},
    {Mode::sidebar, "sidebar"},
    {Mode::roles, "roles"},
    {Mode::shield, "shield"},
    {Mode::chests, "chests"},
    {Mode::verify, "verify"},
    {Mode::switch_role, "switch_role"},
    {Mode::alliance_help, "alliance_help"},
    {Mode::bear_prep, "bear_prep"},
    {Mode::petskill, "petskill"},
    {Mode::claim, "claim"},
    {Mode::daily, "daily"},
    {Mode::feast, "feast"},
    {Mode::recruit, "recruit"},
    {Mode::supply, "supply"},
    {Mode::tree, "tree"},
    {Mode::dawn, "dawn"},
    {Mode::journey, "journey"},
    {Mode::achest, "achest"},
    {Mode::academy, "academy"},
    {Mode::aincent, "aincent"},
    {Mode::gifts, "gifts"},
    {Mode::bullseye, "bullseye"},
    {Mode::logingift, "logingift"},
    {Mode::donate, "donate"},
    {Mode::autojoin, "autojoin"},
    {Mode::pet, "pet"},
    {Mode::call, "call"},
    {Mode::shop, "shop"},
    {Mode::shopbuy, "shopbuy"},
    {Mode::bank, "bank"},
    {Mode::snow, "snow"},
    {Mode::arena, "arena"},
    {Mode::bear, "bear"},
    {Mode::beast, "beast"},
    {Mode::lab, "lab"},
    {Mode::intel, "intel"},
    {Mode::cave, "cave"},
    {Mode::mining, "mining"},
    {Mode::train, "train"},
}};

// The mode of a name; none for a name no mode has.
constexpr Mode mode_named(std::string_view name) {
  for (const auto& [mode, text] : MODE_NAMES)
    if (text == name) return mode;
  return Mode::none;
}

// The name of a mode; empty for none.
constexpr std::string_view mode_name(Mode mode) {
  for (const auto& [m, text] : MODE_NAMES)
    if (m == mode) return text;
  return {};
}

// The modes that check the account and the sidebar as a whole.
constexpr bool scans_account(Mode m) { return m == Mode::all || m == Mode::sidebar; }
// The runs the shield guard may stop for a shield: all but the shield run
// and the role modes.
constexpr bool shield_may_interrupt(Mode m) {
  return m != Mode::none && m != Mode::shield && m != Mode::switch_role && m != Mode::roles;
}
// The role check modes.
constexpr bool checks_role(Mode m) { return m == Mode::switch_role || m == Mode::verify; }

}  // namespace autopilot
