#include <stdexcept>
#include <string>

#include "autopilot/recognition.h"
#include "common/json_parse.h"
#include "common/json_values.h"
#include "common/text.h"

namespace autopilot {

namespace {

double coordinate(const nlohmann::json& v) {
  if (const std::optional<double> out = common::json_float(v)) return *out;
  throw std::invalid_argument("OCR line coordinate is not a number: " + v.dump());
}

}  // namespace

OcrRows _as_rows(const common::OcrLines& lines) { return OcrRows(lines.begin(), lines.end()); }

OcrRows _as_rows(const std::optional<common::OcrLines>& lines) { return lines ? _as_rows(*lines) : OcrRows{}; }

OcrRows _as_rows(const nlohmann::json& lines) {
  OcrRows rows;
  if (lines.is_null()) return rows;
  // Bad elements are dumped into the error; a dump recurses once per level.
  if (!common::json_within_depth(lines)) throw std::invalid_argument("OCR lines nest too deep");
  if (!lines.is_array()) throw std::invalid_argument("OCR lines are not a list: " + lines.dump());
  rows.reserve(lines.size());
  for (const nlohmann::json& line : lines) {
    if (!line.is_array() || line.size() != 3)
      throw std::invalid_argument("OCR line does not hold three values: " + line.dump());
    rows.push_back({common::python_text(line[0]), coordinate(line[1]), coordinate(line[2])});
  }
  return rows;
}

}  // namespace autopilot
