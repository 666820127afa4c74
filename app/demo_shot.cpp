// Demo helper, not part of the product: shows the real main window, presses Connect, waits
// until the Connect batch has been worked off and one idle cycle has refreshed the window,
// and saves a picture of the window.
//
//   kelo-demo-shot OUTPUT.png [PORT-NUMBER]
//
// The port number defaults to the one in the profile. Exit code 0 on success; 1 when the
// link did not come up or the batch did not finish within 30 s (a picture is saved anyway).

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

#include "app/kelo_configuration_dlg.h"
#include "kelo_version.h"
#include "link/msg_stack.h"
#include "protocol/machine_session.h"

int main(int argc, char* argv[]) {
    QApplication qtApp(argc, argv);
    QApplication::setOrganizationName(QString::fromLatin1(kelo::kOrganisationName));
    QApplication::setApplicationName(QString::fromLatin1(kelo::kApplicationName));
    if (argc < 2) {
        std::fprintf(stderr, "usage: kelo-demo-shot OUTPUT.png [PORT-NUMBER]\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);

    kelo::CKeloConfigurationDlg dlg;
    kelo::MachineSession& session = dlg.session();
    if (argc > 2) {
        session.settings().values.portNumber = QString::fromLocal8Bit(argv[2]).toInt();
        session.settings().showInControls();
    }
    dlg.show();

    // A message box would wait for a user who is not there: note its text and close it.
    QStringList messages;
    QTimer dismisser;
    QObject::connect(&dismisser, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            messages << box->text();
            box->done(QMessageBox::Ok);
        }
    });
    dismisser.start(50);

    enum class Phase { Connecting, Settling, Done };
    Phase phase = Phase::Connecting;
    bool ok = false;
    QElapsedTimer clock;
    clock.start();
    qint64 batchDoneAt = 0;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        const kelo::ExchangeEngine& engine = session.engine();
        if (phase == Phase::Connecting) {
            if (!engine.isConnected() || clock.elapsed() > 30000) {
                phase = Phase::Done;
            } else if (session.stack().GetCount() == 0 && engine.awaitingReplyTo() == 0) {
                phase = Phase::Settling;  // Connect batch done; let one idle cycle show
                batchDoneAt = clock.elapsed();
            }
        } else if (phase == Phase::Settling && clock.elapsed() - batchDoneAt > 2000) {
            ok = engine.isConnected();
            phase = Phase::Done;
        }
        if (phase == Phase::Done)
            QApplication::exit(0);
    });

    QTimer::singleShot(200, [&] {
        dlg.OnConnect();
        watcher.start(10);
    });
    QApplication::exec();

    for (const QString& message : messages) {
        std::fprintf(stderr, "message box: %s\n", qPrintable(message));
    }
    if (!dlg.grab().save(output, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return 1;
    }
    if (!ok)
        std::fprintf(stderr, "the Connect batch did not complete\n");
    return ok ? 0 : 1;
}
