#include "runtime/single_instance.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMainWindow>
#include <QPointer>

#include "common/paths.h"
#include "common/trace.h"
#include "runtime/single_instance_bell.h"

namespace frontdesk {

namespace {

constexpr int CONNECT_MS = 500;
constexpr int ANSWER_MS = 2000;

std::string user_folder_text() {
  try {
    return common::path_utf8(common::user_base_dir());
  } catch (const std::exception&) {
    return "no-user-folder";
  }
}

enum class Reach { nobody, answered, busy };

// Asks the copy listening on `key` to come to the front. A copy that took
// the request but did not answer in time is busy, not gone: it reads the
// request once its window thread is free. (On Windows a second copy could
// listen on the same name beside it, so a late answer must not start one.)
Reach ask_running_copy(const QString& key) {
  QLocalSocket socket;
  socket.connectToServer(key);
  if (!socket.waitForConnected(CONNECT_MS)) return Reach::nobody;
  socket.write(RAISE_REQUEST.data(), static_cast<qint64>(RAISE_REQUEST.size()));
  if (!socket.waitForBytesWritten(CONNECT_MS)) return Reach::busy;
  QByteArray answer;
  while (answer.size() < static_cast<qsizetype>(RAISE_ANSWER.size()) && socket.waitForReadyRead(ANSWER_MS))
    answer += socket.read(static_cast<qint64>(RAISE_ANSWER.size()) - answer.size());
  if (answer.toStdString() == RAISE_ANSWER) return Reach::answered;
  if (answer.isEmpty() && socket.state() == QLocalSocket::ConnectedState) return Reach::busy;
  return Reach::nobody;
}

// Whether a running copy was reached; a busy one also gets the bell, which
// outlives this start where its request does not.
bool reached_running_copy(const std::string& key) {
  const Reach reach = ask_running_copy(QString::fromStdString(key));
  if (reach == Reach::busy) ring_raise_bell(key);
  return reach != Reach::nobody;
}

}  // namespace

bool is_raise_request(std::string_view bytes) { return bytes == RAISE_REQUEST; }

RequestRead read_request(std::string& got, std::string_view chunk) {
  if (got.size() + chunk.size() > MAX_REQUEST_BYTES) return RequestRead::refuse;
  got.append(chunk);
  if (is_raise_request(got)) return RequestRead::raise;
  return RAISE_REQUEST.starts_with(got) ? RequestRead::more : RequestRead::refuse;
}

std::string instance_key() {
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(user_folder_text()), QCryptographicHash::Sha256).toHex();
  return "VexoAssistant-" + digest.left(16).toStdString();
}

std::string instance_suffix(const std::filesystem::path& folder) {
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(common::path_utf8(folder)), QCryptographicHash::Sha256)
          .toHex();
  return digest.left(12).toStdString();
}

SingleInstance::SingleInstance(std::string key) : key_(std::move(key)) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

bool SingleInstance::listening() const { return server_ && server_->isListening(); }

bool SingleInstance::claim(std::function<void()> on_raise) {
  on_raise_ = std::move(on_raise);
  const QString key = QString::fromStdString(key_);
  if (reached_running_copy(key_)) return false;
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(key)) {
    // A socket file left by a copy that died holds the name; a live copy
    // would have answered above.
    QLocalServer::removeServer(key);
    if (!server_->listen(key)) {
      if (reached_running_copy(key_)) return false;
      VEXO_TRACE("single-instance listen failed", server_->errorString().toStdString());
      return true;
    }
  }
  QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
      auto got = std::make_shared<std::string>();
      QPointer<QLocalSocket> guard(peer);
      // A copy that gave up waiting has closed its end by the time a busy
      // window thread gets here; its request is still buffered (not on
      // Windows: the bell stands in there), so read what is there now and
      // again on disconnect, not only on readyRead.
      auto serve = [this, guard, got] {
        if (!guard) return;
        while (guard->bytesAvailable() > 0) {
          const QByteArray chunk = guard->read(static_cast<qint64>(MAX_REQUEST_BYTES + 1));
          switch (read_request(*got, std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())))) {
            case RequestRead::more:
              continue;
            case RequestRead::refuse:
              guard->abort();
              return;
            case RequestRead::raise:
              got->clear();
              if (guard->state() == QLocalSocket::ConnectedState) {
                guard->write(RAISE_ANSWER.data(), static_cast<qint64>(RAISE_ANSWER.size()));
                guard->flush();
                guard->disconnectFromServer();
              }
              if (on_raise_) on_raise_();
              return;
          }
        }
      };
      QObject::connect(peer, &QLocalSocket::readyRead, peer, serve);
      QObject::connect(peer, &QLocalSocket::disconnected, peer, [guard, serve] {
        serve();
        if (guard) guard->deleteLater();
      });
      serve();
    }
  });
  bell_ = hang_raise_bell(key_, server_.get(), [this] {
    if (on_raise_) on_raise_();
  });
  return true;
}

void bring_main_windows_to_front() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!qobject_cast<QMainWindow*>(w)) continue;
    if (w->isMinimized()) w->showNormal();
    w->show();
    w->raise();
    w->activateWindow();
  }
}

}  // namespace frontdesk
