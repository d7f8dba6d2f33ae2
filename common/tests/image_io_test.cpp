// The shared picture reader reads the size a header declares before it
// decodes, and refuses a picture larger than a screen without decoding it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/image_io.h"
#include "common/paths.h"
#include "testing/temp_dir.h"

namespace {

std::string encoded(const char* ext, const cv::Mat& m) {
  std::vector<unsigned char> out;
  EXPECT_TRUE(cv::imencode(ext, m, out));
  return {out.begin(), out.end()};
}

void put32(std::string& b, std::size_t at, std::uint32_t v, bool big) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (big ? 24 - 8 * i : 8 * i));
}

void put16be(std::string& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<char>(v >> 8);
  b[at + 1] = static_cast<char>(v);
}

// Offset of a JPEG's frame header marker.
std::size_t sof_at(const std::string& j) {
  for (std::size_t i = 2; i + 1 < j.size(); ++i)
    if (static_cast<unsigned char>(j[i]) == 0xFF && (static_cast<unsigned char>(j[i + 1]) & 0xF0) == 0xC0 &&
        static_cast<unsigned char>(j[i + 1]) != 0xC4)
      return i;
  return 0;
}

TEST(PictureSize, ReadFromTheHeaderOfEachKind) {
  const cv::Mat img(6, 8, CV_8UC3, cv::Scalar(10, 20, 30));
  const std::string png = encoded(".png", img), jpg = encoded(".jpg", img), bmp = encoded(".bmp", img);
  std::string huge_png = png;
  put32(huge_png, 16, 32000, true);
  put32(huge_png, 20, 32000, true);
  std::string huge_jpg = jpg;
  put16be(huge_jpg, sof_at(jpg) + 5, 40000);  // height
  put16be(huge_jpg, sof_at(jpg) + 7, 300);    // width
  std::string top_down_bmp = bmp;
  put32(top_down_bmp, 22, static_cast<std::uint32_t>(-6), false);
  std::string wide_bmp = bmp;
  put32(wide_bmp, 18, 0x7FFFFFFF, false);
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<cv::Size> size;
  } cases[] = {
      {"png", png, cv::Size(8, 6)},
      {"jpeg", jpg, cv::Size(8, 6)},
      {"bmp", bmp, cv::Size(8, 6)},
      {"png declaring 32000 x 32000", huge_png, cv::Size(common::PICTURE_MAX_SIDE + 1, common::PICTURE_MAX_SIDE + 1)},
      {"jpeg declaring 300 x 40000", huge_jpg, cv::Size(300, common::PICTURE_MAX_SIDE + 1)},
      {"bmp stored top down", top_down_bmp, cv::Size(8, 6)},
      {"bmp wider than an int", wide_bmp, cv::Size(common::PICTURE_MAX_SIDE + 1, 6)},
      {"png cut in its header", png.substr(0, 20), std::nullopt},
      {"jpeg without a frame",
       std::string("\xFF\xD8\xFF\xE0\x00\x04"
                   "ab\xFF\xD9",
                   10),
       std::nullopt},
      // A TIFF header and an empty directory (not every OpenCV build writes TIFF).
      {"tiff", std::string("II*\0\x08\0\0\0\0\0\0\0\0\0", 14), std::nullopt},
      {"text", "not a picture", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(common::picture_size(c.bytes), c.size) << c.what;
    // Only what a screen can show is decoded.
    const bool decodes = c.size && common::picture_size_fits(*c.size) && c.bytes.size() > 30;
    EXPECT_EQ(common::decode_image(c.bytes).has_value(), decodes) << c.what;
  }
}

TEST(PictureSize, APictureLargerThanAScreenIsNeverDecoded) {
  testkit::TempDir tmp;
  struct Case {
    cv::Size size;
    bool read;
  } cases[] = {
      {{7680, 4320}, true},  // an 8K screen
      {{common::PICTURE_MAX_SIDE, 2}, true},
      {{common::PICTURE_MAX_SIDE + 1, 2}, false},
      {{2, common::PICTURE_MAX_SIDE + 1}, false},
      {{6000, 6000}, false},  // 36 million pixels
  };
  for (const Case& c : cases) {
    const auto file = tmp.path() / common::utf8_path("按钮.png");
    const std::string png = encoded(".png", cv::Mat(c.size, CV_8UC1, cv::Scalar(0)));
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(png.data(), static_cast<std::streamsize>(png.size()));
    auto got = common::read_image(file);
    EXPECT_EQ(got.has_value(), c.read) << c.size;
    if (got) {
      EXPECT_EQ(got->size(), c.size);
    }
  }
}

}  // namespace
