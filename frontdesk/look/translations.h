#pragma once
// Qt's own texts (the buttons of message boxes and standard dialogs) in
// Chinese, like every text of the program.

#include <filesystem>
#include <optional>
#include <vector>

class QCoreApplication;

namespace frontdesk::look {

// The folders searched for "qtbase_zh_CN.qm", in order: the program's own
// "translations" folder (a shipped copy), then Qt's.
std::vector<std::filesystem::path> translation_folders(const std::filesystem::path& program_dir);

// Installs the first one found on `app`; none, with one line in the error
// log, when there is none (the buttons then stay in English).
std::optional<std::filesystem::path> install_chinese_qt_texts(QCoreApplication& app,
                                                              const std::filesystem::path& program_dir);

}  // namespace frontdesk::look
