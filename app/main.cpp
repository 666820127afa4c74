/*
 * Starts the program: makes the Qt application, names it for the per-user profile, reads an
 * optional --trace file name and passes it to the application's InitInstance.
 */
#include <QApplication>
#include <QCommandLineParser>

#include "app/kelo_configuration_app.h"
#include "kelo_version.h"

int main(int argc, char* argv[]) {
    QApplication qtApp(argc, argv);
    // The names the per-user profile is filed under.
    QApplication::setOrganizationName(QString::fromLatin1(kelo::kOrganisationName));
    QApplication::setApplicationName(QString::fromLatin1(kelo::kApplicationName));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("KELO Configuration"));
    parser.addHelpOption();
    const QCommandLineOption trace(QStringLiteral("trace"),
                                   QStringLiteral("Write the serial traffic to <file>."),
                                   QStringLiteral("file"));
    parser.addOption(trace);
    // process() answers --help and unknown options itself and exits before any window is built.
    parser.process(qtApp);

    kelo::CKeloConfigurationApp app;
    app.InitInstance(parser.value(trace));
    return 0;
}
