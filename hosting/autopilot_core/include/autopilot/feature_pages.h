#pragma once
// Pure readers of single game pages: OCR text lookup and the log summary used
// by nearly every step, the lord profile and its fire-crystal badge, and (via
// the headers below) the stamina, intel, town, arena and alliance pages. Each
// reader returns no value rather than a guess; nothing here captures or taps.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "autopilot/feature_pages_alliance.h"
#include "autopilot/feature_pages_arena.h"
#include "autopilot/feature_pages_intel.h"
#include "autopilot/feature_pages_town.h"
#include "common/frame.h"
#include "common/geometry.h"
#include "common/ocr_line.h"

namespace autopilot {

// ---- text lookup and summary -----------------------------------------------
// Centre of the first row (in line order) inside `region` (bounds inclusive)
// whose text holds one of `words` exactly as written; none when no row does.
std::optional<common::FracPoint> find_text_center(const common::OcrLines& lines, const std::vector<std::string>& words,
                                                  common::FracRegion region = {0.0, 0.0, 1.0, 1.0});

// The first `limit` row texts joined by " / ", or "(没识别到文字)" when that
// join is empty.
std::string summarize(const common::OcrLines& lines, int limit = 10);

// ---- lord profile ----------------------------------------------------------
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 6> PROFILE_FIELDS = {{
    {"name", "玩家名称"},
    {"power", "战力"},
    {"account", "账号ID"},
    {"furnace", "火炉等级"},
    {"fire_crystal", "火晶等级"},
    {"kingdom", "所在王国"},
}};

// Texts as read on the profile page; nothing is converted to a number.
struct ProfileRecord {
  std::optional<std::string> name;
  std::optional<std::string> power;         // "1234.5万"
  std::optional<std::string> account;       // digits
  std::optional<std::string> furnace;       // "25级"
  std::optional<std::string> fire_crystal;  // never set by parse_profile
  std::optional<std::string> kingdom;       // digits

  // The field of a key of PROFILE_FIELDS; throws std::out_of_range for another key.
  const std::optional<std::string>& get(std::string_view key) const;
  std::optional<std::string>& get(std::string_view key);
  bool operator==(const ProfileRecord&) const = default;
};

// The six keys of PROFILE_FIELDS in table order, null for no value.
nlohmann::ordered_json profile_json(const ProfileRecord& p);

ProfileRecord parse_profile(const common::OcrLines& lines);

// ---- fire-crystal badge ----------------------------------------------------
inline constexpr common::FracRegion FIRE_CRYSTAL_REGION{0.68, 0.715, 0.92, 0.775};
inline constexpr int FIRE_CRYSTAL_MIN_RED = 60;
inline constexpr int FIRE_CRYSTAL_MAX = 10;

// level 0: no badge; 1..FIRE_CRYSTAL_MAX: the level read; none: no picture or
// a badge whose number was not read. `note` says which, in Chinese.
struct FireCrystalReading {
  std::optional<int> level;
  std::string note;
  bool operator==(const FireCrystalReading&) const = default;
};

// Reads the badge of the profile page; an empty frame is no picture.
FireCrystalReading read_fire_crystal(const common::Frame& frame);
// 255 where a pixel of the BGR image is badge red, 0 elsewhere.
cv::Mat _red_mask(const cv::Mat& bgr);

}  // namespace autopilot
