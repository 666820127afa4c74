// Save All reports the window's members, not what stands in the edit boxes: a typed timer
// value shows in the report only once an exchange (here Write) has moved it into the member.

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include "tests/app/app_test_support.h"

namespace kelo::test {
namespace {

QByteArray runLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("Run Timer = "))
            return line;
    return "<no run line>";
}

TEST(ReportTiming, TypedRunTimeIsReportedOnlyAfterWriteTookIt) {
    ModalAnswerer answerer;
    WindowHarness h;
    QSettings ini(h.profile.path(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Kelo Config/Comm Port"), 3);
    ini.setValue(QStringLiteral("Kelo Config/Port 3"), QStringLiteral("/tmp/kelo-test-pty"));
    ini.sync();
    h.start();
    h.widget<QAbstractButton>(ctl::ConnectButton)->click();
    ASSERT_TRUE(h.dlg->session().engine().isConnected());

    auto* run = h.widget<QLineEdit>(ctl::RunTime);
    run->selectAll();
    QTest::keyClicks(run, QStringLiteral("20"));
    ASSERT_EQ(run->text(), QStringLiteral("20"));

    h.savePath = h.path(QStringLiteral("before.txt"));
    h.widget<QAbstractButton>(ctl::SaveAllButton)->click();
    EXPECT_EQ(runLine(h.savePath), QByteArray("Run Timer = 10\r"));

    h.widget<QAbstractButton>(ctl::WriteButton)->click();
    ASSERT_TRUE(answerer.seen.empty());
    h.savePath = h.path(QStringLiteral("after.txt"));
    h.widget<QAbstractButton>(ctl::SaveAllButton)->click();
    EXPECT_EQ(runLine(h.savePath), QByteArray("Run Timer = 20\r"));
}

}  // namespace
}  // namespace kelo::test
