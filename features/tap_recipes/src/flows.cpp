#include "tap_recipes/flows.h"

#include <mutex>
#include <stdexcept>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "common/file_text.h"
#include "common/json_parse.h"
#include "common/paths.h"
#include "matcher/assets.h"

namespace tap_recipes {

namespace {

using Json = nlohmann::ordered_json;

Json& object_at(Json& parent, const std::string& key) {
  if (!parent.contains(key)) parent[key] = Json::object();
  Json& v = parent[key];
  if (!v.is_object()) throw std::runtime_error("流程文件结构错误：「" + key + "」不是对象");
  return v;
}

}  // namespace

namespace {
std::mutex program_dir_mutex;
std::optional<std::filesystem::path> program_dir_override;
}  // namespace

void detail::set_program_dir(std::optional<std::filesystem::path> dir) {
  std::lock_guard<std::mutex> lock(program_dir_mutex);
  program_dir_override = std::move(dir);
}

std::filesystem::path program_dir() {
  {
    std::lock_guard<std::mutex> lock(program_dir_mutex);
    if (program_dir_override) return *program_dir_override;
  }
  return matcher::assets_dir().parent_path();
}

std::filesystem::path flows_dir() { return program_dir() / "assets" / "flows"; }
std::filesystem::path flows_file() { return flows_dir() / "flows.json"; }

Json parse_flows(std::string_view text) {
  auto doc = common::parse_own_json_file<Json>(text);
  if (!doc || !doc->is_object()) return Json::object();
  auto it = doc->find("flows");
  // A "flows" of another type cannot be replayed: as good as none.
  if (it == doc->end() || !it->is_object()) return Json::object();
  return *it;
}

Json load_flows(const std::optional<std::filesystem::path>& path) {
  const auto text = common::read_file_text(common::path_or(path, flows_file()));
  return text ? parse_flows(*text) : Json::object();
}

void save_step(const std::string& flow, const std::string& name, const Json& step,
               const std::optional<std::filesystem::path>& path) {
  const auto file = common::path_or(path, flows_file());
  Json doc = Json::object();
  if (const auto text = common::read_file_text(file)) {
    if (auto parsed = common::parse_own_json_file<Json>(*text)) doc = std::move(*parsed);
  }
  if (!doc.is_object()) throw std::runtime_error("流程文件结构错误：顶层不是对象");
  if (!doc.contains("version")) doc["version"] = 1;
  Json& rec = object_at(object_at(doc, "flows"), flow);
  object_at(rec, "steps")[name] = step;
  if (!rec.contains("order") || !rec["order"].is_array()) rec["order"] = Json::array();
  Json& order = rec["order"];
  bool listed = false;
  for (const auto& n : order) listed = listed || (n.is_string() && n.get<std::string>() == name);
  if (!listed) order.push_back(name);
  common::write_file_with_folders(file, doc.dump(2));
}

std::string safe_name(std::string_view text) { return common::file_name_part(text); }

std::string save_template(const std::string& flow, const std::string& name, const cv::Mat& frame,
                          common::FracRegion box, const std::optional<std::filesystem::path>& dir) {
  const int h = frame.rows;
  const int w = frame.cols;
  auto edge = [](double ratio, int size) {
    const double v = ratio * size;
    if (!(v > 0)) return 0;
    return v >= size ? size : static_cast<int>(v);
  };
  const int t = edge(box.y1, h), b = edge(box.y2, h), l = edge(box.x1, w), r = edge(box.x2, w);
  if (frame.empty() || b <= t || r <= l) throw std::invalid_argument("框选区域为空");
  const cv::Mat cut = frame(cv::Rect(l, t, r - l, b - t));
  const std::string rel = safe_name(flow) + "/" + safe_name(name) + ".png";
  const auto folder = common::path_or(dir, flows_dir());
  const auto target = folder / common::utf8_path(safe_name(flow)) / common::utf8_path(safe_name(name) + ".png");
  std::filesystem::create_directories(target.parent_path());
  std::vector<unsigned char> png;
  bool encoded = false;
  try {
    encoded = cv::imencode(".png", cut, png);
  } catch (const cv::Exception&) {
    encoded = false;
  }
  if (!encoded) throw std::runtime_error("模板编码失败");
  common::write_file_with_folders(target, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  return rel;
}

std::optional<std::filesystem::path> template_file(const Json& step, const std::optional<std::filesystem::path>& dir) {
  if (!step.is_object()) return std::nullopt;
  auto it = step.find("template");
  if (it == step.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
  const auto raw = common::utf8_path(it->get<std::string>());
  if (raw.is_absolute() || raw.has_root_name() || raw.has_root_directory()) return std::nullopt;
  for (const auto& part : raw)
    if (part == "..") return std::nullopt;
  return common::path_or(dir, flows_dir()) / raw.lexically_normal();
}

}  // namespace tap_recipes
