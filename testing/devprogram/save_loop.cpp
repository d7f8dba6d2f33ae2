// vexo_save_loop: saves the program's files in a loop through the program's
// own stores, for the crash test that kills it at random moments. Each save
// writes the next number: settings.json "ignored_update_version", the daily
// state records "a" and "b" ("n"), and the "ok" count of key "k" in both
// learned-offset tables. It starts from what the files hold, so a reset shows
// as a number going back. Not shipped.
//
//   LOCALAPPDATA=<dir>/local vexo_save_loop <dir>/program [rounds]
//
// Prints "loaded <settings> <a> <b> <town> <flow>" once read, then each
// notice of a file it could not read or save ("notice: ...").
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "borough_route/learned.h"
#include "common/clock.h"
#include "common/paths.h"
#include "runtime/daily_state.h"
#include "runtime/error_log.h"
#include "runtime/folders.h"
#include "shell/settings_file.h"
#include "tap_recipes/learned.h"

namespace {

long long number(const std::string& s) {
  char* end = nullptr;
  const long long n = std::strtoll(s.c_str(), &end, 10);
  return end && *end == '\0' ? n : 0;
}

long long ok_count(const nlohmann::ordered_json& table) {
  const auto it = table.find("k");
  if (it == table.end() || !it->is_object()) return 0;
  return it->value("ok", 0LL);
}

long long record_n(const nlohmann::ordered_json& daily, const char* key) {
  const auto it = daily.find(key);
  if (it == daily.end() || !it->is_object()) return 0;
  return it->value("n", 0LL);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: vexo_save_loop <program folder> [rounds]\n");
    return 2;
  }
  const long long rounds = argc > 2 ? number(argv[2]) : 1'000'000'000LL;
  frontdesk::set_program_folder(common::utf8_path(argv[1]));
  std::filesystem::create_directories(frontdesk::data_dir());

  frontdesk::shell::SettingsFile settings_file(frontdesk::data_dir() / "settings.json");
  auto settings = frontdesk::shell::SettingsValues::defaults(settings_file.rules());
  const auto report = settings_file.load(settings);
  if (!report.message.empty()) std::printf("notice: %s\n", report.message.c_str());
  const nlohmann::ordered_json daily = frontdesk::read_daily_state();
  borough_route::Learned town;
  tap_recipes::Learned flow;
  long long s = number(settings.ignored_update_version), a = record_n(daily, "a"), b = record_n(daily, "b");
  std::printf("loaded %lld %lld %lld %lld %lld\n", s, a, b, ok_count(town.data()), ok_count(flow.data()));
  std::fflush(stdout);

  bool told = false;
  for (long long i = 0; i < rounds; ++i) {
    settings.ignored_update_version = std::to_string(++s);
    const auto saved = settings_file.save(settings);
    if (!saved.ok && !told) {
      std::printf("notice: %s\n", saved.message.c_str());
      std::fflush(stdout);
      told = true;
    }
    frontdesk::persist_daily_record("a", {{"saved_at", common::now()}, {"n", ++a}}, common::now());
    frontdesk::persist_daily_record("b", {{"saved_at", common::now()}, {"n", ++b}}, common::now());
    town.record("k", true, common::FracPoint{0.01, 0.02});
    flow.record("k", true, common::FracPoint{0.01, 0.02});
  }
  return 0;
}
