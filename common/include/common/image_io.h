#pragma once
// Pictures read from files through their bytes, so that non-ASCII paths work
// on every platform (cv::imread takes a narrow path).

#include <filesystem>
#include <optional>

#include <opencv2/imgcodecs.hpp>

namespace common {

// The decoded picture, or none when the file is missing, empty, not a
// regular file or not a picture. Never throws.
std::optional<cv::Mat> read_image(const std::filesystem::path& path, int flags = cv::IMREAD_COLOR);

}  // namespace common
