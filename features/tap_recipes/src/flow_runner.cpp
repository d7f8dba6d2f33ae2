#include "tap_recipes/flow_runner.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgcodecs.hpp>

#include "common/atomic_file.h"
#include "common/clock.h"
#include "common/paths.h"
#include "common/text.h"
#include "matcher/template_matcher.h"
#include "tap_recipes/flows.h"

namespace tap_recipes {

namespace {

using Json = nlohmann::ordered_json;

// A stored number; true and false read as 1 and 0.
bool numeric(const Json& v) { return v.is_number() || v.is_boolean(); }
double number_of(const Json& v) { return v.is_boolean() ? (v.get<bool>() ? 1.0 : 0.0) : v.get<double>(); }

std::optional<common::FracPoint> point_of(const Json& v) {
  if (!v.is_array() || v.size() != 2 || !numeric(v[0]) || !numeric(v[1])) return std::nullopt;
  const double x = number_of(v[0]), y = number_of(v[1]);
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  return common::FracPoint{x, y};
}

// The recorded tap; a step without one is a broken flow file.
common::FracPoint tap_of(const Json& step) {
  const auto p = step.is_object() && step.contains("tap") ? point_of(step["tap"]) : std::nullopt;
  if (!p) throw std::invalid_argument("录制步骤缺少 tap 坐标");
  return *p;
}

std::vector<std::string> words_of(const Json& step, const char* key) {
  std::vector<std::string> out;
  if (!step.is_object() || !step.contains(key) || !step[key].is_array()) return out;
  for (const auto& w : step[key])
    if (w.is_string()) out.push_back(w.get<std::string>());
  return out;
}

double clamp01(double v) { return std::clamp(v, CLAMP_LO, CLAMP_HI); }

}  // namespace

std::string norm(std::string_view text) { return common::remove_spaces(text); }

std::string joined_text(const std::optional<common::OcrLines>& lines) {
  std::string out;
  if (!lines) return out;
  for (const auto& l : *lines) out += norm(l.text);
  return out;
}

bool text_hit(const std::optional<common::OcrLines>& lines, const std::vector<std::string>& words) {
  const std::string all = joined_text(lines);
  for (const auto& w : words) {
    const std::string n = norm(w);
    if (!n.empty() && common::contains(all, n)) return true;
  }
  return false;
}

std::pair<std::optional<common::FracPoint>, double> match_template(const std::optional<common::Frame>& frame,
                                                                   const Json& step,
                                                                   const std::optional<std::filesystem::path>& dir,
                                                                   double threshold) {
  const auto file = template_file(step, dir);
  if (!file || !frame || frame->empty()) return {std::nullopt, 0.0};
  // A new matcher per search: a recorder may replace the picture while the program runs.
  matcher::TemplateMatcher m(common::path_utf8(*file), 0.75, 1.35, 9);
  if (!m.ok()) return {std::nullopt, 0.0};
  const double h = frame->rows, w = frame->cols;
  double l = 0, t = 0, r = 1, b = 1;
  // A missing, null or empty region is the whole picture.
  if (step.contains("region") && !step["region"].is_null() && !(step["region"].is_array() && step["region"].empty())) {
    const Json& reg = step["region"];
    if (!reg.is_array() || reg.size() != 4 ||
        !std::all_of(reg.begin(), reg.end(), [](const Json& v) { return numeric(v) && std::isfinite(number_of(v)); }))
      throw std::invalid_argument("录制步骤的 region 须为四个数");
    l = number_of(reg[0]), t = number_of(reg[1]), r = number_of(reg[2]), b = number_of(reg[3]);
  }
  const auto res = m.match_in_region(*frame, l * w, t * h, r * w, b * h, threshold);
  if (!res.ok) return {std::nullopt, res.score};
  return {common::FracPoint{res.cx / w, res.cy / h}, res.score};
}

std::vector<Candidate> candidates(const std::optional<common::Frame>& frame, const Json& step,
                                  common::FracPoint learned, const std::optional<std::filesystem::path>& dir) {
  const common::FracPoint tap = tap_of(step);
  std::vector<Candidate> raw;
  if (learned.x != 0.0 || learned.y != 0.0) raw.push_back({{tap.x + learned.x, tap.y + learned.y}, "经验"});
  if (auto found = match_template(frame, step, dir).first) raw.push_back({*found, "模板"});
  for (const auto& n : NUDGES)
    raw.push_back({{tap.x + n.x, tap.y + n.y}, (n.x == 0.0 && n.y == 0.0) ? "标定" : "偏移"});
  std::vector<Candidate> kept;
  for (auto c : raw) {
    c.point = {clamp01(c.point.x), clamp01(c.point.y)};
    const bool near = std::any_of(kept.begin(), kept.end(), [&](const Candidate& k) {
      return std::fabs(k.point.x - c.point.x) + std::fabs(k.point.y - c.point.y) <= SAME_POINT;
    });
    if (!near) kept.push_back(c);
  }
  return kept;
}

FlowRunner::FlowRunner(FlowHost host, std::optional<Json> flows, std::optional<Learned> learned,
                       std::optional<std::filesystem::path> flows_dir)
    : s_(std::move(host)),
      flows_(flows ? std::move(*flows) : load_flows()),
      learned_(learned ? std::move(*learned) : Learned()),
      flows_dir_(std::move(flows_dir)) {}

std::optional<Json> FlowRunner::step(const std::string& flow, const std::string& name) const {
  if (!flows_.is_object()) return std::nullopt;
  auto f = flows_.find(flow);
  if (f == flows_.end() || !f->is_object()) return std::nullopt;
  auto steps = f->find("steps");
  if (steps == f->end() || !steps->is_object()) return std::nullopt;
  auto s = steps->find(name);
  if (s == steps->end() || s->is_null()) return std::nullopt;
  return *s;
}

std::pair<std::optional<bool>, std::optional<common::OcrLines>> FlowRunner::_confirm(const Json& step, int waits) {
  const auto expect = words_of(step, "expect");
  const auto reject = words_of(step, "reject");
  std::optional<common::OcrLines> lines;
  for (int i = 0; i < waits; ++i) {
    lines = s_.ocr();
    if (!lines) return {std::nullopt, std::nullopt};
    if (!reject.empty() && text_hit(lines, reject)) return {false, lines};
    if (text_hit(lines, expect)) return {true, lines};
    if (!s_.sleep(0.5)) return {std::nullopt, lines};
  }
  return {false, lines};
}

common::TaskResult FlowRunner::tap(const std::string& flow, const std::string& name,
                                   const std::optional<std::vector<std::string>>& expect, double settle) {
  auto rec = step(flow, name);
  if (!rec) return {false, flow + "：没有录制步骤「" + name + "」，请先用 flow_calibrate 录制"};
  if (expect) {
    Json list = Json::array();
    for (const auto& e : *expect) list.push_back(e);
    (*rec)["expect"] = std::move(list);
  }
  const std::string key = flow + "/" + name;
  const common::FracPoint recorded = tap_of(*rec);
  const std::optional<common::Frame> frame = s_.grab();
  std::vector<std::string> tried;
  const auto list = candidates(frame, *rec, learned_.offset(key), flows_dir_);
  const auto back = rec->contains("back_on_miss") ? point_of((*rec)["back_on_miss"]) : std::nullopt;
  for (const auto& c : list) {
    if (!s_.alive()) return {false, flow + "：已停止"};
    if (!s_.click(c.point) || !s_.settle(settle)) return {false, flow + "：点击「" + name + "」失败或已停止"};
    const auto [verdict, lines] = _confirm(*rec);
    if (!verdict) return {false, flow + "：已停止"};
    if (*verdict) {
      learned_.record(key, true, common::FracPoint{c.point.x - recorded.x, c.point.y - recorded.y});
      const std::string note = c.source == "标定" ? "" : "(用" + c.source + "位置)";
      return {true, flow + "：「" + name + "」已确认" + note};
    }
    tried.push_back(c.source + "(" + common::format_fixed(c.point.x, 2) + "," + common::format_fixed(c.point.y, 2) +
                    ")");
    if (back && !s_.click(*back)) return {false, flow + "：点错后返回失败"};
  }
  learned_.record(key, false);
  static_cast<void>(snapshot(flow, name));
  return {false, flow + "：「" + name + "」点了 " + std::to_string(tried.size()) + " 个位置都没看到「" +
                     common::join(words_of(*rec, "expect"), "/") + "」：" + common::join(tried, "、")};
}

std::optional<std::filesystem::path> FlowRunner::snapshot(const std::string& flow, const std::string& name) {
  const auto frame = s_.last_frame ? s_.last_frame() : std::nullopt;
  if (!frame || frame->empty()) return std::nullopt;
  try {
    // Beside the program, where the flows themselves live; the program folder itself must exist.
    const std::filesystem::path dir = program_dir() / "diagnostics";
    std::filesystem::create_directory(dir);
    const long long ns = std::llround(common::now() * 1e9);
    const std::filesystem::path file =
        dir / common::utf8_path("flow_" + safe_name(flow) + "_" + safe_name(name) + "_" + std::to_string(ns) + ".png");
    // A picture that cannot be encoded is no failure of the folder: nothing to say.
    std::vector<unsigned char> png;
    try {
      if (!cv::imencode(".png", *frame, png)) return std::nullopt;
    } catch (const cv::Exception&) {
      return std::nullopt;
    }
    common::write_file_atomic(file, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    if (s_.log) s_.log(flow + "：「" + name + "」未确认，现场截图已保存：" + common::path_utf8(file));
    return file;
  } catch (const std::exception& e) {
    if (s_.log) s_.log(flow + "：截图保存失败：" + e.what());
    return std::nullopt;
  }
}

}  // namespace tap_recipes
