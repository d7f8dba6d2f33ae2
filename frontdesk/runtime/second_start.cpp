#include "runtime/second_start.h"

#include <QProcess>
#include <QtGlobal>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "common/env.h"

namespace frontdesk {

namespace {

constexpr char SECOND_START[] = "VEXO_SECOND_START";

}  // namespace

bool take_second_start_mark() {
  const bool marked = common::env_utf8(SECOND_START).value_or("") == "1";
  // The programs this run starts (the update's relaunch among them) are
  // first starts again.
  qunsetenv(SECOND_START);
  return marked;
}

bool start_second_copy(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  QProcess process;
  process.setProgram(QString::fromStdString(argv.front()));
  QStringList args;
  for (std::size_t i = 1; i < argv.size(); ++i) args << QString::fromStdString(argv[i]);
  process.setArguments(args);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(SECOND_START), QStringLiteral("1"));
  process.setProcessEnvironment(env);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  detail::prepare_copy(process);
  return process.startDetached();
}

}  // namespace frontdesk
