#include <gtest/gtest.h>

#include <fstream>

#include "common/paths.h"
#include "fixtures.h"
#include "os_bridge/desktop_open.h"
#include "os_bridge/shell_open.h"
#include "os_bridge/sim_desktop.h"
#include "os_bridge/sim_window_server.h"
#include "qt_app.h"
#include "testing/temp_dir.h"

using namespace os_bridge;

namespace {

// What the shell's refusals say: the system's own message and its code, the
// code the shell left where it left one, else the one its answer stands for.
TEST(DesktopOpen, AShellThatRefusesSaysTheSystemsReasonWithItsCode) {
  struct Case {
    wt::HINSTANCE answer;
    wt::DWORD left;
    std::string said;
  };
  const Case cases[] = {
      {2, 2, "系统找不到指定的文件。（错误代码 2）"},
      {3, 3, "系统找不到指定的路径。（错误代码 3）"},
      {5, 5, "拒绝访问。（错误代码 5）"},
      // The user said no to the system's own question: its code, not the answer's.
      {5, 1223, "操作已被用户取消。（错误代码 1223）"},
      // No code left: what the answer stands for.
      {2, 0, "系统找不到指定的文件。（错误代码 2）"},
      {0, 0, "存储空间不足，无法处理此命令。（错误代码 8）"},
      {8, 0, "存储空间不足，无法处理此命令。（错误代码 8）"},
      {26, 0, "另一个程序正在使用此文件，进程无法访问。（错误代码 32）"},
      {27, 0, "没有应用程序与此操作的指定文件有关联。（错误代码 1155）"},
      {31, 0, "没有应用程序与此操作的指定文件有关联。（错误代码 1155）"},
      {28, 0, "将命令发送到应用程序时出现错误。（错误代码 1156）"},
      {29, 0, "将命令发送到应用程序时出现错误。（错误代码 1156）"},
      {30, 0, "将命令发送到应用程序时出现错误。（错误代码 1156）"},
      {32, 0, "找不到运行此应用程序所需的一个库文件。（错误代码 1157）"},
      // A code the system has no words for.
      {31, 4321, "错误代码 4321"},
  };
  testkit::TempDir dir;
  const std::filesystem::path folder = dir.path() / common::utf8_path("日志 文件夹");
  for (const Case& c : cases) {
    ScopedSimDesktop desk;
    desk->set_shell_refusal(SimDesktop::ShellRefusal{c.answer, c.left});
    EXPECT_EQ(open_folder(folder), c.said) << c.answer << " " << c.left;
    EXPECT_EQ(open_address("https://example.com/a.zip"), c.said) << c.answer << " " << c.left;
  }
}

// Taken: the shell's default action on the folder or address as written,
// shown normally, and nothing to say.
TEST(DesktopOpen, ATakenRequestIsTheDefaultActionOnTheTargetAsWritten) {
  ScopedSimDesktop desk;
  testkit::TempDir dir;
  const std::filesystem::path folder = dir.path() / common::utf8_path("日志 文件夹");
  EXPECT_EQ(open_folder(folder), std::nullopt);
  EXPECT_EQ(open_address("https://example.com/下载?a=1&b=2"), std::nullopt);
  const auto asked = desk->shell_requests();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].file, common::path_utf8(folder));
  EXPECT_EQ(asked[1].file, "https://example.com/下载?a=1&b=2");
  for (const auto& r : asked) {
    EXPECT_EQ(r.operation, "") << "the default action";
    EXPECT_EQ(r.parameters, "");
    EXPECT_EQ(r.directory, "");
    EXPECT_EQ(r.show, wt::sw_shownormal);
    EXPECT_TRUE(r.taken);
  }
}

// A code left over from an earlier call is not the shell's reason.
TEST(DesktopOpen, AnEarlierCallsCodeIsNotTheShellsReason) {
  ScopedSimDesktop desk;
  desk->binding().kernel32->SetLastError(5);
  desk->set_shell_refusal(SimDesktop::ShellRefusal{31, 0});
  EXPECT_EQ(open_address("zz://x"), "没有应用程序与此操作的指定文件有关联。（错误代码 1155）");
}

TEST(DesktopOpen, TheSystemsMessageIsItsTextWithoutTheLineBreakAtItsEnd) {
  ScopedSimDesktop desk;
  desk->set_system_message(5, "Access is denied.  \r\n");
  EXPECT_EQ(win32_error_text(5), "Access is denied.（错误代码 5）");
  // Longer than any message the system has fits.
  desk->set_system_message(6, std::string(1500, 'x'));
  EXPECT_EQ(win32_error_text(6), std::string(1500, 'x') + "（错误代码 6）");
  desk->set_system_message(5, std::nullopt);
  EXPECT_EQ(win32_error_text(5), "错误代码 5");
}

// On macOS the `open` tool takes the request; what it could not do it says.
TEST(DesktopOpen, OnMacTheOpenToolsOwnWordsAndStatus) {
  ScopedSimMac mac;
  testkit::TempDir tools;
  mac->events().set_open_program(osb_test::install_tool(tools.path(), "open").string());
  const std::filesystem::path folder = common::utf8_path("/Users/李/Library/Logs/Vexo");
  // The tool's answers are named after its argument, every other byte '_'.
  const std::string key = "_Users" + std::string(5, '_') + "Library_Logs_Vexo";
  EXPECT_EQ(open_folder(folder), std::nullopt);
  {
    std::ifstream in(tools / "calls.log");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, common::path_utf8(folder));
  }
  std::ofstream(tools / (key + ".exit")) << "1";
  EXPECT_EQ(open_folder(folder), "open 退出码 1");
  std::ofstream(tools / (key + ".err")) << "The file /Users/李/Library/Logs/Vexo does not exist.\n";
  EXPECT_EQ(open_folder(folder), "The file /Users/李/Library/Logs/Vexo does not exist.");
  EXPECT_EQ(open_address("https://example.com/a.zip"), std::nullopt);
  mac->events().set_open_program((tools / "missing-open").string());
  const auto why = open_address("https://example.com/a.zip");
  ASSERT_TRUE(why);
  EXPECT_NE(why->find("missing-open"), std::string::npos) << *why;
}

// Without a shell of this build's own (Linux without a simulated desktop) the
// desktop Qt knows opens it; it gives no reason (offscreen: it cannot).
TEST(DesktopOpen, WithoutAShellQtsDesktopGivesNoReason) {
  osb_test::qt_app();
  ScopedNoWin32 no_shell;
  testkit::TempDir dir;
  EXPECT_EQ(open_folder(dir.path()), "");
  EXPECT_EQ(open_address("https://example.com/a.zip"), "");
}

}  // namespace
