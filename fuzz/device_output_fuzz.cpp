// What the emulator managers and the Android device print: MuMu's instance
// JSON, LDPlayer's GBK list, the macOS instance JSON, the keep-alive answer,
// the app listings and the foreground line, and raw or PNG screencaps.

#include <string>

#include "common/text.h"
#include "emu_link/app_parsers.h"
#include "emu_link/detail/device_transport.h"
#include "emu_link/keptlive.h"
#include "emu_link/ldplayer_backend.h"
#include "emu_link/mumu_backend.h"
#include "fuzz_check.h"
#include "os_bridge/mac_mumu_instances.h"

namespace {

bool valid_utf8(const std::string& s) { return common::decode_utf8_lossy(s) == s; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [which, bytes] = fuzz::selector(data, size);
  const std::string raw(bytes);
  switch (which % 6) {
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
      for (const auto& e : emu_link::parse_ldplayer_list2(raw)) FUZZ_CHECK(valid_utf8(e.name));
      break;
    }
    case 2: {
      for (const auto& inst : os_bridge::parse_mac_mumu_info(raw)) {
        FUZZ_CHECK(valid_utf8(inst.name));
        os_bridge::_mumu_inst_normalized_size(inst);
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
      emu_link::percent_decode(text);
      emu_link::_safe_pkg(text);
      break;
    }
    default: {
      if (auto frame = emu_link::detail::parse_raw_screencap(raw)) {
        FUZZ_CHECK(frame->channels() == 3 && frame->cols > 0 && frame->rows > 0);
      }
      break;
    }
  }
  return 0;
}
