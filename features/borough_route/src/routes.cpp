#include "borough_route/routes.h"

#include <mutex>
#include <stdexcept>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "borough_route/align.h"
#include "borough_route/detail/assets.h"
#include "common/file_text.h"
#include "common/image_io.h"
#include "common/json_parse.h"
#include "common/paths.h"
#include "matcher/assets.h"

namespace borough_route {

namespace {

// A stored reference names a file under "assets": nothing absolute and no
// step out of it, since the routes file can be edited by hand.
std::optional<std::filesystem::path> relative_inside(std::string_view text) {
  const auto rel = common::utf8_path(text).lexically_normal();
  if (rel.empty() || rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) return std::nullopt;
  for (const auto& part : rel)
    if (part == "..") return std::nullopt;
  return rel;
}

std::mutex assets_mutex;
std::optional<std::filesystem::path> assets_override;

}  // namespace

void detail::set_assets_dir(std::optional<std::filesystem::path> dir) {
  std::lock_guard<std::mutex> lock(assets_mutex);
  assets_override = std::move(dir);
}

std::filesystem::path assets_dir() {
  std::lock_guard<std::mutex> lock(assets_mutex);
  if (assets_override) return *assets_override;
  return matcher::assets_dir();
}

std::filesystem::path default_routes_path() { return assets_dir() / "town_buildings.json"; }
std::filesystem::path default_ref_dir() { return assets_dir() / "town_ref"; }

nlohmann::json parse_routes(std::string_view text) {
  auto doc = common::parse_own_json_file<nlohmann::json>(text);
  if (!doc || !doc->is_object()) return nlohmann::json::object();
  auto it = doc->find("buildings");
  if (it == doc->end() || !it->is_object()) return nlohmann::json::object();
  return *it;
}

nlohmann::json load_routes(const std::optional<std::filesystem::path>& path) {
  auto text = common::read_file_text(common::path_or(path, default_routes_path()));
  return text ? parse_routes(*text) : nlohmann::json::object();
}

void save_route(const std::string& key, const nlohmann::ordered_json& route,
                const std::optional<std::filesystem::path>& path) {
  const auto file = common::path_or(path, default_routes_path());
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  if (auto text = common::read_file_text(file)) {
    if (auto parsed = common::parse_own_json_file<nlohmann::ordered_json>(*text)) doc = std::move(*parsed);
  }
  if (!doc.is_object()) throw std::runtime_error("路线文件的顶层不是对象");
  if (!doc.contains("version")) doc["version"] = 1;
  if (!doc.contains("buildings")) doc["buildings"] = nlohmann::ordered_json::object();
  if (!doc["buildings"].is_object()) throw std::runtime_error("路线文件的 buildings 不是对象");
  doc["buildings"][key] = route;
  common::write_file_with_folders(file, doc.dump(2));
}

std::string reference_file_name(std::string_view key) { return common::file_name_part(key) + ".png"; }

std::string save_reference(const std::string& key, const cv::Mat& frame,
                           const std::optional<std::filesystem::path>& ref_dir) {
  const auto dir = common::path_or(ref_dir, default_ref_dir());
  std::filesystem::create_directories(dir);
  const std::string name = reference_file_name(key);
  std::vector<unsigned char> png;
  bool encoded = false;
  try {
    encoded = cv::imencode(".png", prepare(frame), png);
  } catch (const cv::Exception&) {
    encoded = false;
  }
  if (!encoded) throw std::runtime_error("参考画面编码失败");
  common::write_file_with_folders(dir / common::utf8_path(name),
                                  std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  return "town_ref/" + name;
}

std::optional<cv::Mat> load_reference(const nlohmann::json& route,
                                      const std::optional<std::filesystem::path>& ref_dir) {
  std::string text;
  if (route.is_object()) {
    auto it = route.find("reference");
    if (it != route.end() && it->is_string()) text = it->get<std::string>();
  }
  const auto rel = relative_inside(text);
  if (!rel) return std::nullopt;
  const auto file = ref_dir && !ref_dir->empty() ? *ref_dir / rel->filename() : assets_dir() / *rel;
  return common::read_image(file, cv::IMREAD_GRAYSCALE);
}

}  // namespace borough_route
