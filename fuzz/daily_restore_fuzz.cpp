// A hosting_daily_state.json of any content read back into an account: the
// restore takes what it understands, never throws, and a persist after it
// writes a file that reads back as an object holding the account's record.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "fuzz_check.h"
#include "hosting/hosting_controller.h"
#include "runtime/daily_state.h"
#include "runtime/folders.h"

namespace {

std::filesystem::path folder() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("daily_restore_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d / "user");
    ::setenv("LOCALAPPDATA", (d / "user").c_str(), 1);
    frontdesk::set_program_folder(d);
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  (void)folder();
  {
    std::ofstream out(frontdesk::daily_state_path(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const frontdesk::hosting::BuiltController built = frontdesk::hosting::HostingController::build();
  frontdesk::hosting::HostingController& c = *built.controller;
  frontdesk::hosting::DailyStateStore& daily = built.parts.daily;
  rota_engine::AccountEntry a;
  a.hwnd = 7;
  a.title = "Emu";
  c.engine()._activate_account(a);
  daily._restore_daily_state("1");
  daily._persist_daily_state();
  const frontdesk::Json back = frontdesk::read_daily_state();
  FUZZ_CHECK(back.is_object());
  FUZZ_CHECK(back.contains(daily._daily_state_key()));
  return 0;
}
