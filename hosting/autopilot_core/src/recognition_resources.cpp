// The resource overview and sidebar entry labels: text readers over rows the
// caller already holds.

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "common/text.h"
#include "autopilot/recognition.h"

namespace autopilot {

namespace {

constexpr double ROW_HALF_BAND = 0.055;
constexpr std::array<std::string_view, 4> HEADER_WORDS = {"资源产量", "作息", "资源生产", "分配"};
constexpr std::array<std::string_view, 3> WHOLE_TITLES = {"英雄招募", "我的奖励", "联盟捐献"};

bool has_digit(std::string_view s) {
  static const common::Regex digit(R"(\d)");
  return digit.contains(s);
}

bool is_amount(std::string_view raw) {
  std::string t = common::strip(raw);
  return has_digit(t) && common::cp_len(t) <= 10 && !common::contains_any(t, HEADER_WORDS);
}

}  // namespace

nlohmann::ordered_json resource_json(const ResourceRecord& r) {
  auto value = [](const std::optional<std::string>& v) { return v ? nlohmann::ordered_json(*v) : nullptr; };
  nlohmann::ordered_json j;
  j["name"] = r.name;
  j["have"] = value(r.have);
  j["safe"] = value(r.safe);
  j["produce"] = value(r.produce);
  return j;
}

std::vector<ResourceRecord> parse_resources(const common::OcrLines& lines) {
  OcrRows rows = _as_rows(lines);
  std::vector<ResourceRecord> out;
  for (const ResourceRow& res : RESOURCE_ROWS) {
    std::vector<const OcrRow*> band;
    for (const OcrRow& r : rows)
      if (std::abs(r.y - res.y) < ROW_HALF_BAND) band.push_back(&r);
    std::vector<std::pair<double, std::string>> amounts;
    for (const OcrRow* r : band)
      if (r->x > 0.63 && is_amount(r->text)) amounts.emplace_back(r->y, common::strip(r->text));
    std::sort(amounts.begin(), amounts.end());
    ResourceRecord rec{std::string(res.name), std::nullopt, std::nullopt, std::nullopt};
    for (const OcrRow* r : band) {
      if (r->x > 0.34 && r->x < 0.56 && common::contains(r->text, "/")) {
        rec.produce = common::strip(r->text);
        break;
      }
    }
    if (!amounts.empty()) rec.have = amounts[0].second;
    if (amounts.size() >= 2) rec.safe = amounts[1].second;
    out.push_back(std::move(rec));
  }
  return out;
}

std::string _clean_label(std::string_view t) {
  static const common::Regex debris(R"(^[尚助助\s|]+)");
  std::string text = common::strip(debris.sub("", common::strip(t), 1));
  for (std::string_view title : WHOLE_TITLES)
    if (text.size() >= title.size() && text.compare(text.size() - title.size(), title.size(), title) == 0)
      return std::string(title);
  return text;
}

}  // namespace autopilot
