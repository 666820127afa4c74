/*
 * Makes the main window's serial port, wrapped in a traffic trace when a trace path is given, and
 * runs the main window modally until it closes. A trace file that cannot be opened stops startup
 * with a warning instead of a window.
 */
#include "app/kelo_configuration_app.h"

#include <QApplication>
#include <QMessageBox>

#include "app/app_icon.h"
#include "app/kelo_configuration_dlg.h"
#include "link/qt_serial_port.h"
#include "link/traced_serial_port.h"
#include "texts/text_table.h"

namespace kelo {

std::unique_ptr<ISerialPort> makeWindowPort(const QString& tracePath, QString& error) {
    auto device = std::make_unique<QtSerialPortDevice>();
    if (tracePath.isEmpty())
        return device;
    auto traced = std::make_unique<TracedSerialPort>(std::move(device));
    QString reason;
    if (!traced->openTrace(tracePath, reason)) {
        error = TextTable::instance().text(txt::TraceNotWritten).arg(tracePath, reason);
        return nullptr;
    }
    return traced;
}

bool CKeloConfigurationApp::InitInstance(const QString& tracePath) {
    QApplication::setWindowIcon(appIcon());
    MainWindowEnvironment env;
    QString error;
    env.port = makeWindowPort(tracePath, error);
    // A null port can only come from a failed trace here; the box has no parent because no window
    // exists yet.
    if (!env.port) {
        QMessageBox::warning(nullptr, QString(), error);
        return false;
    }
    {
        CKeloConfigurationDlg dlg(std::move(env));
        dlg.exec();  // the result is not used
    }                // the window's destruction stores the port number
    return false;
}

}  // namespace kelo
