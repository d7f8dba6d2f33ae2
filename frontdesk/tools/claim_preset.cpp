#include "tools/claim_preset.h"

#include <cmath>
#include <cstring>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sodium.h>

#include "boost_forms/tool_records.h"
#include "common/atomic_file.h"
#include "common/file_text.h"
#include "common/json_file.h"
#include "common/json_parse.h"
#include "common/json_values.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/whole_numbers.h"
#include "matcher/template_matcher.h"
#include "runtime/folders.h"
#include "runtime/hardware_input.h"

namespace frontdesk::tools {

namespace {

constexpr std::string_view PNG_SIGNATURE("\x89PNG\r\n\x1a\n", 8);
constexpr const char* PARAM_KEYS_EXTRA[] = {"hotkey", "cruise"};

// A value as the text writes it: numbers in their shortest form (whole
// numbers as digits, decimals with at least one digit after the point).
std::string value_text(const TargetRecord& v) { return boost_forms::own_text(v); }

const TargetRecord& need(const ClaimParams& p, const char* key) {
  auto it = p.find(key);
  if (it == p.end()) throw PresetError(std::string("缺少参数: ") + key);
  return *it;
}

bool flag(const ClaimParams& p, const char* key, bool fallback) {
  auto it = p.find(key);
  return it == p.end() ? fallback : common::json_truthy(*it);
}

// A whole count past the integers is the largest (or smallest) one: a count,
// not an unreadable value. A truth value counts as 1 or 0.
long long whole_cycles(const TargetRecord& v) {
  if (v.is_number() || v.is_string() || v.is_boolean())
    if (auto n = common::json_int_saturated(v)) return *n;
  throw PresetError("循环次数无效");
}

// The fields the text needs, read in one order so that a record missing
// several is refused naming the first: A, B, W, the delay switch, t1, t2, t3,
// t4, the cycles; the test form reads neither B, t4 nor the cycles.
struct MacroFields {
  std::string a, b, w, t1, t2, t3, t4;
  bool delay = true;
  long long n = 0;
};

MacroFields read_fields(const ClaimParams& p, bool test) {
  MacroFields f;
  f.a = value_text(need(p, "key_march_a"));
  if (!test) f.b = value_text(need(p, "key_march_b"));
  f.w = value_text(need(p, "key_open_panel"));
  f.delay = flag(p, "delay_after_click_enabled", true);
  f.t1 = value_text(need(p, "t_after_click"));
  f.t2 = value_text(need(p, "t_after_first_march"));
  f.t3 = value_text(need(p, "t_after_open_panel"));
  if (!test) {
    f.t4 = value_text(need(p, "t_accel"));
    f.n = whole_cycles(need(p, "cycles"));
  }
  return f;
}

std::vector<std::string> head_pieces(const MacroFields& f) {
  std::vector<std::string> out{"click"};
  if (f.delay) out.push_back("wait " + f.t1);
  for (std::string piece : {"key " + f.a, "wait " + f.t2, "key " + f.w, "wait " + f.t3}) out.push_back(piece);
  return out;
}

std::optional<double> pw(const std::string& piece) {
  if (piece.rfind("wait ", 0) != 0) return std::nullopt;
  // A wait of no finite length could only be stored as null: no quick-claim wait.
  const std::optional<double> v = common::parse_float(piece.substr(5));
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

std::optional<std::string> pk(const std::string& piece) {
  if (piece.rfind("key ", 0) != 0) return std::nullopt;
  std::string k = common::to_lower(common::strip(piece.substr(4)));
  if (k.empty()) return std::nullopt;
  return k;
}

std::string hex(const unsigned char* bytes, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

// A reference size as stored: none, or [width, height] in pixels.
std::optional<cv::Size> reference_of(const TargetRecord& v, const char* refusal) {
  if (v.is_null()) return std::nullopt;
  if (v.is_array() && v.size() == 2 && v[0].is_number_integer() && v[1].is_number_integer()) {
    long long w = v[0].get<long long>(), h = v[1].get<long long>();
    if (w > 0 && h > 0 && w <= 20000 && h <= 20000) return cv::Size(static_cast<int>(w), static_cast<int>(h));
  }
  throw PresetError(refusal);
}

// A number JSON has no form for (nlohmann would write null, and the value
// would be lost) is kept as the text the wizard shows for it ("inf", "-inf",
// "nan"), which its entry shows and reads back as the same number.
TargetRecord storable(const TargetRecord& v) {
  if (v.is_number_float() && !std::isfinite(v.get<double>())) return boost_forms::number_text(v.get<double>());
  if (!v.is_structured()) return v;
  TargetRecord out = v;
  for (TargetRecord& item : out) item = storable(item);
  return out;
}

bool template_usable(const std::string& path, const std::optional<cv::Size>& ref) {
  if (ref) return matcher::ViewportTemplateMatcher(path, *ref).ok();
  return matcher::TemplateMatcher(path).ok();
}

double delay_value(const TargetRecord& v) {
  const std::optional<double> d = common::json_float(v);
  if (!d || !std::isfinite(*d) || *d < 0) throw PresetError("预设的延迟无效");
  return *d;
}

// One key and value of a defaults file written as a list of pairs: a list of
// two, or a text of two characters. A key that is no text is kept as the next
// save writes it (1, true, null).
std::optional<std::pair<std::string, TargetRecord>> defaults_pair(const TargetRecord& pair) {
  if (pair.is_array() && pair.size() == 2) {
    const TargetRecord& key = pair[0];
    if (key.is_string()) return std::pair(key.get<std::string>(), pair[1]);
    if (key.is_primitive()) return std::pair(key.dump(), pair[1]);
    return std::nullopt;
  }
  if (!pair.is_string()) return std::nullopt;
  const std::string& text = pair.get_ref<const std::string&>();
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  if (starts.size() != 2) return std::nullopt;
  return std::pair(text.substr(0, starts[1]), TargetRecord(text.substr(starts[1])));
}

}  // namespace

ClaimParams QUICK_CLAIM_DEFAULTS() {
  return ClaimParams{{"name", "堡垒配置"},
                     {"image_path", ""},
                     {"reference_size", nullptr},
                     {"key_march_a", "n"},
                     {"key_march_b", "m"},
                     {"key_open_panel", "w"},
                     {"delay_after_click_enabled", true},
                     {"t_after_click", 0.08},
                     {"t_after_first_march", 0.2},
                     {"t_after_open_panel", 0.1},
                     {"t_accel", 0.05},
                     {"cycles", 24},
                     {"cooldown", 5.0},
                     {"test_open_panel_only", false}};
}

TargetRecord DEFAULT_CRUISE() { return boost_forms::default_cruise(); }

ClaimParams _load_quick_claim_defaults(const std::filesystem::path& file,
                                       const std::function<void(const std::string&)>& log) {
  ClaimParams out = QUICK_CLAIM_DEFAULTS();
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return out;
  std::optional<std::string> text = common::read_file_text(file);
  // The program writes this file without a byte-order mark; one means another tool rewrote it.
  std::optional<TargetRecord> doc = text ? common::parse_own_json_file<TargetRecord>(*text) : std::nullopt;
  auto fail = [&](const std::string& why) {
    if (log) log("读取一键配置默认值失败: " + why);
    return QUICK_CLAIM_DEFAULTS();
  };
  if (!doc)
    return fail(!text ? "无法读取文件" : common::json_too_deep(*text) ? common::json_depth_words() : "不是有效的 JSON");
  if (doc->is_object()) {
    common::update_members(out, *doc);
    return out;
  }
  if (doc->is_array()) {
    common::MemberWriter<TargetRecord> set(out);
    for (const TargetRecord& pair : *doc) {
      std::optional<std::pair<std::string, TargetRecord>> entry = defaults_pair(pair);
      if (!entry) return fail("内容不是参数表");
      set[entry->first] = entry->second;
    }
    return out;
  }
  return fail("内容不是参数表");
}

void _save_quick_claim_defaults(const std::filesystem::path& file, const ClaimParams& params,
                                const std::function<void(const std::string&)>& log) {
  try {
    if (!params.is_object()) throw std::invalid_argument("参数不是记录");
    TargetRecord kept = storable(params);
    kept.erase("test_open_panel_only");
    common::write_file_atomic(file, kept.dump(2, ' ', false, TargetRecord::error_handler_t::strict));
  } catch (const std::exception& e) {
    if (log) log(std::string("保存一键配置默认值失败: ") + e.what());
  }
}

bool is_scancode_key(std::string_view name) {
  for (const auto& [key, code] : SCANCODES)
    if (key == name) return true;
  return false;
}

std::string build_quick_claim_test_macro(const ClaimParams& params) {
  return common::join(head_pieces(read_fields(params, true)), ", ");
}

std::string build_quick_claim_macro(const ClaimParams& params) {
  if (flag(params, "test_open_panel_only", false)) return build_quick_claim_test_macro(params);
  const MacroFields f = read_fields(params, false);
  // Four commands a cycle: past this many the text no longer fits in memory,
  // and building it would stop the window.
  if (f.n > MAX_MACRO_CYCLES) throw PresetError("循环次数过大，无法生成宏");
  std::vector<std::string> pieces = head_pieces(f);
  for (long long i = 0; i < f.n; ++i) {
    if (i > 0) pieces.push_back("wait " + f.t4);
    pieces.push_back("key " + f.a);
    pieces.push_back("wait " + f.t4);
    pieces.push_back("key " + f.b);
  }
  return common::join(pieces, ", ");
}

std::optional<ClaimParams> parse_quick_claim_macro(std::string_view macro_str) {
  std::vector<std::string> p;
  for (const std::string& raw : common::split(macro_str, ",")) {
    std::string piece = common::strip(raw);
    if (!piece.empty()) p.push_back(piece);
  }
  if (p.size() < 8 || p[0] != "click") return std::nullopt;
  std::size_t head = 1;
  double t1 = 0.0;
  bool delay = false;
  if (auto w = pw(p[1])) {
    t1 = *w;
    delay = true;
    head = 2;
  }
  std::size_t m = p.size() - head - 3;
  if (p.size() < head + 3 || m % 4 != 0 || m == 0) return std::nullopt;
  std::size_t n = m / 4;
  auto a = pk(p[head]);
  auto t2 = pw(p[head + 1]);
  auto w = pk(p[head + 2]);
  auto t3 = pw(p[head + 3]);
  if (!a || !t2 || !w || !t3) return std::nullopt;
  if (pk(p[head + 4]) != a) return std::nullopt;
  auto t4 = pw(p[head + 5]);
  auto b = pk(p[head + 6]);
  if (!t4 || !b) return std::nullopt;
  for (std::size_t i = 1; i < n; ++i) {
    std::size_t at = head + 3 + 4 * i;
    if (pw(p[at]) != t4 || pk(p[at + 1]) != a || pw(p[at + 2]) != t4 || pk(p[at + 3]) != b) return std::nullopt;
  }
  return ClaimParams{{"key_march_a", *a},
                     {"key_march_b", *b},
                     {"key_open_panel", *w},
                     {"delay_after_click_enabled", delay},
                     {"t_after_click", t1},
                     {"t_after_first_march", *t2},
                     {"t_after_open_panel", *t3},
                     {"t_accel", *t4},
                     {"cycles", static_cast<long long>(n)}};
}

std::string _store_claim_png(std::string_view contents, const std::filesystem::path& config_dir) {
  std::filesystem::path folder = config_dir / "claim_templates";
  std::filesystem::create_directories(folder);
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(contents.data()), contents.size());
  std::filesystem::path path = folder / (hex(digest, sizeof digest) + ".png");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) common::write_file_atomic(path, contents);
  return common::path_utf8(std::filesystem::weakly_canonical(std::filesystem::absolute(path)));
}

std::string save_claim_template(const cv::Mat& button, const std::filesystem::path& config_dir) {
  // Through the colour converter unless it is colour already: an alpha
  // channel is dropped, grey comes out in three equal channels, and what the
  // converter cannot take (nothing at all) fails there with its error.
  cv::Mat bgr = button;
  if (button.empty() || button.channels() != 3)
    cv::cvtColor(button, bgr, button.channels() == 4 ? cv::COLOR_BGRA2BGR : cv::COLOR_RGB2BGR);
  std::vector<unsigned char> png;
  if (!cv::imencode(".png", bgr, png)) throw std::invalid_argument("无法编码按钮模板");
  return _store_claim_png(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), config_dir);
}

std::string save_claim_template(const cv::Mat& button) { return save_claim_template(button, data_dir()); }

TargetRecord _build_quick_claim_target(const ClaimParams& params) {
  TargetRecord r;
  r["name"] = need(params, "name");
  r["type"] = "image";
  r["image_path"] = need(params, "image_path");
  r["reference_size"] = params.contains("reference_size") ? params["reference_size"] : TargetRecord();
  r["macro"] = build_quick_claim_macro(params);
  r["cooldown"] = need(params, "cooldown");
  r["enabled"] = true;
  r["_macro_kind"] = "quick_claim";
  r["hotkey"] = params.contains("hotkey") ? params["hotkey"] : TargetRecord("");
  r["cruise"] = params.contains("cruise") ? params["cruise"] : DEFAULT_CRUISE();
  TargetRecord rest = TargetRecord::object();
  for (auto it = params.begin(); it != params.end(); ++it) {
    const std::string& k = it.key();
    if (k == "name" || k == "image_path" || k == "reference_size" || k == "cooldown" || k == "hotkey" || k == "cruise")
      continue;
    rest[k] = it.value();
  }
  r["_params"] = rest;
  return r;
}

void _export_claim_preset(const std::filesystem::path& path, const ClaimParams& params) {
  std::string image = need(params, "image_path").is_string() ? params["image_path"].get<std::string>() : "";
  std::optional<cv::Size> ref;
  try {
    ref = reference_of(params.value("reference_size", TargetRecord()), "缺少有效的按钮 PNG 或参考画面尺寸。");
  } catch (const PresetError&) {
    throw;
  }
  if (image.empty() || !template_usable(image, ref)) throw PresetError("缺少有效的按钮 PNG 或参考画面尺寸。");
  auto hotkey = params.find("hotkey");
  if (hotkey == params.end() || hotkey->is_null() ||
      (hotkey->is_string() && hotkey->get_ref<const std::string&>().empty()))
    throw PresetError("请先设置玩家启动抢首占用的快捷键。");
  TargetRecord out_params = TargetRecord::object();
  ClaimParams defaults = QUICK_CLAIM_DEFAULTS();
  auto take = [&](const std::string& k) {
    if (k == "image_path" || k == "test_open_panel_only" || !params.contains(k)) return;
    out_params[k] = params[k];
  };
  for (auto it = defaults.begin(); it != defaults.end(); ++it) take(it.key());
  for (const char* k : PARAM_KEYS_EXTRA) take(k);
  std::optional<std::string> bytes = common::read_file_text(common::utf8_path(image));
  if (!bytes) throw std::runtime_error("无法读取模板文件: " + image);
  if (bytes->compare(0, PNG_SIGNATURE.size(), PNG_SIGNATURE) != 0) throw PresetError("模板不是 PNG，请重新框选。");
  std::string b64(sodium_base64_encoded_len(bytes->size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(b64.data(), b64.size(), reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size(),
                    sodium_base64_VARIANT_ORIGINAL);
  b64.resize(std::strlen(b64.c_str()));
  if (common::non_finite_number(out_params)) throw PresetError("参数中有非有限数值");
  TargetRecord doc{{"version", 1}, {"params", out_params}, {"template_png", b64}};
  // A non-finite number cannot be written as JSON: refused before the write.
  std::string text = doc.dump(2, ' ', false, TargetRecord::error_handler_t::strict);
  common::write_file_atomic(path, text);
}

TargetRecord read_claim_preset_text(std::string_view text, const std::filesystem::path& config_dir) {
  std::optional<TargetRecord> doc = common::parse_json<TargetRecord>(text);
  if (!doc)
    throw PresetError(common::json_too_deep(text) ? "预设文件" + common::json_depth_words() + "，无法读取"
                                                  : "预设文件不是有效的 JSON");
  if (!doc->is_object()) throw PresetError("预设文件的内容不是对象");
  auto version = doc->find("version");
  if (version == doc->end()) throw PresetError("预设缺少版本");
  // Equal to 1 as a number is: 1, 1.0 and true, not the text "1".
  if (common::json_number(*version) != 1.0) throw PresetError("不支持的抢首占预设版本");
  auto in = doc->find("params");
  if (in == doc->end() || !in->is_object()) throw PresetError("预设缺少参数");
  ClaimParams params = QUICK_CLAIM_DEFAULTS();
  ClaimParams defaults = QUICK_CLAIM_DEFAULTS();
  auto take = [&](const std::string& k) {
    if (k == "image_path" || k == "test_open_panel_only" || !in->contains(k)) return;
    params[k] = (*in)[k];
  };
  for (auto it = defaults.begin(); it != defaults.end(); ++it) take(it.key());
  for (const char* k : PARAM_KEYS_EXTRA) take(k);
  for (const char* k : {"key_march_a", "key_march_b", "key_open_panel"}) {
    if (!params[k].is_string() || !is_scancode_key(params[k].get<std::string>()))
      throw PresetError("预设中的模拟按键无效");
  }
  long long cycles = 0;
  try {
    cycles = whole_cycles(params["cycles"]);
  } catch (const PresetError&) {
    throw PresetError("预设的循环次数无效");
  }
  if (cycles < 1 || cycles > 200) throw PresetError("预设的循环次数无效");
  for (const char* k : {"t_after_click", "t_after_first_march", "t_after_open_panel", "t_accel", "cooldown"})
    params[k] = delay_value(params[k]);
  auto png = doc->find("template_png");
  if (png == doc->end() || !png->is_string()) throw PresetError("预设缺少按钮模板");
  const std::string& b64 = png->get_ref<const std::string&>();
  std::string bytes(b64.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), b64.data(), b64.size(), nullptr,
                        &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    throw PresetError("预设模板不是有效的 Base64");
  bytes.resize(len);
  if (bytes.compare(0, PNG_SIGNATURE.size(), PNG_SIGNATURE) != 0) throw PresetError("预设模板不是 PNG");
  params["image_path"] = _store_claim_png(bytes, config_dir);
  // The picture stays stored when it is refused: the next import finds it.
  // The matcher's load reads the declared size before it decodes anything.
  std::optional<cv::Size> ref = reference_of(params["reference_size"], "预设按钮模板或参考尺寸无效");
  if (!template_usable(params["image_path"].get<std::string>(), ref)) throw PresetError("预设按钮模板或参考尺寸无效");
  return _build_quick_claim_target(params);
}

TargetRecord _read_claim_preset(const std::filesystem::path& path, const std::filesystem::path& config_dir) {
  std::optional<std::string> text = common::read_file_text(path);
  if (!text) throw std::runtime_error("无法读取预设文件: " + common::path_utf8(path));
  return read_claim_preset_text(*text, config_dir);
}

}  // namespace frontdesk::tools
