#include "app/kelo_configuration_app.h"

#include <QApplication>

#include "app/app_icon.h"
#include "app/kelo_configuration_dlg.h"

namespace kelo {

bool CKeloConfigurationApp::InitInstance() {
    QApplication::setWindowIcon(appIcon());
    {
        CKeloConfigurationDlg dlg;
        dlg.exec();  // the result is not used
    }                // the window's destruction stores the port number
    return false;
}

}  // namespace kelo
