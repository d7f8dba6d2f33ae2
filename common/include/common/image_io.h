#pragma once
// Pictures read from files through their bytes, so that non-ASCII paths work
// on every platform (cv::imread takes a narrow path). A picture is decoded only
// after the width and height its header declares were read and found no
// larger than a screen: a small file may declare a huge picture, and the
// decoder would allocate all of it before reading a row.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include <opencv2/imgcodecs.hpp>

namespace common {

// The largest picture a screen can show (an 8K screen fits, and a desktop of
// several screens side by side).
inline constexpr int PICTURE_MAX_SIDE = 1 << 14;
inline constexpr std::int64_t PICTURE_MAX_PIXELS = std::int64_t{1} << 25;

// The size a PNG, JPEG or BMP header declares, read without decoding; none
// for bytes of any other kind or a header that ends early.
std::optional<cv::Size> picture_size(std::string_view bytes);
// Whether a declared size is one a screen can show (both sides above 0).
bool picture_size_fits(const cv::Size& size);

// The decoded picture (`flags` as cv::imdecode's), or none when the bytes are
// no PNG, JPEG or BMP, declare a picture larger than a screen, or do not
// decode. Never throws.
std::optional<cv::Mat> decode_image(std::string_view bytes, int flags = cv::IMREAD_COLOR);

// The file's picture through decode_image, or none when the file is missing,
// empty or not a regular file. Never throws.
std::optional<cv::Mat> read_image(const std::filesystem::path& path, int flags = cv::IMREAD_COLOR);

}  // namespace common
