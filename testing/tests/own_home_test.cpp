#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/paths.h"

namespace {

// Every test program runs with a home and per-user folder of its own under
// the temporary folder: what a test writes there never reaches the user's.
TEST(OwnHome, TheProgramsPerUserFolderIsItsOwnUnderTheTemporaryFolder) {
  const std::string base = common::path_utf8(std::filesystem::weakly_canonical(common::user_base_dir()));
  const std::string temp = common::path_utf8(std::filesystem::weakly_canonical(std::filesystem::temp_directory_path()));
  EXPECT_EQ(base.rfind(temp, 0), 0u) << base << " is not under " << temp;
  EXPECT_NE(base.find("vexo-home-"), std::string::npos) << base;
}

}  // namespace
