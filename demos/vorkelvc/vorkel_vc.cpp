// VorkelVC: the dialog application hosting VorkelFPrtX.
//   vorkelvc [--register LIBRARY]   (registers the library's classes first)
#include <QApplication>
#include <cstring>

#include "demos/vorkelvc/vorkel_vc_dlg.h"
#include "platform/automation/com_server.h"
#include "platform/ui_qt/qt_ui_services.h"

namespace vorkvc {

// The application object: runs the main dialog modally and ends.
class CVorkelVCApp {
 public:
  int InitInstance(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("VorkelVC"));
    fiscal::QtUiServices ui;
    fiscal::ScopedUiServices scoped(ui);
    if (argc == 3 && std::strcmp(argv[1], "--register") == 0 &&
        fiscal::automation::Failed(fiscal::automation::RegisterServerLibrary(argv[2], true))) {
      ui.MessageBox(u"Не удалось зарегистрировать VorkelFPrtX", u"", fiscal::mb::MB_ICONERROR);
      return 1;
    }
    try {
      CVorkelVCDlg dialog(CVorkel::CreateByClassId());
      dialog.exec();
    } catch (const fiscal::Exception& e) {
      ui.MessageBox(e.Message(), u"", fiscal::mb::MB_ICONERROR);
      return 1;
    }
    return 0;
  }
};

}  // namespace vorkvc

int main(int argc, char** argv) { return vorkvc::CVorkelVCApp().InitInstance(argc, argv); }
