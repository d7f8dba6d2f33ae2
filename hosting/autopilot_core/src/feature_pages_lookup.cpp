#include <algorithm>
#include <stdexcept>

#include "autopilot/feature_pages.h"
#include "autopilot/recognition.h"
#include "common/text.h"

namespace autopilot {

std::optional<common::FracPoint> find_text_center(const common::OcrLines& lines, const std::vector<std::string>& words,
                                                  common::FracRegion region) {
  for (const OcrRow& row : _as_rows(lines)) {
    if (row.x < region.x1 || row.x > region.x2 || row.y < region.y1 || row.y > region.y2) continue;
    for (const std::string& w : words)
      if (common::contains(row.text, w)) return common::FracPoint{row.x, row.y};
  }
  return std::nullopt;
}

std::string summarize(const common::OcrLines& lines, int limit) {
  const OcrRows rows = _as_rows(lines);
  // Slice semantics: a negative limit counts from the end.
  const long long size = static_cast<long long>(rows.size());
  const long long take = limit < 0 ? std::max(0LL, size + limit) : std::min<long long>(size, limit);
  std::vector<std::string> texts;
  for (long long i = 0; i < take; ++i) texts.push_back(rows[static_cast<size_t>(i)].text);
  std::string joined = common::join(texts, " / ");
  return joined.empty() ? "(没识别到文字)" : joined;
}

const std::optional<std::string>& ProfileRecord::get(std::string_view key) const {
  return const_cast<ProfileRecord*>(this)->get(key);
}

std::optional<std::string>& ProfileRecord::get(std::string_view key) {
  if (key == "name") return name;
  if (key == "power") return power;
  if (key == "account") return account;
  if (key == "furnace") return furnace;
  if (key == "fire_crystal") return fire_crystal;
  if (key == "kingdom") return kingdom;
  throw std::out_of_range("no profile field " + std::string(key));
}

nlohmann::ordered_json profile_json(const ProfileRecord& p) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [key, label] : PROFILE_FIELDS) {
    const std::optional<std::string>& v = p.get(key);
    out[std::string(key)] = v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
  }
  return out;
}

}  // namespace autopilot
