#include "testing/game/picture_set.h"

#include <opencv2/imgproc.hpp>

#include <nlohmann/json.hpp>

#include "shop_game.h"
#include "autopilot/attack_signs.h"
#include "borough_route/detail/assets.h"
#include "borough_route/routes.h"
#include "common/file_text.h"
#include "common/image_io.h"
#include "common/paths.h"
#include "market_runner/shop_layout.h"
#include "market_runner/shop_vision.h"
#include "side_chores/detail/town_hud.h"
#include "testing/attack_screens.h"
#include "testing/game/game_art.h"

namespace simgame {

namespace {

namespace fs = std::filesystem;

void write_png(const fs::path& path, const common::Frame& picture) {
  std::vector<unsigned char> png;
  if (!cv::imencode(".png", picture, png)) throw std::runtime_error("picture set: cannot encode " + path.string());
  common::write_file_with_folders(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

// The merchant's icons cut from its drawn page, at the width the shop's
// templates are cut at.
common::Frame shop_crop(const common::Frame& page, common::FracRegion r) {
  const common::Frame cut = market_runner::_crop_frac(page, r).patch.clone();
  common::Frame out;
  const double k = static_cast<double>(market_runner::REF_WIDTH) / page.cols;
  cv::resize(cut, out, cv::Size(), k, k, cv::INTER_AREA);
  return out;
}

void write_shop(const fs::path& dir) {
  std::vector<shoptest::Slot> slots(6);
  slots[2].pill = shoptest::Pill::diamond;
  common::Frame page = shoptest::merchant_page(slots, shoptest::Refresh::free);
  shoptest::draw_teleport_icon(page, 0);
  shoptest::draw_commander_icon(page, 1);
  write_png(dir / market_runner::TELEPORT_ICON, shop_crop(page, market_runner::icon_region(0)));
  write_png(dir / market_runner::COMMANDER_EXP_ICON, shop_crop(page, market_runner::icon_region(1)));
  // The diamond mark with some of its white pill around it.
  const common::FracRegion pill = market_runner::pill_region(2);
  const double w = pill.x2 - pill.x1;
  write_png(dir / market_runner::DIAMOND_ICON,
            shop_crop(page, {pill.x1 + 0.04 * w, pill.y1, pill.x1 + 0.4 * w, pill.y2}));
}

void write_routes(const fs::path& dir) {
  // The reference is the view from the anchor building, as the town draws it.
  common::Frame view(960, 540, CV_8UC3);
  paint_town(view);
  nlohmann::ordered_json buildings = nlohmann::ordered_json::object();
  for (const Building& b : BUILDINGS) {
    const std::string ref = borough_route::save_reference(b.key, view, dir / "town_ref");
    buildings[b.key] = {{"anchor", ROUTE_ANCHOR},
                        {"tap", {b.at.x, b.at.y}},
                        {"verify", nlohmann::ordered_json::array({b.title})},
                        {"reference", ref}};
  }
  const nlohmann::ordered_json doc = {{"version", 1}, {"buildings", buildings}};
  common::write_file_with_folders(dir / "town_buildings.json", doc.dump(2));
}

}  // namespace

fs::path picture_set_dir() { return common::utf8_path(VEXO_SIM_PICTURE_SET); }

std::vector<std::string> picture_set_files() {
  std::vector<std::string> out;
  for (const auto& i : ICONS) out.emplace_back(i.file);
  for (const char* f : {autopilot::TOWER_ICON, autopilot::TOWER_GLYPH, autopilot::RALLY_FLAG})
    out.push_back(std::string("shield/") + f);
  for (const char* f : {market_runner::DIAMOND_ICON, market_runner::TELEPORT_ICON, market_runner::COMMANDER_EXP_ICON})
    out.push_back(std::string("shop/") + f);
  out.emplace_back("town_buildings.json");
  for (const Building& b : BUILDINGS) out.push_back("town_ref/" + borough_route::reference_file_name(b.key));
  return out;
}

void write_picture_set(const fs::path& dir) {
  for (const auto& i : ICONS) write_png(dir / i.file, icon_picture(i.icon));
  const testkit::AttackScreens::Badge badge = testkit::AttackScreens::badge_pictures();
  write_png(dir / "shield" / autopilot::TOWER_GLYPH, badge.tower_glyph);
  write_png(dir / "shield" / autopilot::TOWER_ICON, badge.tower_icon);
  write_png(dir / "shield" / autopilot::RALLY_FLAG, badge.rally_flag);
  write_shop(dir / "shop");
  write_routes(dir);
}

ScopedPictureSet::ScopedPictureSet(fs::path dir) : dir_(std::move(dir)) {
  side_chores::detail::set_town_assets_dir(dir_);
  autopilot::detail::set_shield_assets_dir(dir_ / "shield");
  market_runner::set_shop_assets_dir(dir_ / "shop");
  borough_route::detail::set_assets_dir(dir_);
}

ScopedPictureSet::~ScopedPictureSet() {
  borough_route::detail::set_assets_dir(std::nullopt);
  market_runner::set_shop_assets_dir(std::nullopt);
  autopilot::detail::set_shield_assets_dir(std::nullopt);
  side_chores::detail::set_town_assets_dir(std::nullopt);
}

}  // namespace simgame
