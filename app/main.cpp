#include <QApplication>

#include "app/kelo_configuration_app.h"
#include "kelo_version.h"

int main(int argc, char* argv[]) {
    QApplication qtApp(argc, argv);
    // The names the per-user profile is filed under.
    QApplication::setOrganizationName(QString::fromLatin1(kelo::kOrganisationName));
    QApplication::setApplicationName(QString::fromLatin1(kelo::kApplicationName));
    kelo::CKeloConfigurationApp app;
    app.InitInstance();
    return 0;
}
