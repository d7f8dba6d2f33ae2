#include "updater/manifest.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>

#include "common/json_parse.h"
#include "common/text.h"
#include "updater/http.h"
#include "updater/version.h"

namespace updater {

using nlohmann::json;

namespace {

constexpr std::size_t MANIFEST_MAX_BYTES = 1 << 20;

std::mutex key_lock;
std::optional<std::string> key_override;

const json* member(const json& obj, const char* name) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(name);
  return it == obj.end() ? nullptr : &*it;
}

// A stated package size: a whole number of bytes above 0, else none (0).
std::int64_t byte_count(const json* v) {
  if (!v) return 0;
  if (v->is_number_unsigned())
    return v->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX) ? 0 : v->get<std::int64_t>();
  if (v->is_number_integer()) return std::max<std::int64_t>(0, v->get<std::int64_t>());
  return 0;
}

bool starts_http(std::string_view s) { return s.starts_with("https://") || s.starts_with("http://"); }

// Accepted platform words and refused address endings of each system.
struct PlatformRow {
  std::string_view plat;
  std::array<std::string_view, 4> words;
  std::array<std::string_view, 2> refused_endings;
  std::string_view word_text;
  std::string_view url_text;
};

constexpr PlatformRow PLATFORM_ROWS[] = {
    {"windows",
     {"windows", "win32", "win", "all"},
     {".dmg", ".pkg"},
     "当前为 Windows 版本，服务端更新包平台标识为 ",
     "当前为 Windows 版本，服务端下发的安装包不适用于此系统"},
    {"macos",
     {"macos", "darwin", "mac", "all"},
     {".exe", ""},
     "当前为 macOS 版本，服务端更新包平台标识为 ",
     "当前为 macOS 版本，服务端下发的安装包为 Windows .exe，已跳过不兼容更新"},
};

// An integer beyond 64 bits is held as its digits in a binary value, which
// no JSON text makes: nlohmann would make it a double, which signs other
// digits.
bool big_integer(const json& value) {
  if (!value.is_binary() || value.get_binary().empty()) return false;
  const auto& bytes = value.get_binary();
  return std::all_of(bytes.begin() + (bytes.front() == '-' ? 1 : 0), bytes.end(),
                     [](std::uint8_t b) { return b >= '0' && b <= '9'; }) &&
         bytes.size() > (bytes.front() == '-' ? 1u : 0u);
}

// The number and string events of the parse, each counted in the answer's
// order: the ones whose place held a value nlohmann cannot read become that
// value.
class ManifestBuilder : public common::detail::JsonBuilder<json> {
 public:
  ManifestBuilder(std::vector<std::pair<std::size_t, json>>& replaced,
                  std::vector<std::pair<std::size_t, std::string>>& texts)
      : replaced_(replaced), texts_(texts) {}
  bool number_integer(json::number_integer_t v) { return next() ? replacement() : JsonBuilder::number_integer(v); }
  bool number_unsigned(json::number_unsigned_t v) { return next() ? replacement() : JsonBuilder::number_unsigned(v); }
  bool number_float(json::number_float_t v, const std::string& s) {
    return next() ? replacement() : JsonBuilder::number_float(v, s);
  }
  bool string(json::string_t& v) {
    next_text(v);
    return JsonBuilder::string(v);
  }
  bool key(json::string_t& k) {
    next_text(k);
    return JsonBuilder::key(k);
  }

 private:
  void next_text(json::string_t& v) {
    const std::size_t at = texts_count_++;
    if (texts_done_ < texts_.size() && texts_[texts_done_].first == at) v = std::move(texts_[texts_done_++].second);
  }
  // Whether the current number stands for a replaced value.
  bool next() {
    const std::size_t at = count_++;
    return done_ < replaced_.size() && replaced_[done_].first == at;
  }
  bool replacement() {
    json& v = replaced_[done_++].second;
    if (v.is_binary()) return JsonBuilder::binary(v.get_binary());
    return JsonBuilder::number_float(v.get<double>(), {});
  }

  std::vector<std::pair<std::size_t, json>>& replaced_;
  std::vector<std::pair<std::size_t, std::string>>& texts_;
  std::size_t count_ = 0;
  std::size_t done_ = 0;
  std::size_t texts_count_ = 0;
  std::size_t texts_done_ = 0;
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape at `at`, or none.
std::optional<char32_t> unicode_escape(std::string_view token, std::size_t at) {
  if (at + 6 > token.size() || token[at] != '\\' || token[at + 1] != 'u') return std::nullopt;
  char32_t unit = 0;
  for (std::size_t k = at + 2; k < at + 6; ++k) {
    const int h = hex_value(token[k]);
    if (h < 0) return std::nullopt;
    unit = unit * 16 + static_cast<char32_t>(h);
  }
  return unit;
}

// A string token (quotes included) that escapes an unpaired surrogate, as
// text nlohmann reads (each such escape made U+FFFD) and as the text it
// stands for, each unpaired surrogate held in the three bytes no UTF-8 text
// has: nothing can write it out, so a payload holding it fails its proof.
// None for a token without one.
std::optional<std::pair<std::string, std::string>> unpaired_surrogates(std::string_view token) {
  if (token.find("\\u") == std::string_view::npos || token.size() < 2) return std::nullopt;
  std::string readable, value;
  bool found = false;
  std::size_t k = 1;
  const std::size_t end = token.size() - 1;
  while (k < end) {
    const char c = token[k];
    if (c != '\\') {
      readable.push_back(c);
      value.push_back(c);
      ++k;
      continue;
    }
    if (k + 1 >= end) return std::nullopt;
    const char e = token[k + 1];
    if (e != 'u') {
      static constexpr std::string_view FROM = "\"\\/bfnrt", TO = "\"\\/\b\f\n\r\t";
      const std::size_t which = FROM.find(e);
      if (which == std::string_view::npos) return std::nullopt;
      readable.append(token.substr(k, 2));
      value.push_back(TO[which]);
      k += 2;
      continue;
    }
    const std::optional<char32_t> unit = unicode_escape(token, k);
    if (!unit) return std::nullopt;
    if (*unit >= 0xD800 && *unit <= 0xDBFF) {
      const std::optional<char32_t> low = unicode_escape(token, k + 6);
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        readable.append(token.substr(k, 12));
        value += common::from_code_point(0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
        k += 12;
        continue;
      }
    }
    if (*unit >= 0xD800 && *unit <= 0xDFFF) {
      found = true;
      readable += "\\uFFFD";
      value.push_back(static_cast<char>(0xED));
      value.push_back(static_cast<char>(0x80 | ((*unit >> 6) & 0x3F)));
      value.push_back(static_cast<char>(0x80 | (*unit & 0x3F)));
    } else {
      readable.append(token.substr(k, 6));
      value += common::from_code_point(*unit);
    }
    k += 6;
  }
  if (!found) return std::nullopt;
  return std::pair{"\"" + readable + "\"", std::move(value)};
}

// A JSON number that nlohmann cannot hold as written: an integer beyond 64
// bits (its digits) or a number beyond the largest double (infinity, as a
// double reads it). None for every other text, valid or not.
std::optional<json> out_of_range_number(std::string_view run) {
  std::size_t k = 0;
  auto digits = [&] {
    const std::size_t from = k;
    while (k < run.size() && run[k] >= '0' && run[k] <= '9') ++k;
    return run.substr(from, k - from);
  };
  const bool negative = !run.empty() && run[0] == '-';
  if (negative) ++k;
  const std::string_view whole = digits();
  if (whole.empty() || (whole.size() > 1 && whole[0] == '0')) return std::nullopt;
  std::string_view fraction, exponent;
  if (k < run.size() && run[k] == '.') {
    ++k;
    fraction = digits();
    if (fraction.empty()) return std::nullopt;
  }
  if (k < run.size() && (run[k] == 'e' || run[k] == 'E')) {
    ++k;
    if (k < run.size() && (run[k] == '+' || run[k] == '-')) ++k;
    exponent = digits();
    if (exponent.empty()) return std::nullopt;
  }
  if (k != run.size()) return std::nullopt;
  const char* first = run.data();
  const char* last = run.data() + run.size();
  if (fraction.empty() && exponent.empty()) {
    std::int64_t signed_value = 0;
    std::uint64_t unsigned_value = 0;
    const bool fits = negative ? std::from_chars(first, last, signed_value).ec == std::errc()
                               : std::from_chars(first, last, unsigned_value).ec == std::errc();
    if (fits) return std::nullopt;
    return json::binary(json::binary_t::container_type(run.begin(), run.end()));
  }
  // Below the smallest double it reads as zero, which nlohmann does as well.
  const std::optional<double> value = common::parse_float(run);
  if (!value || !std::isinf(*value)) return std::nullopt;
  return json(*value);
}

// The shortest digits that read back to `d`, positional for a decimal
// exponent from -4 to 15, else as a mantissa and a signed two-digit exponent
// at least (nlohmann goes to the exponent one decade early).
std::string shortest_double(double d) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  const std::string sci(buf, res.ptr);
  const std::size_t e = sci.find('e');
  std::string mantissa = sci.substr(0, e);
  const int exponent = std::stoi(sci.substr(e + 1));
  std::string sign;
  if (!mantissa.empty() && mantissa[0] == '-') {
    sign = "-";
    mantissa.erase(0, 1);
  }
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits.push_back(c);
  if (exponent >= -4 && exponent < 16) {
    const int point = exponent + 1;
    std::string out;
    if (point <= 0) {
      out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
      out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
    } else {
      out = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    }
    return sign + out;
  }
  std::string out = digits.substr(0, 1);
  if (digits.size() > 1) out += "." + digits.substr(1);
  const int magnitude = exponent < 0 ? -exponent : exponent;
  out += exponent < 0 ? "e-" : "e+";
  if (magnitude < 10) out += '0';
  return sign + out + std::to_string(magnitude);
}

bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool word_char(char c) { return letter(c) || (c >= '0' && c <= '9'); }

bool number_char(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

}  // namespace

std::optional<json> parse_manifest_json(std::string_view body) {
  // A tokenizer's pass: strings are skipped whole and counted, and so is
  // every number; a literal that is a word of its own, and a number
  // nlohmann cannot hold, is replaced by a number set apart by blanks, so
  // text that was no JSON around it stays no JSON; a string escaping an
  // unpaired surrogate is given to nlohmann without it and read here.
  std::string text;
  text.reserve(body.size());
  std::vector<std::pair<std::size_t, json>> replaced;
  std::vector<std::pair<std::size_t, std::string>> texts;
  std::size_t numbers = 0;
  std::size_t strings = 0;
  std::size_t i = 0;
  while (i < body.size()) {
    const char c = body[i];
    std::size_t j = i + 1;
    if (c == '"') {
      while (j < body.size() && body[j] != '"') j += body[j] == '\\' ? 2 : 1;
      const bool closed = j < body.size();
      j = std::min(j + 1, body.size());
      std::optional<std::pair<std::string, std::string>> lone;
      if (closed) lone = unpaired_surrogates(body.substr(i, j - i));
      if (lone) {
        texts.emplace_back(strings++, std::move(lone->second));
        text += lone->first;
        i = j;
        continue;
      }
      ++strings;
    } else if (c == '-' && j < body.size() && letter(body[j])) {
      while (j < body.size() && word_char(body[j])) ++j;
      if (body.substr(i, j - i) == "-Infinity") {
        replaced.emplace_back(numbers++, -std::numeric_limits<double>::infinity());
        text += " 0 ";
        i = j;
        continue;
      }
      j = i + 1;  // a lone "-": whatever follows is read on its own
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      while (j < body.size() && number_char(body[j])) ++j;
      if (std::optional<json> value = out_of_range_number(body.substr(i, j - i))) {
        replaced.emplace_back(numbers++, std::move(*value));
        text += " 0 ";
        i = j;
        continue;
      }
      ++numbers;
    } else if (word_char(c)) {
      while (j < body.size() && word_char(body[j])) ++j;
      const std::string_view word = body.substr(i, j - i);
      if (word == "NaN" || word == "Infinity") {
        replaced.emplace_back(numbers++, word == "NaN" ? std::numeric_limits<double>::quiet_NaN()
                                                       : std::numeric_limits<double>::infinity());
        text += " 0 ";
        i = j;
        continue;
      }
    }
    text.append(body.substr(i, j - i));
    i = j;
  }
  if (common::json_text_depth(text) > common::JSON_MAX_DEPTH) return std::nullopt;
  ManifestBuilder builder(replaced, texts);
  try {
    if (!json::sax_parse(text.begin(), text.end(), &builder)) return std::nullopt;
  } catch (const json::exception&) {
    return std::nullopt;
  }
  return builder.take();
}

bool json_truth(const json* v) {
  if (!v || v->is_null()) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number_integer()) return v->get<long long>() != 0;
  if (v->is_number_unsigned()) return v->get<unsigned long long>() != 0;
  if (v->is_number_float()) return v->get<double>() != 0.0;
  if (v->is_string()) return !v->get_ref<const std::string&>().empty();
  if (v->is_array() || v->is_object()) return !v->empty();
  return true;
}

std::string json_text(const json* v) {
  if (!json_truth(v)) return {};
  if (v->is_string()) return common::strip(v->get_ref<const std::string&>());
  if (v->is_boolean()) return "True";
  return common::strip(canonical_json(*v));
}

std::string canonical_json(const json& value) {
  // nlohmann's objects are std::map: keys sorted by UTF-8 bytes, which is
  // code-point order; dump() escapes only what the canonical form escapes.
  // It writes a non-finite double as null, which signs another text.
  if (value.is_number_float() && !std::isfinite(value.get<double>())) {
    const double d = value.get<double>();
    return std::isnan(d) ? "NaN" : d > 0 ? "Infinity" : "-Infinity";
  }
  if (value.is_number_float()) return shortest_double(value.get<double>());
  if (big_integer(value)) return std::string(value.get_binary().begin(), value.get_binary().end());
  if (value.is_object()) {
    std::string out = "{";
    for (const auto& [name, member] : value.items()) {
      if (out.size() > 1) out += ',';
      out += json(name).dump(-1, ' ', false, json::error_handler_t::strict);
      out += ':';
      out += canonical_json(member);
    }
    return out + "}";
  }
  if (value.is_array()) {
    std::string out = "[";
    for (const json& element : value) {
      if (out.size() > 1) out += ',';
      out += canonical_json(element);
    }
    return out + "]";
  }
  return value.dump(-1, ' ', false, json::error_handler_t::strict);
}

std::optional<std::string> decode_base64(std::string_view text) {
  // Characters outside the alphabet (line breaks, blanks) are skipped; the padding must be right.
  std::string clean;
  for (char c : text) {
    bool in =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
    if (in) clean.push_back(c);
  }
  if (clean.size() % 4 != 0) return std::nullopt;
  std::size_t pad = clean.find('=');
  if (pad != std::string::npos) {
    // Padding only at the very end, at most two.
    if (clean.size() - pad > 2 || clean.find_first_not_of('=', pad) != std::string::npos) return std::nullopt;
  }
  std::string out(clean.size() / 4 * 3, '\0');
  size_t bin_len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), clean.data(), clean.size(), nullptr,
                        &bin_len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(bin_len);
  return out;
}

bool verify_signature(std::string_view message, std::string_view signature_b64, std::string_view public_key_b64) {
  if (sodium_init() < 0) return false;
  auto key = decode_base64(public_key_b64);
  auto sig = decode_base64(signature_b64);
  if (!key || !sig || key->size() != crypto_sign_PUBLICKEYBYTES || sig->size() != crypto_sign_BYTES) return false;
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig->data()),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                     reinterpret_cast<const unsigned char*>(key->data())) == 0;
}

std::string update_public_key() {
  std::lock_guard<std::mutex> guard(key_lock);
  return key_override ? *key_override : std::string(EMBEDDED_UPDATE_PUBLIC_KEY_B64);
}

void set_update_public_key_for_tests(std::optional<std::string> key_b64) {
  std::lock_guard<std::mutex> guard(key_lock);
  key_override = std::move(key_b64);
}

std::optional<std::string> incompatible_platform_reason(const json& src, std::string_view url, std::string_view plat) {
  std::string p = plat.empty() ? current_platform() : std::string(plat);
  std::string declared = common::to_lower(json_text(member(src, "platform")));
  std::string path = common::to_lower(url_path(url));
  for (const PlatformRow& row : PLATFORM_ROWS) {
    if (row.plat != p) continue;
    if (!declared.empty() && std::find(row.words.begin(), row.words.end(), declared) == row.words.end())
      return std::string(row.word_text) + declared + "，已跳过不兼容更新";
    for (std::string_view end : row.refused_endings)
      if (!end.empty() && path.ends_with(end)) return std::string(row.url_text);
    return std::nullopt;
  }
  return std::nullopt;
}

CheckResult check_from_announcement(ServiceClient& client, std::string_view current_version) {
  std::optional<json> ann;
  try {
    ann = client.fetch_announcement();
  } catch (const std::exception& e) {
    return {std::nullopt, friendly_network_error(e)};
  }
  if (!ann || !json_truth(&*ann) || !ann->is_object()) return {};
  std::string ver = json_text(member(*ann, "version"));
  std::string url = json_text(member(*ann, "download_url"));
  if (ver.empty() || !starts_http(url)) return {};
  if (incompatible_platform_reason(*ann, url)) return {};
  if (!is_newer_version(ver, current_version)) return {};
  UpdateInfo info;
  info.version = ver;
  info.download_url = url;
  info.notes = json_text(member(*ann, "content"));
  info.title = json_text(member(*ann, "title"));
  info.updated_at = json_text(member(*ann, "updated_at"));
  info.signed_ = false;
  info.source = "announcement";
  return {info, std::nullopt};
}

CheckResult check_for_update(ServiceClient& client, std::string_view current_version, const CheckOptions& options) {
  const std::string server = client.server_url();
  // There is no built-in address: an unset one is no bad address.
  if (server.empty()) return {std::nullopt, std::string(NO_SERVER)};
  bool strict = options.require_signature.value_or(strict_update_security());
  std::string plat = current_platform();
  std::string body;
  try {
    body = fetch_url(server + "/api/update", 8, {{"X-Vexo-Platform", plat}}, MANIFEST_MAX_BYTES, client.cancel());
  } catch (const HttpStatusError& e) {
    if (e.code == 404) {
      if (strict) return {};
      return check_from_announcement(client, current_version);
    }
    return {std::nullopt, "检查更新失败（HTTP " + std::to_string(e.code) + "）"};
  } catch (const std::exception& e) {
    return {std::nullopt, friendly_network_error(e)};
  }
  return evaluate_manifest(body, current_version, options);
}

CheckResult evaluate_manifest(std::string_view body, std::string_view current_version, const CheckOptions&) {
  std::string plat = current_platform();
  std::optional<json> doc;
  if (!body.starts_with("\xEF\xBB\xBF")) doc = parse_manifest_json(body);
  if (!doc) {
    const bool deep = !body.starts_with("\xEF\xBB\xBF") && common::json_too_deep(body);
    const std::string why = deep ? "更新信息" + common::json_depth_words() : "更新信息不是有效的 JSON";
    return {std::nullopt, friendly_network_error(NetworkError(NetworkError::Kind::other, why))};
  }
  if (!doc->is_object()) return {};

  // An unsigned "no update" only withholds, which anyone on the path can.
  if (!json_truth(member(*doc, "ok")) || !json_truth(member(*doc, "enabled"))) return {};
  const json* payload = member(*doc, "update_payload");
  const json* signature = member(*doc, "signature");
  if (!payload || !payload->is_object() || !json_truth(signature)) return {std::nullopt, "更新信息缺少有效签名"};
  std::string canonical;
  bool verified = false;
  try {
    canonical = canonical_json(*payload);
    verified = signature->is_string() &&
               verify_signature(canonical, signature->get_ref<const std::string&>(), update_public_key());
  } catch (const std::exception&) {
    verified = false;
  }
  if (!verified) return {std::nullopt, "更新信息签名校验失败"};

  std::string ver = json_text(member(*payload, "version"));
  std::string url = json_text(member(*payload, "download_url"));
  std::string full_sha = common::to_lower(json_text(member(*payload, "sha256")));
  if (ver.empty() || !starts_http(url)) return {};
  if (auto refused = incompatible_platform_reason(*payload, url, plat)) return {std::nullopt, *refused};
  if (!is_newer_version(ver, current_version)) return {};

  std::string patch_url = json_text(member(*payload, "patch_url"));
  std::string patch_sha = common::to_lower(json_text(member(*payload, "patch_sha256")));
  std::string patch_min = json_text(member(*payload, "patch_min_base"));
  if (!patch_url.empty() && incompatible_platform_reason(*payload, patch_url, plat)) {
    patch_url.clear();
    patch_sha.clear();
  }
  std::string chosen_url = url, chosen_sha = full_sha;
  bool is_patch = false;
  if (starts_http(patch_url)) {
    VersionTuple cur = parse_version(current_version);
    VersionTuple min = patch_min.empty() ? VersionTuple{} : parse_version(patch_min);
    bool base_ok = min.empty() ? true : (!cur.empty() && compare_versions(cur, min) >= 0);
    if (base_ok && is_sha256_text(patch_sha)) {
      chosen_url = patch_url;
      chosen_sha = patch_sha;
      is_patch = true;
    }
  }
  if (!is_sha256_text(chosen_sha)) return {std::nullopt, "更新信息缺少有效的 SHA256 校验码"};

  UpdateInfo info;
  info.version = ver;
  info.download_url = chosen_url;
  info.notes = json_text(member(*payload, "notes"));
  info.sha256 = chosen_sha;
  info.force = json_truth(member(*payload, "force"));
  info.title = json_text(member(*payload, "title"));
  info.updated_at = json_text(member(*payload, "updated_at"));
  info.signed_ = true;
  info.source = "update";
  info.patch_url = patch_url;
  info.patch_sha256 = patch_sha;
  info.patch_min_base = patch_min;
  const std::int64_t full_size = byte_count(member(*payload, "size"));
  info.size = is_patch ? byte_count(member(*payload, "patch_size")) : full_size;
  if (is_patch) {
    info.full_url = url;
    info.full_sha256 = full_sha;
    info.full_size = full_size;
  }
  info.is_patch = is_patch;
  return {info, std::nullopt};
}

}  // namespace updater
