#include <gtest/gtest.h>

#include <string>

#include "updater/staging.h"

namespace {

// Each rule of the name check alone, before any path is formed: a later
// containment test must not be what refuses these. Absolute and drive names
// are refused everywhere; a device name only where Windows unpacks, where it
// opens the device.
TEST(EntryNames, AbsoluteDriveAndDeviceNamesAreRefused) {
  for (const char* name : {"/x", "\\x", "C:x", "x:y"})
    for (const bool windows : {true, false})
      EXPECT_EQ(updater::refuse_entry_name(name, windows), "更新包路径异常，已拒绝解压") << name << windows;
  const char* devices[] = {
      "CON .txt",
      "con",
      "COM\xC2\xB9",
      "com\xC2\xB2.log",
      "LPT\xC2\xB3.txt",
      "lpt0",
      "CLOCK$",
      "clock$.x",
      "CONIN$",
      "sub/AUX.tar.gz",
      "Contents/Resources/aux.png",
  };
  for (const char* name : devices) {
    EXPECT_EQ(updater::refuse_entry_name(name, true), "更新包路径异常，已拒绝解压") << name;
    EXPECT_EQ(updater::refuse_entry_name(name, false), "") << name;
    EXPECT_EQ(updater::refuse_entry_name(name), updater::refuse_entry_name(name, updater::UNPACKS_ON_WINDOWS));
  }
  // Names the file system may not hold are its own affair; ".." is the
  // containment test's.
  const char* accepted[] = {"CONSOLE.txt",
                            "COM10",
                            "COM\xC2\xB9"
                            "0",
                            "LPT",
                            "console/con2",
                            "a/b/../c",
                            "../x",
                            "./",
                            "sub/",
                            "",
                            "x.y",
                            "x.",
                            "x ",
                            "dir./x",
                            "a/b:stream",
                            "a<b",
                            "a?b",
                            "Vexo助手.exe",
                            "_internal/a b/c.dll",
                            "a/./b"};
  for (const char* name : accepted)
    for (const bool windows : {true, false}) EXPECT_EQ(updater::refuse_entry_name(name, windows), "") << name;
}

// Where the program unpacks on Windows, a device name is refused; elsewhere
// it is unpacked as a file.
TEST(EntryNames, ADeviceNameIsRefusedOnlyWhereWindowsUnpacks) {
  const std::string why = updater::refuse_entry_name("Contents/Resources/aux.png");
  EXPECT_EQ(why, updater::UNPACKS_ON_WINDOWS ? "更新包路径异常，已拒绝解压" : "");
#ifdef _WIN32
  EXPECT_TRUE(updater::UNPACKS_ON_WINDOWS);
#else
  EXPECT_FALSE(updater::UNPACKS_ON_WINDOWS);
#endif
}

}  // namespace
