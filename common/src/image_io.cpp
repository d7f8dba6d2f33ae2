#include "common/image_io.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace common {

std::optional<cv::Mat> read_image(const std::filesystem::path& path, int flags) {
  try {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return std::nullopt;
    cv::Mat image = cv::imdecode(bytes, flags);
    if (image.empty()) return std::nullopt;
    return image;
  } catch (const std::exception&) {
    // cv::Exception or a read error: the caller only needs to know there is no picture.
    return std::nullopt;
  }
}

}  // namespace common
