#pragma once

#include <QObject>

class QSocketNotifier;

namespace kelvane::desktop {

// Turns SIGTERM and SIGINT into a signal on the user-interface thread, so
// that a stop from the system runs the orderly shutdown. One per process.
class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;

 signals:
  void terminationRequested();

 private:
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace kelvane::desktop
