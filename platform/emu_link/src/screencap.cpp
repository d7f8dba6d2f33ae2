#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <climits>
#include <cstdint>
#include <cstring>

#include "adb_device.h"
#include "common/image_io.h"
#include "common/trace.h"
#include "emu_link/module_state.h"
#include "channel_detail.h"

namespace emu_link::detail {

namespace {

constexpr std::string_view PNG_SIGNATURE = "\x89PNG\r\n\x1a\n";

bool is_png(const std::optional<std::string>& out) { return out && out->starts_with(PNG_SIGNATURE); }

std::uint32_t le32(const std::string& s, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

}  // namespace

std::optional<common::Frame> parse_raw_screencap(const std::optional<std::string>& out) {
  if (!out || out->size() < 16) return std::nullopt;
  if (is_png(out)) return std::nullopt;
  const std::uint64_t width = le32(*out, 0), height = le32(*out, 4);
  // width × height × 4 bytes; the area fits in 64 bits, four times it may not,
  // so the byte counts are compared in whole pixels.
  const std::uint64_t area = width * height;
  const std::uint64_t len = out->size();
  const std::uint64_t header = (len - 16) / 4 >= area ? 16 : 12;
  if (width == 0 || height == 0 || (len - header) / 4 < area) return std::nullopt;
  // cv::Mat sides are int.
  if (width > INT_MAX || height > INT_MAX) return std::nullopt;
  cv::Mat rgba(static_cast<int>(height), static_cast<int>(width), CV_8UC4, const_cast<char*>(out->data() + header));
  common::Frame bgr;
  cv::cvtColor(rgba, bgr, cv::COLOR_RGBA2BGR);
  return bgr;
}

std::optional<common::Frame> parse_png_screencap(const std::optional<std::string>& out) {
  if (!is_png(out)) return std::nullopt;
  // The shared reader refuses a header claiming more than a screen before decoding.
  std::optional<cv::Mat> img = common::decode_image(*out, cv::IMREAD_COLOR);
  if (!img) return std::nullopt;
  return img->isContinuous() ? *img : img->clone();
}

std::optional<common::Frame> AdbDevice::screencap() {
  const bool mac = is_mac_kind();
  std::optional<std::string> out;
  if (!mac) {
    out = run({"exec-out", "screencap"}, 10.0, false);
    if (auto f = parse_raw_screencap(out)) return f;
  } else {
    out = run({"exec-out", "screencap"}, 6.0, true);
    if (auto f = parse_raw_screencap(out)) return f;
    if (!is_png(out)) {
      out = run({"exec-out", "screencap"}, 8.0, false);
      if (auto f = parse_raw_screencap(out)) return f;
      if (!out || out->empty()) {
        if (!instance_->serial.empty()) _adb_connected.erase(instance_->serial);
        return std::nullopt;
      }
    }
  }
  if (out && !is_png(out))
    VEXO_TRACE("unreadable raw screencap",
               trace_place(*instance_, "screencap") + ": " + std::to_string(out->size()) + " bytes");
  std::optional<std::string> png = is_png(out) ? out : run({"exec-out", "screencap", "-p"}, mac ? 8.0 : 10.0, false);
  if (!png) return std::nullopt;  // the runner has logged why
  if (auto img = parse_png_screencap(png)) return img;
  VEXO_TRACE("undecodable screencap PNG",
             trace_place(*instance_, "screencap -p") + ": " + std::to_string(png->size()) + " bytes");
  return std::nullopt;
}

}  // namespace emu_link::detail
