// The town navigator's two files a user can edit: the routes file and the
// learned tap offsets. Any text reads as a table; a learned table answers
// every key with a finite offset and survives a record; a route record of
// any shape is walked by the navigator (with a session that refuses every
// step) to a result or to a thrown calibration error, never to a crash.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "borough_route/borough_router.h"
#include "borough_route/learned.h"
#include "borough_route/routes.h"
#include "fuzz_check.h"

namespace {

borough_route::SessionHooks refusing_session() {
  borough_route::SessionHooks h;
  h.alive = [] { return true; };
  h.sleep = [](double) { return true; };
  h.settle = [](double) { return true; };
  h.back_home = [] { return true; };
  h.click_town_entry = [](const std::vector<std::string>&, const std::vector<std::string>&) { return true; };
  h.swipe = [](common::FracPoint, common::FracPoint, double, int) { return true; };
  h.grab = [] { return std::optional<common::Frame>(); };
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const auto learned_file = std::filesystem::temp_directory_path() / "town_files_fuzz_learned.json";

  const auto routes = borough_route::parse_routes(text);
  FUZZ_CHECK(routes.is_object());
  borough_route::BoroughRouter router(refusing_session(), routes, learned_file);
  int walked = 0;
  for (const auto& [key, route] : routes.items()) {
    if (++walked > 4) break;
    try {
      const auto [ok, message] = router.go(key);
      FUZZ_CHECK(!ok);
      FUZZ_CHECK(message.starts_with("建筑导航"));
      const auto [point, note] = router.locate(key);
      FUZZ_CHECK(!point);
      FUZZ_CHECK(!router.last_aligned);
    } catch (const std::exception&) {
      // A route without a usable tap or moves is a calibration fault for the caller.
    }
  }

  FUZZ_CHECK(borough_route::parse_learned(text).is_object());
  { std::ofstream(learned_file, std::ios::binary | std::ios::trunc).write(text.data(), std::streamsize(text.size())); }
  borough_route::Learned learned(learned_file);
  std::vector<std::string> keys;
  for (const auto& [key, rec] : learned.data().items())
    if (keys.size() < 8) keys.push_back(key);
  for (const auto& key : keys) {
    const auto off = learned.offset(key);
    FUZZ_CHECK(std::isfinite(off.x) && std::isfinite(off.y));
    learned.record(key, true, off);
    learned.record(key, false, std::nullopt, "x");
  }
  if (!keys.empty()) FUZZ_CHECK(borough_route::Learned(learned_file).data() == learned.data());
  return 0;
}
