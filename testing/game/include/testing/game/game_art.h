#pragma once
// The simulated game's pictures: every icon a template of the program is cut
// from, drawn by one function at any size, so the template the picture set
// holds is the icon the pages show, at the size the program expects it.

#include <array>
#include <string>

#include "common/frame.h"
#include "common/geometry.h"

namespace simgame {

enum class Icon {
  WarCall,
  SupplyCan,
  SupplyChest,
  AllianceHelp,
  Survivors,
  PetChest,
  SignCheck,
  CaveBadge,
  CaveBadgeAlt,
  IntelDone,
  IntelButton,
  IntelExpert,
};

struct IconFacts {
  Icon icon;
  const char* file;  // the template's file name in the assets folder
  int screen_px;     // its side on a 540 pixels wide game picture
  int ref_width;     // the picture width the program's template is cut at
};

inline constexpr std::array<IconFacts, 12> ICONS = {{
    {Icon::WarCall, "war_call_icon.png", 64, 467},
    {Icon::SupplyCan, "supply_can.png", 44, 450},
    {Icon::SupplyChest, "supply_chest.png", 44, 410},
    {Icon::AllianceHelp, "alliance_help_icon.png", 44, 407},
    {Icon::Survivors, "survivor_arrival_icon.png", 48, 407},
    {Icon::PetChest, "pet_map_blue_chest.png", 40, 407},
    {Icon::SignCheck, "bullseye_sign_check.png", 36, 403},
    {Icon::CaveBadge, "cave_sweep_badge.png", 36, 407},
    {Icon::CaveBadgeAlt, "cave_sweep_badge_alt.png", 36, 407},
    {Icon::IntelDone, "intel_done.png", 40, 490},
    {Icon::IntelButton, "intel_button.png", 52, 467},
    {Icon::IntelExpert, "intel_expert.png", 44, 411},
}};

const IconFacts& facts(Icon icon);

// The icon drawn to fill the square of side `side_px` centred on `at`.
void paint_icon(common::Frame& f, Icon icon, common::FracPoint at, int side_px);
// The icon at its on-screen size on a frame of this width.
void paint_icon(common::Frame& f, Icon icon, common::FracPoint at);
// The template of the icon as the picture set writes it (the bullseye check
// mark as the grey mask the program matches).
common::Frame icon_picture(Icon icon);

// The town around the anchor building and the snow of the world map, with
// the bottom bar: what the camera shows under the HUD's changing parts.
void paint_town(common::Frame& f, int shade = 0);
void paint_world(common::Frame& f, int shade = 0);

// The town's buildings a route leads to: the navigator's key, where the
// building stands in the view from the anchor, and the title its page shows.
struct Building {
  const char* key;
  common::FracPoint at;
  const char* title;
};
inline constexpr std::array<Building, 4> BUILDINGS = {{
    {"仓库", {0.5, 0.43}, "仓库"},
    {"炼晶实验室", {0.3, 0.3}, "炼晶实验室"},
    {"战争学院", {0.7, 0.3}, "战争学院"},
    {"军医所", {0.3, 0.66}, "军医所"},
}};
// The sidebar entry every route starts from.
inline constexpr const char* ROUTE_ANCHOR = "盾兵";

}  // namespace simgame
