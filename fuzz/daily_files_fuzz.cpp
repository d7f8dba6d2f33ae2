// hosting_daily_state.json on disk, through the program's own read and write
// paths: whatever the file holds, a persist either keeps the file's fresh
// records and adds the account's, or (for a file it cannot read) moves the
// file aside and starts anew; the file it leaves always reads back.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "common/text.h"
#include "fuzz_check.h"
#include "runtime/daily_state.h"
#include "runtime/folders.h"

namespace {

std::filesystem::path folder() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("daily_files_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d / "user");
    ::setenv("LOCALAPPDATA", (d / "user").c_str(), 1);
    frontdesk::set_program_folder(d);
    return d;
  }();
  return dir;
}

constexpr double NOW = 2e9;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  (void)folder();
  const std::filesystem::path path = frontdesk::daily_state_path();
  // The first line names the account; the rest is the file.
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t nl = all.find('\n');
  const std::string key = common::decode_utf8_lossy(all.substr(0, nl == std::string_view::npos ? 0 : nl));
  const std::string_view text = nl == std::string_view::npos ? all : all.substr(nl + 1);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  const std::optional<frontdesk::Json> before = frontdesk::parse_daily_state(text);
  const frontdesk::Json record = {{"fields", frontdesk::Json::object()}, {"saved_at", NOW}};
  frontdesk::persist_daily_record(key, record, NOW);

  const frontdesk::Json after = frontdesk::read_daily_state();
  FUZZ_CHECK(after.is_object());
  FUZZ_CHECK(after.contains(key) && after[key] == record);
  if (before) {
    for (const auto& [k, v] : before->items()) {
      if (k == key) continue;
      const frontdesk::Json* saved = v.is_object() && v.contains("saved_at") ? &v["saved_at"] : nullptr;
      const double at = saved && saved->is_number() ? saved->get<double>() : 0.0;
      FUZZ_CHECK(after.contains(k) == (NOW - at < frontdesk::DAILY_STATE_KEEP));
    }
  } else {
    FUZZ_CHECK(after.size() == 1);
  }
  // What was moved aside goes, so the folder does not fill.
  for (const auto& e : std::filesystem::directory_iterator(path.parent_path()))
    if (common::contains(e.path().filename().string(), ".bad-")) std::filesystem::remove(e.path());
  return 0;
}
