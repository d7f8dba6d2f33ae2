#include "common/image_io.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace common {

namespace {

std::uint32_t be16(std::string_view b, std::size_t at) {
  return (std::uint32_t{static_cast<unsigned char>(b[at])} << 8) | static_cast<unsigned char>(b[at + 1]);
}

std::uint32_t be32(std::string_view b, std::size_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }

std::uint32_t le16(std::string_view b, std::size_t at) {
  return (std::uint32_t{static_cast<unsigned char>(b[at + 1])} << 8) | static_cast<unsigned char>(b[at]);
}

std::uint32_t le32(std::string_view b, std::size_t at) { return (le16(b, at + 2) << 16) | le16(b, at); }

// Sides past int would not fit cv::Size: they are kept as too large.
cv::Size size_of(std::int64_t w, std::int64_t h) {
  auto side = [](std::int64_t v) { return static_cast<int>(std::min<std::int64_t>(v, PICTURE_MAX_SIDE + 1)); };
  return {side(w), side(h)};
}

std::optional<cv::Size> png_size(std::string_view b) {
  if (b.size() < 24 || b.substr(12, 4) != "IHDR") return std::nullopt;
  return size_of(be32(b, 16), be32(b, 20));
}

// The first frame header after the markers before it; the decoder allocates
// what it declares.
std::optional<cv::Size> jpeg_size(std::string_view b) {
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (static_cast<unsigned char>(b[at]) != 0xFF) return std::nullopt;
    const unsigned char marker = static_cast<unsigned char>(b[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // image end or scan before any frame
    const std::size_t len = be16(b, at + 2);
    if (len < 2) return std::nullopt;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (len < 7 || at + 9 > b.size()) return std::nullopt;
      return size_of(be16(b, at + 7), be16(b, at + 5));
    }
    at += 2 + len;
  }
  return std::nullopt;
}

std::optional<cv::Size> bmp_size(std::string_view b) {
  if (b.size() < 26) return std::nullopt;
  const std::uint32_t header = le32(b, 14);
  if (header == 12) return size_of(le16(b, 18), le16(b, 20));
  // A negative height is a picture stored top down.
  const auto w = static_cast<std::int32_t>(le32(b, 18));
  const auto h = static_cast<std::int32_t>(le32(b, 22));
  return size_of(std::llabs(w), std::llabs(h));
}

}  // namespace

std::optional<cv::Size> picture_size(std::string_view bytes) {
  if (bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return png_size(bytes);
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF") return jpeg_size(bytes);
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "BM") return bmp_size(bytes);
  return std::nullopt;
}

bool picture_size_fits(const cv::Size& size) {
  return size.width > 0 && size.height > 0 && size.width <= PICTURE_MAX_SIDE && size.height <= PICTURE_MAX_SIDE &&
         std::int64_t{size.width} * size.height <= PICTURE_MAX_PIXELS;
}

std::optional<cv::Mat> decode_image(std::string_view bytes, int flags) {
  try {
    std::optional<cv::Size> declared = picture_size(bytes);
    if (!declared || !picture_size_fits(*declared)) return std::nullopt;
    cv::Mat raw(1, static_cast<int>(bytes.size()), CV_8UC1, const_cast<char*>(bytes.data()));
    cv::Mat image = cv::imdecode(raw, flags);
    if (image.empty()) return std::nullopt;
    return image;
  } catch (const std::exception&) {
    // cv::Exception: the caller only needs to know there is no picture.
    return std::nullopt;
  }
}

std::optional<cv::Mat> read_image(const std::filesystem::path& path, int flags) {
  try {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return std::nullopt;
    return decode_image(bytes, flags);
  } catch (const std::exception&) {
    // A read error: the caller only needs to know there is no picture.
    return std::nullopt;
  }
}

}  // namespace common
