#include <cmath>
#include <algorithm>
#include <tuple>

#include "autopilot/feature_pages.h"
#include "autopilot/recognition.h"
#include "common/text.h"

namespace autopilot {
namespace {

const common::Regex ACCOUNT_LABELLED(R"(账\s*号\s*[:：]?\s*(\d{5,}))");
const common::Regex ACCOUNT_BARE(R"((\d{8,}))");
const common::Regex DIGITS_6(R"(\d{6,})");
const common::Regex KINGDOM_LABELLED(R"(所在王国\s*[:：]?\s*(\d{2,6}))");
const common::Regex KINGDOM_BARE(R"(\d{3,5})");
const common::Regex POWER(R"((\d+(?:\.\d+)?)\s*万)");
const common::Regex FURNACE(R"((\d{1,2})\s*级)");
const common::Regex ALL_DIGITS(R"(\d+)");

}  // namespace

ProfileRecord parse_profile(const common::OcrLines& lines) {
  const OcrRows rows = _as_rows(lines);
  ProfileRecord p;

  // The account row anchors the name above it.
  std::optional<double> acc_y;
  for (const OcrRow& r : rows) {
    std::optional<common::Match> m = ACCOUNT_LABELLED.search(r.text);
    if (!m) m = ACCOUNT_BARE.fullmatch(common::strip(r.text));
    if (m) {
      p.account = m->group(1);
      acc_y = r.y;
      break;
    }
  }
  if (!p.account) {
    auto label =
        std::find_if(rows.begin(), rows.end(), [](const OcrRow& r) { return common::contains(r.text, "账号"); });
    if (label != rows.end()) {
      std::vector<std::pair<double, std::string>> below;
      for (const OcrRow& r : rows) {
        const std::string t = common::strip(r.text);
        const double d = r.y - label->y;
        if (DIGITS_6.fullmatch(t) && d > 0 && d < 0.05) below.emplace_back(d, t);
      }
      if (!below.empty()) {
        std::sort(below.begin(), below.end());
        p.account = below.front().second;
      }
      // The name sits above the label row, whether or not its digits were read.
      acc_y = label->y;
    }
  }

  for (const OcrRow& r : rows) {
    if (auto m = KINGDOM_LABELLED.search(r.text)) {
      p.kingdom = m->group(1);
      break;
    }
  }
  if (!p.kingdom) {
    for (const OcrRow& r : rows) {
      const std::string t = common::strip(r.text);
      if (r.y > 0.8 && KINGDOM_BARE.fullmatch(t)) {
        p.kingdom = t;
        break;
      }
    }
  }

  // The power row anchors the furnace level on its right.
  std::optional<double> power_y;
  for (const OcrRow& r : rows) {
    if (r.y < 0.7 || r.y > 0.79) continue;
    if (auto m = POWER.search(r.text)) {
      p.power = m->group(1) + "万";
      power_y = r.y;
      break;
    }
  }
  if (power_y) {
    for (const OcrRow& r : rows) {
      if (std::abs(r.y - *power_y) > 0.025 || r.x <= 0.6) continue;
      if (auto m = FURNACE.search(r.text)) {
        p.furnace = m->group(1) + "级";
        break;
      }
    }
  }

  if (acc_y) {
    std::vector<std::pair<double, std::string>> above;
    for (const OcrRow& r : rows) {
      const double d = *acc_y - r.y;
      const std::string t = common::strip(r.text);
      if (d > 0.01 && d < 0.1 && common::cp_len(t) >= 4 && !ALL_DIGITS.fullmatch(t)) above.emplace_back(d, t);
    }
    if (!above.empty()) {
      std::sort(above.begin(), above.end());
      p.name = above.front().second;
    }
  }
  return p;
}

}  // namespace autopilot
