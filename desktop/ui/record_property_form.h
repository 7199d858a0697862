#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/model/call_log_info.h"

namespace Ui {
class RecLogPropertyForm;
}

namespace kelvane::desktop {

// The texts the properties dialog shows for a call's direction; `unknown`
// also stands for empty fields and a recording that cannot be found.
struct CallTypeTexts {
  QString inbound;
  QString outbound;
  QString missed;
  QString unknown;
  QString outbound_unanswered;
};

// The full path of a recording from its stored path, or empty when no such
// file is found.
using WavePathResolver = std::function<std::string(std::string_view stored)>;

// Shows every field of one call record and the size of its recording. The
// caller sets a copy of the record and the direction texts before each
// showing; nothing is read back.
class TRecLogPropertyForm : public QDialog {
  Q_OBJECT

 public:
  explicit TRecLogPropertyForm(WavePathResolver resolve, QWidget* parent = nullptr);
  ~TRecLogPropertyForm() override;

  void SetRecord(const core::ACallLogInfo& record, const CallTypeTexts& texts);
  // Shows the set record in the fields (done on every show). A record with
  // ID -1 leaves the fields as they are.
  void FillFields();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FillRecording();

  std::unique_ptr<Ui::RecLogPropertyForm> ui_;
  WavePathResolver resolve_;
  core::ACallLogInfo record_;
  CallTypeTexts texts_;
};

}  // namespace kelvane::desktop
