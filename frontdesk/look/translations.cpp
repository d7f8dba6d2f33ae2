#include "look/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "common/paths.h"
#include "common/trace.h"

namespace frontdesk::look {

std::vector<std::filesystem::path> translation_folders(const std::filesystem::path& program_dir) {
  std::vector<std::filesystem::path> out;
  if (!program_dir.empty()) out.push_back(program_dir / "translations");
  const QString qt = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!qt.isEmpty()) out.push_back(common::utf8_path(qt.toStdString()));
  return out;
}

std::optional<std::filesystem::path> install_chinese_qt_texts(QCoreApplication& app,
                                                              const std::filesystem::path& program_dir) {
  for (const auto& folder : translation_folders(program_dir)) {
    auto* translator = new QTranslator(&app);
    if (translator->load("qtbase_zh_CN", QString::fromStdString(common::path_utf8(folder)))) {
      app.installTranslator(translator);
      return folder / "qtbase_zh_CN.qm";
    }
    delete translator;
  }
  VEXO_TRACE("Qt Chinese texts missing", "qtbase_zh_CN.qm in no translations folder");
  return std::nullopt;
}

}  // namespace frontdesk::look
