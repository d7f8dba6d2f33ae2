// MuMu's native screen capture library as a simulated device's emulator has
// it: the install folder handed to nemu_connect is the device's folder, and a
// capture asks the device for its screen over the link its device programs
// use, then hands it over as the real library does (RGBA, bottom row first).
// It has no touch calls: taps and swipes stay on adb, which the program uses
// for them when a library lacks the touch calls.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sim_wire.h"

#if defined(_WIN32)
#define SIM_NEMU_EXPORT extern "C" __declspec(dllexport)
#else
#define SIM_NEMU_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

struct Screen {
  int width = 0;
  int height = 0;
  std::string rgba;  // top row first, as screencap gives it
};

std::mutex mu;
int next_handle = 1;
// The link of each connected device, by handle.
std::map<int, std::string> links;
// The screen a size query fetched, kept for the pixel call that follows it.
std::map<int, Screen> fetched;

std::filesystem::path folder_of(const wchar_t* root) {
#if defined(_WIN32)
  return std::filesystem::path(std::wstring(root));
#else
  // wchar_t is UTF-32 here: the folder's name as UTF-8.
  std::string out;
  for (const wchar_t* p = root; *p; ++p) {
    const auto c = static_cast<std::uint32_t>(*p);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return std::filesystem::path(out);
#endif
}

// The device's screen now, as its screencap program would get it; false when
// the device does not answer or answers with a failure.
bool ask_screen(const std::string& address, Screen& out) {
  const sim_link::Handle h = sim_link::connect_to(address);
  if (h == sim_link::NONE) return false;
  const std::uint32_t n = 1;
  std::int32_t status = 1;
  std::string raw, err;
  const bool ok = sim_wire::write_all(h, &n, 4) && sim_wire::put_text(h, "screencap") &&
                  sim_wire::read_all(h, &status, 4) && sim_wire::get_text(h, raw) && sim_wire::get_text(h, err);
  sim_link::close(h);
  if (!ok || status != 0 || raw.size() < 12) return false;
  std::uint32_t w = 0, hh = 0;
  std::memcpy(&w, raw.data(), 4);
  std::memcpy(&hh, raw.data() + 4, 4);
  const std::size_t pixels = std::size_t(w) * hh * 4;
  if (w == 0 || hh == 0 || raw.size() < pixels + 12) return false;
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(hh);
  out.rgba = raw.substr(raw.size() - pixels);
  return true;
}

}  // namespace

SIM_NEMU_EXPORT int nemu_connect(const wchar_t* root, int index) {
  if (!root || index < 0) return 0;
  std::ifstream where(folder_of(root) / "sim_socket");
  std::string address;
  if (!std::getline(where, address) || address.empty()) return 0;
  std::lock_guard<std::mutex> g(mu);
  const int handle = next_handle++;
  links[handle] = address;
  return handle;
}

SIM_NEMU_EXPORT void nemu_disconnect(int handle) {
  std::lock_guard<std::mutex> g(mu);
  links.erase(handle);
  fetched.erase(handle);
}

SIM_NEMU_EXPORT int nemu_capture_display(int handle, int display, int buf_size, int* w, int* h, void* pixels) {
  std::string address;
  Screen screen;
  bool have = false;
  {
    std::lock_guard<std::mutex> g(mu);
    const auto it = links.find(handle);
    if (it == links.end() || display != 0) return -2;
    address = it->second;
    if (pixels) {
      if (auto f = fetched.find(handle); f != fetched.end()) {
        screen = std::move(f->second);
        fetched.erase(f);
        have = true;
      }
    }
  }
  if (!have && !ask_screen(address, screen)) return -1;
  if (w) *w = screen.width;
  if (h) *h = screen.height;
  if (!pixels) {
    std::lock_guard<std::mutex> g(mu);
    fetched[handle] = std::move(screen);
    return 0;
  }
  const std::size_t row = std::size_t(screen.width) * 4;
  if (buf_size < 0 || std::size_t(buf_size) < row * screen.height) return -1;
  auto* out = static_cast<char*>(pixels);
  for (int y = 0; y < screen.height; ++y)
    std::memcpy(out + row * y, screen.rgba.data() + row * (screen.height - 1 - y), row);
  return 0;
}
