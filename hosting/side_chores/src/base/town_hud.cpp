#include "side_chores/town_hud.h"

#include <dlfcn.h>

#include <array>
#include <fstream>
#include <iterator>
#include <list>
#include <mutex>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/text.h"

namespace side_chores {
namespace {

constexpr std::array<double, 5> FACTORS = {1.0, 0.9, 1.1, 0.8, 1.2};
constexpr double MIN_SCORE = 0.84;
constexpr size_t TEMPLATE_CACHE_SIZE = 2;

std::mutex assets_mutex;
std::optional<std::filesystem::path> assets_override;

std::filesystem::path module_assets_dir() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&module_assets_dir), &info) != 0 && info.dli_fname) {
    std::error_code ec;
    auto lib = std::filesystem::canonical(info.dli_fname, ec);
    if (!ec) return lib.parent_path() / "assets";
  }
  return std::filesystem::absolute("assets");
}

// Least recently used first out; a missing template is kept like a loaded one.
struct TemplateCache {
  std::mutex mutex;
  std::list<std::pair<std::filesystem::path, cv::Mat>> entries;
};
TemplateCache template_cache;

cv::Mat read_template(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return {};
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return {};
  try {
    return cv::imdecode(bytes, cv::IMREAD_COLOR);
  } catch (const cv::Exception&) {
    return {};
  }
}

cv::Mat town_template(const std::filesystem::path& path) {
  {
    std::lock_guard<std::mutex> lock(template_cache.mutex);
    for (auto it = template_cache.entries.begin(); it != template_cache.entries.end(); ++it) {
      if (it->first == path) {
        template_cache.entries.splice(template_cache.entries.begin(), template_cache.entries, it);
        return it->second;
      }
    }
  }
  cv::Mat img = read_template(path);
  std::lock_guard<std::mutex> lock(template_cache.mutex);
  template_cache.entries.emplace_front(path, img);
  while (template_cache.entries.size() > TEMPLATE_CACHE_SIZE) template_cache.entries.pop_back();
  return img;
}

// The one line inside the box (strict bounds) whose text, without white space,
// is the word; none for no line or several.
std::optional<common::FracPoint> single_point(const common::OcrLines& rows, std::string_view word,
                                              common::FracRegion box) {
  static const common::Regex ws(R"(\s+)");
  std::optional<common::FracPoint> hit;
  int hits = 0;
  for (const auto& r : rows) {
    if (!(box.x1 < r.x && r.x < box.x2 && box.y1 < r.y && r.y < box.y2)) continue;
    if (ws.sub("", r.text) != word) continue;
    hit = common::FracPoint{r.x, r.y};
    ++hits;
  }
  if (hits != 1) return std::nullopt;
  return hit;
}

}  // namespace

namespace detail {

void set_town_assets_dir(std::optional<std::filesystem::path> dir) {
  std::lock_guard<std::mutex> lock(assets_mutex);
  assets_override = std::move(dir);
}

std::filesystem::path town_assets_dir() {
  std::lock_guard<std::mutex> lock(assets_mutex);
  if (assets_override) return *assets_override;
  static const std::filesystem::path dir = module_assets_dir();
  return dir;
}

}  // namespace detail

std::optional<common::FracPoint> town_opportunity(const common::Frame& frame, std::string_view name) {
  const TownOpportunity& opp = TOWN_OPPORTUNITIES.at(name);
  const cv::Mat templ = town_template(detail::town_assets_dir() / std::string(opp.file));
  if (frame.empty() || frame.depth() != CV_8U || templ.empty()) return std::nullopt;
  if (frame.channels() != 3 && frame.channels() != 4) return std::nullopt;
  cv::Mat bgr = frame;
  if (frame.channels() == 4) cv::cvtColor(frame, bgr, cv::COLOR_BGRA2BGR);

  const int h = bgr.rows;
  const int w = bgr.cols;
  const int left = static_cast<int>(w * opp.box.x1);
  const int top = static_cast<int>(h * opp.box.y1);
  const int right = std::min(w, static_cast<int>(w * opp.box.x2));
  const int bottom = std::min(h, static_cast<int>(h * opp.box.y2));
  if (right <= left || bottom <= top) return std::nullopt;
  const cv::Mat area = bgr(cv::Range(top, bottom), cv::Range(left, right));

  const int rh = templ.rows;
  const int rw = templ.cols;
  double best = MIN_SCORE;
  std::optional<common::FracPoint> pos;
  for (double f : FACTORS) {
    const int tw = static_cast<int>(common::round_half_even_int(rw * static_cast<double>(w) / TOWN_TEMPLATE_WIDTH * f));
    const int th =
        static_cast<int>(common::round_half_even_int(rh * static_cast<double>(h) / TOWN_TEMPLATE_HEIGHT * f));
    if (std::min(tw, th) < 8 || tw > area.cols || th > area.rows) continue;
    cv::Mat scaled;
    cv::resize(templ, scaled, cv::Size(tw, th), 0, 0, cv::INTER_AREA);
    cv::Mat res;
    cv::matchTemplate(area, scaled, res, cv::TM_CCOEFF_NORMED);
    cv::patchNaNs(res, 0.0);
    double score = 0.0;
    cv::Point loc;
    cv::minMaxLoc(res, nullptr, &score, nullptr, &loc);
    if (score > best) {
      best = score;
      pos = common::FracPoint{(left + loc.x + tw / 2.0) / w, (top + loc.y + th / 2.0) / h};
    }
  }
  return pos;
}

std::optional<common::FracPoint> survivor_welcome_button(const common::OcrLines& rows) {
  if (!single_point(rows, "幸存者抵达", {0.15, 0.3, 0.85, 0.45})) return std::nullopt;
  return single_point(rows, "欢迎新成员", {0.25, 0.77, 0.75, 0.91});
}

}  // namespace side_chores
