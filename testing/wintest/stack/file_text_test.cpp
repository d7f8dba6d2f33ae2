// The program's file reader on Windows, beside a writer's replacement. Here
// and not in tools/wintest's program: the reader links ICU, which only the
// Windows build's stack has.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "common/atomic_file.h"
#include "common/file_text.h"
#include "common/paths.h"
#include "common/system_error.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A writer's rename holds its new file with DELETE access for a moment, and
// a reader that does not share deletion cannot open it then; one that shares
// nothing is waited for while it reads.
TEST(WinFileText, ReadsWhileAWriterRenamesAndAfterABriefExclusiveHolder) {
  testkit::TempDir tmp;
  const fs::path file = tmp.path() / common::utf8_path("设置.json");
  const std::optional<std::string> content("{\"v\": 1}");
  common::write_file_atomic(file, *content);
  HANDLE renaming =
      CreateFileW(file.c_str(), DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(renaming, INVALID_HANDLE_VALUE);
  EXPECT_EQ(common::read_file_text(file), content);
  CloseHandle(renaming);

  HANDLE exclusive = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
  std::thread release([&] {
    Sleep(100);
    CloseHandle(exclusive);
  });
  EXPECT_EQ(common::read_file_text(file), content);
  release.join();
}

// A write stopped for a reason without words of its own says the system's,
// readable in UTF-8, where the library's text is in the ANSI code page.
TEST(WinFileText, AnotherCauseOfAFailedWriteIsTheSystemsOwnMessage) {
  const fs::path file = common::utf8_path("C:\\数据\\settings.json");
  for (const std::error_category* category : {&std::system_category(), &common::system_utf8_category()}) {
    const std::error_code error(ERROR_BAD_EXE_FORMAT, *category);
    EXPECT_EQ(common::write_failure_text(file, error),
              "无法写入 " + common::path_utf8(file) + "（" + common::error_message(error) + "）");
    EXPECT_EQ(common::error_message(error).find('\r'), std::string::npos);
  }
  EXPECT_EQ(common::write_failure_text(file, std::error_code(ERROR_ACCESS_DENIED, common::system_utf8_category())),
            "无法写入 " + common::path_utf8(file) + "（没有写入权限）");
}

}  // namespace
