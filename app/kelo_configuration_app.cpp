#include "app/kelo_configuration_app.h"

#include <QApplication>
#include <QMessageBox>

#include "app/app_icon.h"
#include "app/kelo_configuration_dlg.h"
#include "link/qt_serial_port.h"
#include "link/traced_serial_port.h"
#include "texts/text_table.h"

namespace kelo {

bool CKeloConfigurationApp::InitInstance(const QString& tracePath) {
    QApplication::setWindowIcon(appIcon());
    MainWindowEnvironment env;
    if (!tracePath.isEmpty()) {
        auto traced = std::make_unique<TracedSerialPort>(std::make_unique<QtSerialPortDevice>());
        QString error;
        if (!traced->openTrace(tracePath, error)) {
            // Started for a trace, the user wants one: no window that silently records nothing.
            QMessageBox::warning(
                nullptr, QString(),
                TextTable::instance().text(txt::TraceNotWritten).arg(tracePath, error));
            return false;
        }
        env.port = std::move(traced);
    }
    {
        CKeloConfigurationDlg dlg(std::move(env));
        dlg.exec();  // the result is not used
    }                // the window's destruction stores the port number
    return false;
}

}  // namespace kelo
