// What the device tools print about the devices and apps: `adb devices`, the
// MuMu manager's instance list matched to a window, app ids, and the live
// output of the persistent adb shell, split into reads of any size.

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/text.h"
#include "emu_link/adb_shell.h"
#include "emu_link/app_ids.h"
#include "emu_link/mac_backends.h"
#include "emu_link/mumu_backend.h"
#include "fuzz_check.h"

namespace {

// The first eight bytes as a window handle, the rest as the text.
std::pair<common::Hwnd, std::string> handle_and_text(std::string_view bytes) {
  std::uint64_t v = 0;
  const std::size_t n = std::min<std::size_t>(8, bytes.size());
  for (std::size_t i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(bytes[i]);
  return {static_cast<common::Hwnd>(v % 0x100000000ULL), std::string(bytes.substr(n))};
}

void device_list(const std::string& text) {
  for (const auto& serial : emu_link::parse_adb_devices(text)) {
    FUZZ_CHECK(!serial.empty() && serial != "List" && !serial.starts_with("*"));
    FUZZ_CHECK(serial.find_first_of(" \t\r\n") == std::string::npos);
  }
}

void instance_match(std::string_view bytes) {
  auto [hwnd, text] = handle_and_text(bytes);
  std::vector<nlohmann::ordered_json> instances;
  try {
    instances = emu_link::parse_instances(text);
  } catch (const emu_link::MalformedInstanceList&) {
    return;
  }
  for (const common::Hwnd h : {hwnd, common::Hwnd{0}, common::Hwnd{-1}}) {
    if (auto hit = emu_link::match_instance(instances, h))
      FUZZ_CHECK(std::find(instances.begin(), instances.end(), *hit) != instances.end());
  }
}

void app_id(const std::string& text) {
  std::pair<std::string, long long> parts;
  try {
    parts = emu_link::split_app_id(text);
  } catch (const std::invalid_argument&) {
    return;  // the one documented refusal
  }
  FUZZ_CHECK(parts.second >= 0);
  // The id written back names the same app, and reads back the same.
  const std::string again = emu_link::make_app_id(parts.first, parts.second);
  FUZZ_CHECK(emu_link::split_app_id(again) == parts);
  FUZZ_CHECK(emu_link::make_app_id(parts.first, parts.second) == again);
}

// The shell's output as it arrives: read in pieces of any size, it comes back
// as the same lines as the whole, each with its line feed.
void shell_stream(std::string_view bytes) {
  const unsigned cut = bytes.empty() ? 1 : static_cast<unsigned char>(bytes[0]) % 61 + 1;
  if (!bytes.empty()) bytes.remove_prefix(1);
  emu_link::detail::LineSplitter splitter;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size(); at += cut) splitter.feed(bytes.substr(at, cut), lines);
  if (auto last = splitter.finish()) lines.push_back(std::move(*last));
  std::string whole;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t nl = lines[i].find('\n');
    FUZZ_CHECK(!lines[i].empty());
    FUZZ_CHECK(nl == std::string::npos ? i + 1 == lines.size() : nl + 1 == lines[i].size());
    whole += lines[i];
  }
  FUZZ_CHECK(whole == bytes);
  // Past the int's range a status stops at its end, keeping its sign.
  const int status = emu_link::detail::parse_status(whole);
  FUZZ_CHECK(status == 0 || whole.find_first_of("0123456789") != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [which, bytes] = fuzz::selector(data, size);
  switch (which % 4) {
    case 0:
      device_list(common::decode_utf8_lossy(bytes));
      break;
    case 1:
      instance_match(bytes);
      break;
    case 2:
      app_id(std::string(bytes));
      break;
    default:
      shell_stream(bytes);
      break;
  }
  return 0;
}
