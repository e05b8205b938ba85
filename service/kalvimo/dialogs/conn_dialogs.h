#pragma once
// The connection dialogs: opening a connection and changing the link
// password the component sends.
//
// Control names (objectName), for scripts and tests:
//   TConnOpenForm        PortCombo (the serial ports), BaudRateCombo ("9600 б/с",
//                        "19200 б/с", "57600 б/с", "115200 б/с"), CmdTimeoutNEdit and
//                        ExtTimeoutNEdit (seconds, 0..1000), PasswordEdit (4 characters);
//                        OKBtn, CancelBtn, HelpBtn.
//   TConnChangePswdForm  PasswordEdit (4 characters); OKBtn, CancelBtn, HelpBtn.

#include <vector>

#include "platform/text/text.h"
#include "service/kalvimo/dialogs/kalvimo_dialog.h"
#include "service/zr_serial_utils.h"

class QComboBox;
class QLineEdit;

namespace fiscal::service {
class TPOSNumberEdit;
}

namespace kalvimo {

// A time-out in milliseconds as the whole seconds a dialog shows, rounded up
// (at most INT_MAX).
int TimeoutSeconds(int milliseconds);

class TConnOpenForm : public TKalvimoDialog {
 public:
  // Lists the serial ports of this computer.
  explicit TConnOpenForm(QWidget* parent = nullptr);
  // Lists `ports` (tests).
  explicit TConnOpenForm(const std::vector<fiscal::service::TPortItem>& ports,
                         QWidget* parent = nullptr);

  // In: the component's port, baud rate and the command and external-device
  // time-outs (ms); on OK they come back as chosen (time-outs in whole
  // seconds × 1000) with the link password typed.
  bool Execute(int& portNum, int& baudRate, int& internalTimeout, int& externalTimeout,
               fiscal::WideString& password);

 protected:
  bool Validate() override;

 private:
  QComboBox* port_;
  QComboBox* baud_;
  fiscal::service::TPOSNumberEdit* cmdTimeout_;
  fiscal::service::TPOSNumberEdit* extTimeout_;
  QLineEdit* password_;
};

class TConnChangePswdForm : public TKalvimoDialog {
 public:
  explicit TConnChangePswdForm(QWidget* parent = nullptr);

  // On OK: the new link password (the field starts empty).
  bool Execute(fiscal::WideString& password);

 private:
  QLineEdit* password_;
};

}  // namespace kalvimo
