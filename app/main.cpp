#include <QApplication>

#include "app/kelo_configuration_app.h"

int main(int argc, char* argv[]) {
    QApplication qtApp(argc, argv);
    // The names the per-user profile is filed under.
    QApplication::setOrganizationName(QStringLiteral("Ostravel"));
    QApplication::setApplicationName(QStringLiteral("KeloConfiguration"));
    kelo::CKeloConfigurationApp app;
    app.InitInstance();
    return 0;
}
