#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <stop_token>

#include "core/records/record_action_env.h"

namespace kelvane::desktop {

class ProgressStatusForm;

// Runs a long action on a worker thread while the progress window shows
// with a cancel button and this thread's events keep running (the recorder's
// timers, repaints, the worker's questions). Lives on the user-interface
// thread.
class ProgressRunner : public QObject {
  Q_OBJECT

 public:
  explicit ProgressRunner(QObject* parent = nullptr);

  // Runs `work` on a worker and returns when it has ended. `progress` (may be
  // null) shows meanwhile with the percentage done; with a `status` its
  // status text reads `status`, then `status` + " (n%)" as the work goes on.
  // The cancel button stops the work's stop token.
  void Run(ProgressStatusForm* progress,
           const std::function<void(const core::records::ActionProgress&)>& work,
           const QString& status = {});
  // From the worker: runs `task` on this object's thread and waits for it;
  // false when it did not run (stopped, or this object went away).
  bool OnUiThread(std::function<void()> task, const std::stop_token& stop);

  // Whether a worker runs.
  bool Busy() const { return busy_; }

 private:
  bool busy_ = false;
};

}  // namespace kelvane::desktop
