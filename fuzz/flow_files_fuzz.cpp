// The recorded flows' two files a user can edit: the flows file and the
// learned tap offsets. Any text reads as a table; every step is replayed
// with a host that confirms nothing, to a result or to the documented
// error of a broken step, with candidates inside the picture.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "fuzz_check.h"
#include "tap_recipes/flow_runner.h"
#include "tap_recipes/flows.h"

namespace {

tap_recipes::FlowHost silent_host() {
  tap_recipes::FlowHost h;
  h.grab = [] { return std::optional<common::Frame>(common::Frame(96, 54, CV_8UC3, cv::Scalar(9, 9, 9))); };
  h.click = [](common::FracPoint p) { return p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0; };
  h.ocr = [] { return std::optional<common::OcrLines>(common::OcrLines{}); };
  h.settle = [](double) { return true; };
  h.sleep = [](double) { return true; };
  h.alive = [] { return true; };
  h.log = [](const std::string&) {};
  h.last_frame = [] { return std::optional<common::Frame>(); };
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const auto dir = std::filesystem::temp_directory_path() / "flow_files_fuzz";
  std::filesystem::create_directories(dir);

  const auto flows = tap_recipes::parse_flows(text);
  FUZZ_CHECK(flows.is_object());
  tap_recipes::FlowRunner runner(silent_host(), flows, tap_recipes::Learned(dir / "learned.json"), dir);
  int walked = 0;
  for (const auto& [flow, rec] : flows.items()) {
    if (!rec.is_object() || !rec.contains("steps") || !rec["steps"].is_object()) continue;
    for (const auto& [name, step] : rec["steps"].items()) {
      if (++walked > 4) break;
      try {
        for (const auto& c : tap_recipes::candidates(std::nullopt, step))
          FUZZ_CHECK(c.point.x >= 0.01 && c.point.x <= 0.99 && c.point.y >= 0.01 && c.point.y <= 0.99);
        FUZZ_CHECK(!runner.tap(flow, name).ok);
      } catch (const std::invalid_argument&) {
        // A step without a tap point or with a broken region: the documented error.
      }
      const auto file = tap_recipes::template_file(step, dir);
      if (file) FUZZ_CHECK(std::filesystem::weakly_canonical(*file).string().starts_with(dir.string()));
    }
  }

  // The same text as a learned-offsets file.
  {
    std::ofstream out(dir / "offsets.json", std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  tap_recipes::Learned learned(dir / "offsets.json");
  for (const auto& [key, value] : learned.data().items()) {
    const auto off = learned.offset(key);
    FUZZ_CHECK(std::isfinite(off.x) && std::isfinite(off.y));
    learned.record(key, true, common::FracPoint{0.01, 0.0});
    break;
  }
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.path().filename().string().find(".bad-") != std::string::npos) std::filesystem::remove(e.path(), ec);
  return 0;
}
