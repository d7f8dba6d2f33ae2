#include "stamina_read.h"

#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include <opencv2/imgproc.hpp>

#include "autopilot/recognition.h"
#include "common/text.h"

namespace scout_chores::detail {
namespace {

constexpr double X1 = 0.0, Y1 = 0.04, X2 = 0.16, Y2 = 0.2;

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
  double y_max = Y2;
  for (const auto& l : lines) {
    if (0.0 <= l.x && l.x <= 0.4 && 0.1 <= l.y && l.y <= 0.4 && common::contains(l.text, "行军")) {
      y_max = l.y - 0.01;
      break;
    }
  }
  std::optional<std::tuple<double, int, std::string>> best;
  for (const auto& l : lines) {
    std::string token = common::remove_spaces(l.text);
    if (common::cp_len(token) <= 2 && !(number.contains(token))) token = digit_lookalikes(token);
    if (!(X1 <= l.x && l.x <= X2 && Y1 <= l.y && l.y <= Y2)) continue;
    if (!(l.y < y_max) || !number.contains(token)) continue;
    const auto key = std::make_tuple(std::abs(l.x - 0.065), -common::cp_len(token), token);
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
  const cv::Range rows(static_cast<int>(Y1 * h), static_cast<int>(Y2 * h));
  const cv::Range cols(static_cast<int>(0.02 * w), static_cast<int>(0.14 * w));
  if (rows.size() <= 0 || cols.size() <= 0) return std::nullopt;
  const cv::Mat crop = bgr(rows, cols);
  cv::Mat big, grey, bin;
  cv::resize(crop, big, cv::Size(), 4, 4, cv::INTER_CUBIC);
  cv::cvtColor(big, grey, cv::COLOR_BGR2GRAY);
  cv::threshold(grey, bin, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  cv::Mat bin3, inv3;
  cv::cvtColor(bin, bin3, cv::COLOR_GRAY2BGR);
  cv::cvtColor(255 - bin, inv3, cv::COLOR_GRAY2BGR);
  for (const cv::Mat& pic : {big, bin3, inv3}) {
    cv::Mat padded;
    cv::copyMakeBorder(pic, padded, 40, 40, 40, 40, cv::BORDER_REPLICATE);
    common::OcrLines mapped;
    for (auto l : autopilot::ocr_frame(padded, false)) {
      l.x = 0.02 + ((l.x * padded.cols - 40) / (4.0 * crop.cols)) * (0.14 - 0.02);
      l.y = Y1 + ((l.y * padded.rows - 40) / (4.0 * crop.rows)) * (Y2 - Y1);
      mapped.push_back(l);
    }
    if (auto v = read_stamina(mapped)) return v;
  }
  return std::nullopt;
}

}  // namespace scout_chores::detail
