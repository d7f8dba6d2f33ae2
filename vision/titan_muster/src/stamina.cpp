#include "titan_muster/stamina.h"

#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "common/text.h"
#include "titan_muster/finders.h"
#include "titan_muster/ocr_frame.h"

namespace titan_muster {
namespace {

constexpr common::FracRegion HEAD_REGION{0.0, 0.1, 0.4, 0.4};
constexpr double HEAD_GAP = 0.01;
constexpr double PREFERRED_X = 0.065;
constexpr double CROP_X1 = 0.02, CROP_X2 = 0.14;
constexpr int ENLARGE = 4;
constexpr int BORDER = 40;

// Letters whole-frame OCR reads for digits in a short token.
std::string digit_lookalikes(const std::string& token) {
  static const std::map<char32_t, char32_t> MAP = {{U'O', U'0'}, {U'o', U'0'}, {U'D', U'0'}, {U'Q', U'0'}, {U'I', U'1'},
                                                   {U'l', U'1'}, {U'|', U'1'}, {U'i', U'1'}, {U'Z', U'2'}, {U'z', U'2'},
                                                   {U'S', U'5'}, {U's', U'5'}, {U'G', U'6'}, {U'b', U'6'}, {U'B', U'8'},
                                                   {U'g', U'9'}, {U'q', U'9'}};
  std::u32string cps = common::to_u32(token);
  for (auto& c : cps)
    if (auto it = MAP.find(c); it != MAP.end()) c = it->second;
  return common::from_u32(cps);
}

}  // namespace

std::optional<int> read_stamina(const common::OcrLines& lines) {
  static const common::Regex number(R"(^\d{1,5}$)");
  const auto head = find_text(
      lines, [](const std::string& t) { return common::contains(t, "行军"); }, HEAD_REGION);
  const double y_max = head ? head->y - HEAD_GAP : STAMINA_REGION.y2;
  std::optional<std::tuple<double, int, std::string>> best;
  for (const auto& l : lines) {
    std::string token = l.text;
    std::erase(token, ' ');
    if (common::cp_len(token) <= 2 && !number.contains(token)) token = digit_lookalikes(token);
    if (!_in(l.x, l.y, STAMINA_REGION) || !(l.y < y_max) || !number.contains(token)) continue;
    const auto key = std::make_tuple(std::abs(l.x - PREFERRED_X), -common::cp_len(token), token);
    if (!best || std::tie(std::get<0>(key), std::get<1>(key)) < std::tie(std::get<0>(*best), std::get<1>(*best)))
      best = key;
  }
  if (!best) return std::nullopt;
  const auto v = common::parse_int(std::get<2>(*best));
  if (!v) return std::nullopt;
  return static_cast<int>(*v);
}

std::optional<int> read_stamina_crop(const common::Frame& bgr) {
  if (bgr.empty()) return std::nullopt;
  const int h = bgr.rows, w = bgr.cols;
  const cv::Range rows(static_cast<int>(STAMINA_REGION.y1 * h), static_cast<int>(STAMINA_REGION.y2 * h));
  const cv::Range cols(static_cast<int>(CROP_X1 * w), static_cast<int>(CROP_X2 * w));
  if (rows.size() <= 0 || cols.size() <= 0) return std::nullopt;
  const cv::Mat crop = bgr(rows, cols);
  cv::Mat big, grey, bin;
  cv::resize(crop, big, cv::Size(), ENLARGE, ENLARGE, cv::INTER_CUBIC);
  cv::cvtColor(big, grey, cv::COLOR_BGR2GRAY);
  cv::threshold(grey, bin, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  cv::Mat bin3, inv3;
  cv::cvtColor(bin, bin3, cv::COLOR_GRAY2BGR);
  cv::cvtColor(255 - bin, inv3, cv::COLOR_GRAY2BGR);
  const double span_y = STAMINA_REGION.y2 - STAMINA_REGION.y1;
  for (const cv::Mat& pic : {big, bin3, inv3}) {
    cv::Mat padded;
    cv::copyMakeBorder(pic, padded, BORDER, BORDER, BORDER, BORDER, cv::BORDER_REPLICATE);
    common::OcrLines mapped;
    for (auto l : ocr_frame(padded)) {
      l.x = CROP_X1 + ((l.x * padded.cols - BORDER) / (ENLARGE * crop.cols)) * (CROP_X2 - CROP_X1);
      l.y = STAMINA_REGION.y1 + ((l.y * padded.rows - BORDER) / (ENLARGE * crop.rows)) * span_y;
      mapped.push_back(l);
    }
    if (auto v = read_stamina(mapped)) return v;
  }
  return std::nullopt;
}

std::optional<int> stamina_runs(std::optional<int> stamina) {
  if (!stamina) return std::nullopt;
  const int q = *stamina / STAMINA_PER_RALLY;
  return (*stamina % STAMINA_PER_RALLY != 0 && *stamina < 0) ? q - 1 : q;
}

}  // namespace titan_muster
