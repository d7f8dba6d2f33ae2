#include "emu_link/keptlive.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <system_error>

#include "common/json_parse.h"
#include "common/text.h"
#include "emu_link/module_state.h"

using nlohmann::json;

namespace emu_link {

namespace {

constexpr double QUERY_TIMEOUT = 5.0;

bool is_true(const json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_integer()) return v.get<long long>() == 1;
  if (v.is_number_unsigned()) return v.get<unsigned long long>() == 1;
  if (v.is_string()) {
    std::string t = common::to_lower(common::strip(v.get<std::string>()));
    return t == "true" || t == "1";
  }
  return false;
}

// A scalar "app_keptlive" decides for its object; otherwise any nested value may.
bool walk(const json& node) {
  if (node.is_object()) {
    auto it = node.find("app_keptlive");
    if (it != node.end() && !it->is_object() && !it->is_array()) return is_true(*it);
    for (const auto& [key, value] : node.items())
      if (walk(value)) return true;
    return false;
  }
  if (node.is_array()) {
    for (const auto& element : node)
      if (walk(element)) return true;
  }
  return false;
}

std::optional<Hwnd> parse_handle(std::string_view text) {
  const auto value = common::parse_int(text);
  if (!value) return std::nullopt;
  return static_cast<Hwnd>(*value);
}

}  // namespace

bool parse_keptlive(std::string_view text) {
  // Unreadable or too deep to walk: the setting is not known to be on.
  auto root = common::parse_json<json>(text);
  return root && walk(*root);
}

bool is_keptlive_enabled(const EmulatorInstance& instance) {
  if (instance.kind != "mumu") return false;
  if (instance.manager.empty()) return false;
  common::CompletedProcess done;
  try {
    done = detail::_run({instance.manager, "setting", "-v", std::to_string(instance.index), "-k", "app_keptlive"},
                        QUERY_TIMEOUT);
  } catch (const common::ProcessStartError&) {
    return false;
  } catch (const common::ProcessTimeout&) {
    return false;
  } catch (const std::system_error&) {
    return false;
  }
  if (done.returncode != 0) return false;
  return parse_keptlive(common::decode_utf8_lossy(done.stdout_bytes));
}

void ensure_keptlive_disabled(Hwnd hwnd, const EmulatorInstance& instance) {
  {
    std::lock_guard<std::mutex> guard(detail::_lock);
    if (detail::_keptlive_ok.count(hwnd)) return;
  }
  // A query that fails counts as off, so such a window passes for good too.
  if (is_keptlive_enabled(instance)) throw BackgroundUnavailable(KEPTLIVE_ERROR_MSG);
  std::lock_guard<std::mutex> guard(detail::_lock);
  detail::_keptlive_ok.insert(hwnd);
}

std::optional<std::string> keptlive_warning(Hwnd hwnd) {
  try {
    auto instance = locate(hwnd);
    ensure_keptlive_disabled(hwnd, *instance);
    return std::nullopt;
  } catch (const BackgroundUnavailable& e) {
    if (std::string_view(e.what()) == KEPTLIVE_ERROR_MSG) return std::string(KEPTLIVE_ERROR_MSG);
    return std::nullopt;
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
}

std::optional<std::string> keptlive_warning(std::optional<std::string_view> hwnd_text) {
  if (!hwnd_text) return std::nullopt;
  auto hwnd = parse_handle(*hwnd_text);
  if (!hwnd) return std::nullopt;
  return keptlive_warning(*hwnd);
}

}  // namespace emu_link
