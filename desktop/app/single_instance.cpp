/*
 * Lets the lock file decide which process runs; the socket only carries the message between them.
 * Start() either takes the lock and listens, or sends one line to the holder, where Accept() reads
 * it and emits restoreRequested() on a match.
 */
#include "single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace kelvane::desktop {
namespace {

constexpr int kConnectTimeoutMs = 2000;
constexpr qsizetype kMaxRequest = 4096;

}  // namespace

// lock_ is built from lock_path_, so lock_path_ must stay declared before it in the class.
SingleInstance::SingleInstance(const QString& folder, QString program_path, QObject* parent)
    : QObject(parent),
      lock_path_(QDir(folder).filePath(QStringLiteral("sorvic.lock"))),
      socket_path_(QDir(folder).filePath(QStringLiteral("sorvic.sock"))),
      program_path_(std::move(program_path)),
      lock_(lock_path_) {
  // A running instance holds the lock for as long as it lives; only a lock
  // whose process is gone counts as stale.
  lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

QString SingleInstance::DefaultFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

bool SingleInstance::Start() {
  QDir().mkpath(QFileInfo(lock_path_).absolutePath());
  if (lock_.tryLock(0)) {
    // The lock is ours: a socket left by a killed instance can go.
    QLocalServer::removeServer(socket_path_);
    server_ = std::make_unique<QLocalServer>();
    // The option takes effect when listen() creates the socket, so it is set first.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::Accept);
    server_->listen(socket_path_);
    return true;
  }
  // The waits work without a running event loop; each may block for 2 seconds.
  QLocalSocket socket;
  socket.connectToServer(socket_path_);
  if (socket.waitForConnected(kConnectTimeoutMs)) {
    socket.write(program_path_.toUtf8() + '\n');
    socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
  }
  return false;
}

void SingleInstance::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      // The path may arrive in pieces. Until its newline is there the next readyRead is awaited,
      // but a sender with more than 4096 unread bytes and no newline is dropped.
      if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequest) socket->abort();
        return;
      }
      const QString path = QString::fromUtf8(socket->readLine(kMaxRequest)).trimmed();
      socket->disconnectFromServer();
      if (path == program_path_) emit restoreRequested();
    });
  }
}

}  // namespace kelvane::desktop
