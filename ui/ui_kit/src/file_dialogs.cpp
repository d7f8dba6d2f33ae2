// File choice: the platform's own dialog where it has one; Qt's own, where
// it is used, in the dark palette (the program's style sheet alone leaves its
// lists white under near-white text).
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

#include "ui_kit/kit.h"

namespace ui_kit {

namespace {

// Qt's own list names a file's kind through words its Chinese catalogue
// lacks ("Folder") and writes dates in the system's locale ("30 Dec"): both
// in Chinese here. The native dialogs speak the system's language already.
class ChineseFileNames final : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (!files || role != Qt::DisplayRole || (index.column() != KIND && index.column() != MODIFIED))
      return QIdentityProxyModel::data(index, role);
    const QModelIndex at = mapToSource(index);
    if (index.column() == MODIFIED)
      return QLocale(QLocale::Chinese, QLocale::China).toString(files->lastModified(at), QLocale::ShortFormat);
    if (files->isDir(at)) return QStringLiteral("文件夹");
    const QString suffix = files->fileInfo(at).suffix();
    return suffix.isEmpty() ? QStringLiteral("文件") : suffix + QStringLiteral(" 文件");
  }

 private:
  static constexpr int KIND = 2, MODIFIED = 3;  // QFileSystemModel's columns
};

QString sheet() {
  auto c = [](const char* name, const char* fallback) { return QString::fromStdString(palette_value(name, fallback)); };
  const QString bg = c("BG_BASE", "#0f131b"), card = c("GLASS_CARD2", "#1d2330"), border = c("CARD_BORDER", "#2a3140"),
                text = c("TXT_PRIMARY", "#e5e7eb"), muted = c("TXT_SECOND", "#9ca3af"), accent = c("ACCENT", "#3b82f6");
  return QString(
             "QFileDialog{background:%1;color:%4;}"
             "QFileDialog QLabel{color:%5;background:transparent;}"
             "QFileDialog QListView,QFileDialog QTreeView,QFileDialog QLineEdit,QFileDialog QComboBox{"
             "background:%2;color:%4;border:1px solid %3;selection-background-color:%6;selection-color:#ffffff;}"
             "QFileDialog QHeaderView{background:%1;}"
             "QFileDialog QHeaderView::section{background:%1;color:%5;border:none;padding:3px;}"
             "QFileDialog QComboBox QAbstractItemView{background:%2;color:%4;}"
             "QFileDialog QToolButton{background:%2;color:%4;border:1px solid %3;border-radius:4px;}")
      .arg(bg, card, border, text, muted, accent);
}

QString ask(QWidget* parent, const QString& title, const QString& start, const QString& filter, bool save) {
  QFileDialog d(parent, title, start, filter);
  d.setObjectName("kitFileDialog");
  d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  d.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // A native dialog ignores the sheet; Qt's own takes it.
  d.setStyleSheet(sheet());
  d.setProxyModel(new ChineseFileNames(&d));
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
  return d.selectedFiles().first();
}

}  // namespace

QString open_file_name(QWidget* parent, const QString& title, const QString& start, const QString& filter) {
  return ask(parent, title, start, filter, false);
}

QString save_file_name(QWidget* parent, const QString& title, const QString& start, const QString& filter) {
  return ask(parent, title, start, filter, true);
}

}  // namespace ui_kit
