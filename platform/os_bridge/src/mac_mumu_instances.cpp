#include "os_bridge/mac_mumu_instances.h"

#include <climits>
#include <mutex>

#include "common/clock.h"
#include "common/json_parse.h"
#include "common/process.h"
#include "common/text.h"
#include "json_values.h"
#include "os_bridge/detail/mac_state.h"
#include "os_bridge/mac_mumu.h"
#include "os_bridge/platform.h"

namespace os_bridge {

namespace {

using Json = nlohmann::ordered_json;

constexpr double MUMUTOOL_TIMEOUT = 3.0;

struct MumuMacCache {
  double at = 0.0;
  std::vector<MacMuMuInstInfo> items;
};
std::mutex MUMU_MAC_LOCK;
MumuMacCache MUMU_MAC_CACHE;

const Json& first_set(std::initializer_list<const Json*> sources) {
  static const Json null_value;
  for (const Json* v : sources)
    if (common::json_truthy(*v)) return *v;
  return null_value;
}

std::optional<int> small_int(const Json& v) {
  auto i = common::json_int(v);
  if (!i || *i < INT_MIN || *i > INT_MAX) return std::nullopt;
  return static_cast<int>(*i);
}

std::vector<const Json*> choose_entries(const Json& doc) {
  std::vector<const Json*> entries;
  auto objects_of = [&entries](const Json& arr) {
    for (const Json& e : arr)
      if (e.is_object()) entries.push_back(&e);
  };
  if (doc.is_array()) {
    objects_of(doc);
    return entries;
  }
  if (!doc.is_object()) return entries;
  const Json& ret = detail::member(doc, "return");
  if (ret.is_object() && detail::member(ret, "results").is_array()) {
    objects_of(ret["results"]);
  } else if (ret.is_array()) {
    objects_of(ret);
  } else if (ret.is_object() && ret.contains("index")) {
    entries.push_back(&ret);
  } else if (doc.contains("index")) {
    entries.push_back(&doc);
  } else {
    for (const auto& [key, value] : doc.items())
      if (value.is_object() && value.contains("index")) entries.push_back(&value);
  }
  return entries;
}

std::optional<MacMuMuInstInfo> read_instance(const Json& e) {
  using common::json_truthy;
  using common::python_text;
  using detail::member;
  MacMuMuInstInfo r;
  if (e.contains("index")) {
    auto index = small_int(e["index"]);
    if (!index) return std::nullopt;
    r.index = *index;
  }
  const Json& bundle = member(e, "bundle_path");
  r.bundle_path = json_truthy(bundle) ? python_text(bundle) : "";
  r.vm_config = read_mac_mumu_vm_config(r.bundle_path);
  const Json& name = first_set({&member(e, "name"), &member(r.vm_config, "vmName")});
  r.name = json_truthy(name) ? python_text(name) : "MuMu模拟器 #" + std::to_string(r.index);
  const Json& state = member(e, "state");
  r.state = json_truthy(state) ? common::to_lower(python_text(state)) : "";
  r.running = r.state == "running" || json_truthy(member(e, "is_android_started")) || json_truthy(member(e, "pid"));
  const Json& port = first_set({&member(e, "adb_port"), &member(e, "adbPort"), &member(r.vm_config, "customAdbPort"),
                                &member(r.vm_config, "adbPort")});
  r.adb_port = small_int(port).value_or(0);
  r.pid = small_int(first_set({&member(e, "pid"), &member(e, "emulator_pid")})).value_or(0);
  const Json& host = member(e, "adb_host_ip");
  r.adb_host_ip = json_truthy(host) ? python_text(host) : "127.0.0.1";
  r.headless = json_truthy(member(e, "headless"));
  return r;
}

std::vector<MacMuMuInstInfo> run_mumutool(const std::string& app) {
  common::ProcessOptions options;
  options.timeout = MUMUTOOL_TIMEOUT;
  try {
    auto done = common::run_process({app + "/Contents/MacOS/mumutool", "info", "all"}, options);
    return parse_mac_mumu_info(common::decode_utf8_lossy(done.stdout_bytes));
  } catch (...) {
    return {};
  }
}

}  // namespace

namespace detail {

void reset_libproc_and_handle_map();  // mac_mumu.cpp
void reset_permission_state();        // mac_permissions.cpp

void reset_mac_module_state() {
  reset_libproc_and_handle_map();
  reset_permission_state();
  std::lock_guard<std::mutex> lock(MUMU_MAC_LOCK);
  MUMU_MAC_CACHE = MumuMacCache{};
}

MumuCacheState mumu_cache_state() {
  std::lock_guard<std::mutex> lock(MUMU_MAC_LOCK);
  return {MUMU_MAC_CACHE.at, MUMU_MAC_CACHE.items.size()};
}

}  // namespace detail

std::vector<MacMuMuInstInfo> parse_mac_mumu_info(std::string_view text) {
  std::vector<MacMuMuInstInfo> out;
  // A document nested deeper than the limit is unreadable: copying or dumping
  // it would recurse once per level.
  auto doc = common::parse_json<Json>(text);
  if (!doc) return out;
  for (const Json* e : choose_entries(*doc))
    if (auto r = read_instance(*e)) out.push_back(std::move(*r));
  return out;
}

std::vector<MacMuMuInstInfo> list_mac_mumu_instances(double max_age) {
  if (!is_mac()) return {};
  double now = common::monotonic();
  {
    std::lock_guard<std::mutex> lock(MUMU_MAC_LOCK);
    if (max_age > 0 && now - MUMU_MAC_CACHE.at < max_age) return MUMU_MAC_CACHE.items;
  }
  auto app = find_mac_mumu_app();
  if (!app) {
    std::lock_guard<std::mutex> lock(MUMU_MAC_LOCK);
    MUMU_MAC_CACHE = {now, {}};
    return {};
  }
  auto items = run_mumutool(*app);
  bool needs_scan = false;
  for (const auto& r : items)
    if (r.running && r.pid == 0) needs_scan = true;
  if (needs_scan) {
    auto pids = _scan_mumu_emulator_pids();
    for (auto& r : items) {
      if (!r.running || r.pid != 0) continue;
      auto it = pids.find(r.bundle_path);
      if (it != pids.end()) r.pid = it->second;
    }
  }
  std::lock_guard<std::mutex> lock(MUMU_MAC_LOCK);
  MUMU_MAC_CACHE = {common::monotonic(), items};
  return items;
}

std::pair<int, int> _mumu_inst_normalized_size(const MacMuMuInstInfo& inst) {
  const auto& cfg = inst.vm_config;
  long long w = 0, h = 0, o = 0;
  bool ok = true;
  auto read = [&](const char* key, long long& out) {
    const Json& v = detail::member(cfg, key);
    if (!common::json_truthy(v)) return;
    auto i = common::json_int(v);
    if (!i)
      ok = false;
    else
      out = *i;
  };
  read("framebufferWidth", w);
  read("framebufferHeight", h);
  read("deviceOrientation", o);
  if (!ok) w = h = o = 0;
  if (w <= 0 || h <= 0) return {540, 960};
  if (o == 1) {
    long long lo = std::min(w, h), hi = std::max(w, h);
    w = lo;
    h = hi;
  }
  int width = w < h ? 540 : 960;
  long long height =
      common::round_half_even_int(static_cast<double>(width) * static_cast<double>(h) / static_cast<double>(w));
  if (height < 1) height = 1;
  if (height > INT_MAX) height = INT_MAX;
  return {width, static_cast<int>(height)};
}

}  // namespace os_bridge
