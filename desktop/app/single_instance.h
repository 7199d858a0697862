#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

namespace kelvane::desktop {

// One Sorvic per user: a lock file plus a local socket in `folder`. The
// first start takes the lock and listens; a later start finds the lock
// held, sends its program path over the socket and ends. The running
// instance asks for its window only when that path is its own (a copy of
// the program elsewhere ends silently). A lock left by a killed instance is
// taken over.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  SingleInstance(const QString& folder, QString program_path, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this process is now the running instance; false when another
  // runs (it has been told) or the folder cannot be used.
  bool Start();

  // The user's private runtime folder.
  static QString DefaultFolder();

 signals:
  void restoreRequested();

 private:
  void Accept();

  QString lock_path_;
  QString socket_path_;
  QString program_path_;
  QLockFile lock_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace kelvane::desktop
