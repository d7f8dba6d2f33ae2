#include "borough_route/routes.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "borough_route/align.h"
#include "common/image_io.h"
#include "common/json_parse.h"
#include "common/paths.h"
#include "common/text.h"
#include "matcher/assets.h"

namespace borough_route {

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

std::optional<std::string> read_text(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// nlohmann skips a byte-order mark; the calibration files never have one,
// so one marks a file some other tool rewrote.
template <class Json>
std::optional<Json> parse_doc(std::string_view text) {
  if (text.starts_with(BOM)) return std::nullopt;
  return common::parse_json<Json>(text);
}

std::filesystem::path or_default(const std::optional<std::filesystem::path>& p, const std::filesystem::path& fallback) {
  return p && !p->empty() ? *p : fallback;
}

void write_in_place(const std::filesystem::path& path, std::string_view bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("写入失败：" + common::path_utf8(path));
}

bool special(char32_t c) {
  return c == U'\\' || c == U'/' || c == U':' || c == U'*' || c == U'?' || c == U'"' || c == U'<' || c == U'>' ||
         c == U'|' || common::is_space(c);
}

// A stored reference names a file under "assets": nothing absolute and no
// step out of it, since the routes file can be edited by hand.
std::optional<std::filesystem::path> relative_inside(std::string_view text) {
  const auto rel = common::utf8_path(text).lexically_normal();
  if (rel.empty() || rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) return std::nullopt;
  for (const auto& part : rel)
    if (part == "..") return std::nullopt;
  return rel;
}

}  // namespace

std::filesystem::path assets_dir() { return matcher::assets_dir(); }
std::filesystem::path default_routes_path() { return assets_dir() / "town_buildings.json"; }
std::filesystem::path default_ref_dir() { return assets_dir() / "town_ref"; }

nlohmann::json parse_routes(std::string_view text) {
  auto doc = parse_doc<nlohmann::json>(text);
  if (!doc || !doc->is_object()) return nlohmann::json::object();
  auto it = doc->find("buildings");
  if (it == doc->end() || !it->is_object()) return nlohmann::json::object();
  return *it;
}

nlohmann::json load_routes(const std::optional<std::filesystem::path>& path) {
  auto text = read_text(or_default(path, default_routes_path()));
  return text ? parse_routes(*text) : nlohmann::json::object();
}

void save_route(const std::string& key, const nlohmann::ordered_json& route,
                const std::optional<std::filesystem::path>& path) {
  const auto file = or_default(path, default_routes_path());
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  if (auto text = read_text(file)) {
    if (auto parsed = parse_doc<nlohmann::ordered_json>(*text)) doc = std::move(*parsed);
  }
  if (!doc.is_object()) throw std::runtime_error("路线文件的顶层不是对象");
  if (!doc.contains("version")) doc["version"] = 1;
  if (!doc.contains("buildings")) doc["buildings"] = nlohmann::ordered_json::object();
  if (!doc["buildings"].is_object()) throw std::runtime_error("路线文件的 buildings 不是对象");
  doc["buildings"][key] = route;
  write_in_place(file, doc.dump(2));
}

std::string reference_file_name(std::string_view key) {
  std::u32string out;
  bool in_run = false;
  for (char32_t c : common::to_u32(key)) {
    if (special(c)) {
      if (!in_run) out.push_back(U'_');
      in_run = true;
    } else {
      out.push_back(c);
      in_run = false;
    }
  }
  return common::from_u32(out) + ".png";
}

std::string save_reference(const std::string& key, const cv::Mat& frame,
                           const std::optional<std::filesystem::path>& ref_dir) {
  const auto dir = or_default(ref_dir, default_ref_dir());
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
  write_in_place(dir / common::utf8_path(name),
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
