// What the emulator managers and the Android device print: MuMu's instance
// JSON, LDPlayer's GBK list, the macOS instance JSON and ps lines, the keep-alive answer,
// the app listings and the foreground line, and raw or PNG screencaps.

#include <string>

#include "common/text.h"
#include "emu_link/adb_shell.h"
#include "emu_link/app_parsers.h"
#include "emu_link/detail/device_transport.h"
#include "emu_link/keptlive.h"
#include "emu_link/ldplayer_backend.h"
#include "emu_link/mumu_backend.h"
#include "fuzz_check.h"
#include "os_bridge/mac_mumu.h"
#include "os_bridge/mac_mumu_instances.h"

namespace {

bool valid_utf8(const std::string& s) { return common::decode_utf8_lossy(s) == s; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [which, bytes] = fuzz::selector(data, size);
  const std::string raw(bytes);
  switch (which % 7) {
    case 0: {
      try {
        for (const auto& inst : emu_link::parse_instances(raw)) FUZZ_CHECK(inst.is_object());
      } catch (const emu_link::MalformedInstanceList&) {
        // the one documented refusal
      }
      emu_link::parse_keptlive(raw);
      break;
    }
    case 1: {
      // The console prints GBK; the backend decodes it before reading the list.
      for (const auto& e : emu_link::parse_ldplayer_list2(common::gbk_to_utf8(raw))) FUZZ_CHECK(valid_utf8(e.name));
      break;
    }
    case 2: {
      for (const auto& inst : os_bridge::parse_mac_mumu_info(raw)) {
        FUZZ_CHECK(valid_utf8(inst.name));
        os_bridge::_mumu_inst_normalized_size(inst);
      }
      for (const auto& [bundle, pid] : os_bridge::parse_mumu_emulator_ps(raw)) {
        FUZZ_CHECK(bundle.starts_with("/") && bundle.ends_with(".mad"));
        (void)pid;
      }
      break;
    }
    case 3: {
      const std::string text = common::decode_utf8_lossy(raw);
      emu_link::parse_users(text);
      for (const auto& p : emu_link::parse_packages(text)) FUZZ_CHECK(!p.empty());
      emu_link::parse_component(text, "com.gof.china");
      emu_link::parse_desktop_labels(text);
      emu_link::parse_app_labels(text);
      if (auto fg = emu_link::parse_foreground(text)) FUZZ_CHECK(!fg->empty());
      FUZZ_CHECK(valid_utf8(emu_link::detail::percent_decode(text)));
      std::size_t chars = 0;
      for (const auto& line : emu_link::detail::split_lines(text))
        chars += static_cast<std::size_t>(common::cp_len(line));
      FUZZ_CHECK(chars <= text.size());
      try {
        emu_link::detail::_safe_pkg(text);
      } catch (const std::invalid_argument&) {
        // the documented refusal of a name that is no package
      }
      break;
    }
    case 4: {
      // The persistent shell's protocol: the command text, then the marker's
      // line; a status past the int's range stops at its end, keeping its sign.
      const std::string marker = emu_link::make_shell_marker();
      const std::string payload = emu_link::detail::shell_payload(raw, marker);
      FUZZ_CHECK(payload == raw + "\necho " + marker + "$?\n");
      const int status = emu_link::detail::parse_status(raw);
      FUZZ_CHECK(status == 0 || raw.find_first_of("0123456789") != std::string::npos);
      break;
    }
    default: {
      if (auto frame = emu_link::detail::parse_raw_screencap(raw)) {
        FUZZ_CHECK(frame->channels() == 3 && frame->cols > 0 && frame->rows > 0);
      }
      if (auto frame = emu_link::detail::parse_png_screencap(raw)) {
        FUZZ_CHECK(frame->channels() == 3 && frame->cols > 0 && frame->rows > 0 && frame->isContinuous());
      }
      break;
    }
  }
  return 0;
}
