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

// What a mode shows: the modes of a task take theirs from its row; these
// texts are for the modes of no task.
struct ModeFacts {
  Mode mode;
  std::string_view name;              // in the files and the logs
  std::string_view label = {};        // a failure's task name
  std::string_view start_label = {};  // the log line of its start
  std::string_view retry_label = {};  // its retry among the standby alarms
};

// The one table of mode names.
inline constexpr auto MODE_NAMES = std::to_array<ModeFacts>({
    {Mode::all, "all", "扫描账号", "刷新子账号状态（四步）", "全面扫描"},
    {Mode::sidebar, "sidebar", "复扫侧边栏", {}, "侧栏复查"},
    {Mode::roles, "roles", "扫描角色名单"},
    {Mode::shield, "shield", "自动开罩", "自动开罩 · 检查来袭"},
    {Mode::chests, "chests"},
    {Mode::verify, "verify", "核对角色", "多号 · 核对当前角色"},
    {Mode::switch_role, "switch_role", "切换角色", "多号 · 切换角色"},
    {Mode::alliance_help, "alliance_help", "联盟帮助"},
    {Mode::bear_prep, "bear_prep", "打熊准备", "打熊低保 · 开场前确认空闲队列"},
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
});

// The mode of a name; none for a name no mode has.
constexpr Mode mode_named(std::string_view name) {
  for (const auto& row : MODE_NAMES)
    if (row.name == name) return row.mode;
  return Mode::none;
}

// The row of a mode; none for none.
constexpr const ModeFacts* mode_facts(Mode mode) {
  for (const auto& row : MODE_NAMES)
    if (row.mode == mode) return &row;
  return nullptr;
}

// The name of a mode; empty for none.
constexpr std::string_view mode_name(Mode mode) {
  for (const auto& row : MODE_NAMES)
    if (row.mode == mode) return row.name;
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
