// The Ports dialog on the real window: adapters from a fake device list (nodes and by-id
// links in a temporary folder), chosen with the keyboard, stored by their stable path and
// read back at the next start; the device label following plug and unplug while the dialog
// is open; "Port open failed" naming the adapters present; and a layout that cuts nothing.
// Run once more with QT_SCALE_FACTOR=2 (see tests/CMakeLists.txt).
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <condition_variable>
#include <mutex>

#include "app/ports_dialog.h"
#include "tests/app/app_test_support.h"
#include "tests/support/qt_printers.h"

namespace kelo::test {
namespace {

#ifndef Q_OS_WIN

// The fake adapters' by-id link names. The two Prolific links differ only in their serial, and the
// first test picks the second twin by that serial, "BBB2".
const QString kFtdiLink = QStringLiteral("usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0");
const QString kTwinALink = QStringLiteral("usb-Prolific_USB-Serial_Controller_AAA1-if00-port0");
const QString kTwinBLink = QStringLiteral("usb-Prolific_USB-Serial_Controller_BBB2-if00-port0");
const QString kAcmLink = QStringLiteral("usb-Arduino__www.arduino.cc__Uno_7573-if00");

// Builds only the USB identity of an adapter: hasUsbId is set and the manufacturer is fixed.
// systemLocation and stablePath stay unset here; the layout test's device lambda fills them in.
SerialDeviceInfo usb(const char* description, const char* serial, quint16 vid, quint16 pid) {
    SerialDeviceInfo info;
    info.description = QString::fromLatin1(description);
    info.manufacturer = QStringLiteral("Maker");
    info.serialNumber = QString::fromLatin1(serial);
    info.hasUsbId = true;
    info.vendorId = vid;
    info.productId = pid;
    return info;
}

// The members are built in declaration order: answerer, h, dev, enumerator. So dev and enumerator
// can call h.path(), which needs h built first. They are destroyed in reverse order, leaving h
// last, which is why the destructor ends the window early.
class PortsDialogTest : public ::testing::Test {
protected:
    // dev is rooted at the harness's "fake" folder, and the enumerator reads its "fake/by-id"
    // subfolder. Both paths come from h.
    PortsDialogTest() : dev(h.path(QStringLiteral("fake"))) {}
    // The window, and the Ports dialog's reading of the device list with it, must end before
    // the fake list it reads: a reading still running at the end of a test read a destroyed
    // enumerator.
    ~PortsDialogTest() override { h.destroy(); }

    // The window on the fake list; its profile is the harness's, kept across starts.
    void start() {
        // The environment hook points the window's device reading at this fixture's fake
        // enumerator rather than the system's.
        h.start(QStringLiteral("0409"),
                [this](CKeloConfigurationDlg::Environment& env) { env.ports = &enumerator; });
        h.dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(h.dlg.get()));
    }
    // The order here sets the device list's rows 0 to 4. Row 3 is the second Prolific twin, and
    // row 4, ttyS4, has no by-id link and no USB info. The first test's row checks rely on this
    // order.
    std::vector<SerialDeviceInfo> adapters() const {
        return {
            dev.plug("ttyUSB0", kFtdiLink, usb("FT232R USB UART", "A10K1234", 0x0403, 0x6001)),
            dev.plug("ttyACM0", kAcmLink, usb("Uno", "7573", 0x2341, 0x0043)),
            dev.plug("ttyUSB1", kTwinALink, usb("USB-Serial Controller", "AAA1", 0x067b, 0x2303)),
            dev.plug("ttyUSB2", kTwinBLink, usb("USB-Serial Controller", "BBB2", 0x067b, 0x2303)),
            dev.plug("ttyS4", {}),
        };
    }
    // Presses "Ports..." and waits for the first list.
    PortsDialog* openDialog(int rows) {
        // The dialog's device list fills only after its reading ends, so this waits up to 3 s for
        // the expected row count. A wrong count fails the test, but the dialog is still returned.
        QTest::mouseClick(h.widget<QPushButton>(ctl::PortsButton), Qt::LeftButton);
        PortsDialog* dialog = h.dlg->portsDialog();
        EXPECT_NE(dialog, nullptr);
        // EXPECT is used rather than ASSERT because a gtest ASSERT can only appear in a function
        // returning void. Callers then ASSERT_NE on the result.
        if (dialog == nullptr)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return dialog->deviceList()->topLevelItemCount() == rows; }, 3000));
        return dialog;
    }
    // The tool tip is read rather than the text, because the layout-related check compares only
    // the tail of the visible text.
    QString label() const {
        return h.dlg->findChild<QLabel*>(QStringLiteral("portDevice"))->toolTip();
    }
    QString portBox() const { return h.widget<QLineEdit>(ctl::PortNumber)->text(); }

    ModalAnswerer answerer;
    WindowHarness h;
    FakeDevFolder dev;
    FakePortEnumerator enumerator{h.path(QStringLiteral("fake/by-id"))};
};

TEST_F(PortsDialogTest, KeyboardChoiceIsStoredByIdAndReadBackAtTheNextStart) {
    enumerator.setDevices(adapters());
    start();
    PortsDialog* dialog = openDialog(5);
    ASSERT_NE(dialog, nullptr);
    QTreeWidget* list = dialog->deviceList();
    // Column 4 holds vendor and product as lowercase hex: 0x067b and 0x2303 give "067b:2303".
    // Column 5 holds the by-id link, which is empty for ttyS4.
    EXPECT_EQ(list->topLevelItem(3)->text(4), "067b:2303");
    EXPECT_EQ(list->topLevelItem(3)->text(5), dev.link(kTwinBLink));
    EXPECT_EQ(list->topLevelItem(4)->text(5), "");

    // In the device list, down to the second of the twins; then the number 6.
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    list->setFocus();
    // Home selects row 0, then three Downs reach row 3, the BBB2 twin. Column 3 holds the serial.
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->selectedItems().front()->text(3), "BBB2");
    auto* number = dialog->findChild<QComboBox*>(QStringLiteral("portsNumber"));
    number->setFocus();
    // Typing 6 in the number combo makes 6 the dialog's current number.
    QTest::keyClick(number, Qt::Key_6);
    EXPECT_EQ(dialog->currentNumber(), 6);
    // Alt+U: "&Use for this port".
    QTest::keyClick(dialog->windowHandle(), Qt::Key_U, Qt::AltModifier);
    (void)QTest::qWaitFor([&] { return portBox() == "6"; });  // a mnemonic clicks after a moment

    // The profile key "Port 6" holds the by-id link, not the node ttyUSB2.
    EXPECT_EQ(h.profile.readString("Kelo Config", "Port 6"), dev.link(kTwinBLink));
    EXPECT_EQ(portBox(), "6");
    EXPECT_EQ(label(), "COM6 opens " + dev.link(kTwinBLink));
    // Number list rows start at number 1, so row 5 is number 6. It shows the link followed by the
    // description and serial in parentheses.
    EXPECT_EQ(dialog->numberList()->topLevelItem(5)->text(1),
              dev.link(kTwinBLink) + " (USB-Serial Controller, BBB2)");

    // "Default" (Alt+D) gives the number its default device back.
    QTest::keyClick(dialog->windowHandle(), Qt::Key_D, Qt::AltModifier);
    (void)QTest::qWaitFor([&] { return h.profile.readString("Kelo Config", "Port 6").isEmpty(); });
    EXPECT_EQ(h.profile.readString("Kelo Config", "Port 6"), "");
    // With the key cleared, number 6 falls back to /dev/ttyUSB5 (number n maps to ttyUSB n-1). The
    // fake list has no such node, so it is marked not present.
    EXPECT_EQ(dialog->numberList()->topLevelItem(5)->text(1), "/dev/ttyUSB5 \u00b7 not present");

    // Chosen again, by clicking this time; the next start shows number and device.
    list->setCurrentItem(list->topLevelItem(3));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("portsUse")), Qt::LeftButton);
    // The profile outlives destroy() and start(), so the checks below see what was read back at
    // the next start.
    h.destroy();
    start();
    EXPECT_EQ(portBox(), "6");
    EXPECT_EQ(label(), "COM6 opens " + dev.link(kTwinBLink));
    // Only the last ten characters of the visible text are compared, leaving its front free.
    EXPECT_EQ(h.dlg->findChild<QLabel*>(QStringLiteral("portDevice"))->text().right(10),
              dev.link(kTwinBLink).right(10));
}

TEST_F(PortsDialogTest, LabelAndListFollowPlugAndUnplugWhileOpen) {
    std::vector<SerialDeviceInfo> devices = adapters();
    enumerator.setDevices(devices);
    start();
    PortsDialog* dialog = openDialog(5);
    ASSERT_NE(dialog, nullptr);
    // Row 0 is the FTDI adapter on ttyUSB0. The expected "COM1" shows the dialog's number is 1
    // when Use is pressed.
    dialog->deviceList()->setCurrentItem(dialog->deviceList()->topLevelItem(0));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("portsUse")), Qt::LeftButton);
    auto* deviceLabel = h.dlg->findChild<QLabel*>(QStringLiteral("portDevice"));
    // The label's tool tip (and accessible description) carries the whole text.
    auto shows = [&](const QString& opened) {
        return QTest::qWaitFor([&] { return deviceLabel->toolTip() == "COM1 opens " + opened; },
                               2500);
    };
    const QString present = dev.link(kFtdiLink);
    const QString missing = present + " \u00b7 not present";
    EXPECT_TRUE(shows(present));

    // The fake folder and the enumerator's list are kept apart, so an unplug changes both.
    dev.unplug("ttyUSB0", kFtdiLink);
    // The FTDI adapter is the first entry of adapters(), so erasing begin() drops exactly it.
    devices.erase(devices.begin());
    enumerator.setDevices(devices);
    EXPECT_TRUE(shows(missing));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return dialog->deviceList()->topLevelItemCount() == 4; }, 2500));
    EXPECT_EQ(dialog->numberList()->topLevelItem(0)->text(1),
              dev.link(kFtdiLink) + " \u00b7 not present");

    // Plugging it back in at the front restores the original list order.
    devices.insert(devices.begin(), dev.plug("ttyUSB0", kFtdiLink,
                                             usb("FT232R USB UART", "A10K1234", 0x0403, 0x6001)));
    enumerator.setDevices(devices);
    EXPECT_TRUE(shows(present));

    // Closed, the dialog stops reading the list.
    QTest::keyClick(dialog, Qt::Key_Escape);
    // The 100 ms wait lets a reading already under way finish before the count is taken. The count
    // must then stay the same through 1.5 s.
    QTest::qWait(100);
    const int reads = enumerator.reads();
    QTest::qWait(1500);
    EXPECT_EQ(enumerator.reads(), reads);
}

TEST_F(PortsDialogTest, PortOpenFailedNamesTheAdaptersPresent) {
    const QString reason = QStringLiteral(
        "/dev/ttyUSB6: no such device. Check that the USB adapter is plugged in and that the "
        "port number is right.");
    // With an empty device list, the message is just "Port open failed" and the reason, with no
    // adapter line.
    enumerator.setDevices({});
    start();
    // These set the fake port to fail every open with this reason. The reason text is fixed here
    // and does not depend on the number typed.
    h.port->openSucceeds = false;
    h.port->openError = reason;
    h.widget<QLineEdit>(ctl::PortNumber)->selectAll();
    QTest::keyClicks(h.widget<QLineEdit>(ctl::PortNumber), "7");
    h.dlg->OnConnect();
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen.back().text, "Port open failed\n" + reason);

    // The second adapter has no by-id link and an empty serial. The expected message leaves the
    // serial out for it and says "no port number".
    enumerator.setDevices({dev.plug("ttyACM0", kAcmLink, usb("Uno", "7573", 0x2341, 0x0043)),
                           dev.plug("ttyUSB0", {}, usb("FT232R USB UART", "", 0x0403, 0x6001))});
    // Mapping Port 2 to the Uno's link is what makes the message tag that adapter with "(port 2)".
    h.profile.writeString("Kelo Config", "Port 2", dev.link(kAcmLink));
    h.dlg->OnConnect();
    ASSERT_EQ(answerer.seen.size(), 2u);
    EXPECT_EQ(answerer.seen.back().text,
              "Port open failed\n" + reason + "\nSerial adapters present: " + dev.node("ttyACM0") +
                  ", Uno, 7573 (port 2); " + dev.node("ttyUSB0") +
                  ", FT232R USB UART (no port number). Pick the machine's adapter with Ports...");
}

// A system list that hangs until the test lets it go.
class HangingEnumerator final : public IPortEnumerator {
public:
    // Each call blocks until release(), counting its start under the lock so started() can tell
    // when a reading is under way. Once released, it returns an empty list.
    std::vector<SerialDeviceInfo> availablePorts() const override {
        std::unique_lock lock(m_mutex);
        ++m_started;
        // The predicate form handles spurious wakeups and also returns at once if release()
        // already ran.
        m_changed.wait(lock, [this] { return m_released; });
        return {};
    }
    void release() {
        // The flag is set under the same mutex the waiters use, so no waiter can miss it between
        // its check and its wait. notify_all wakes every blocked reading.
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    int started() const {
        const std::lock_guard lock(m_mutex);
        return m_started;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    // This is mutable because the const availablePorts() increments it. m_released is written only
    // by the non-const release().
    mutable int m_started = 0;
    bool m_released = false;
};

TEST_F(PortsDialogTest, ASlowDeviceListHoldsUpNeitherTheWindowNorTheExchange) {
    HangingEnumerator slow;
    // Comm Port 1 with no stored path opens the default node /dev/ttyUSB0, as checked below.
    h.profile.writeInt("Kelo Config", "Comm Port", 1);
    h.start(QStringLiteral("0409"),
            [&](CKeloConfigurationDlg::Environment& env) { env.ports = &slow; });
    h.dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.dlg.get()));
    h.dlg->OnConnect();
    ASSERT_TRUE(h.dlg->session().engine().isConnected());
    h.dlg->OnPorts();
    ASSERT_NE(h.dlg->portsDialog(), nullptr);
    // Waiting for the first reading to start ensures the dialog's reading is actually hung before
    // the exchange is measured.
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.started() == 1; }));
    // While the list hangs, the exchange goes on at its tick: a frame every 240 ms.
    const size_t before = h.port->framesWritten().size();
    QTest::qWait(1200);
    // At 240 ms a frame, 1200 ms gives about five frames. Requiring three leaves room for timer
    // jitter.
    EXPECT_GE(h.port->framesWritten().size(), before + 3);
    EXPECT_TRUE(h.dlg->session().engine().isConnected());
    EXPECT_EQ(h.port->openedName, "/dev/ttyUSB0");  // the list never touches the line
    // The reading must be released before destroy(), which waits for it and would otherwise block
    // forever.
    slow.release();
    h.destroy();  // the dialog waits for its reading, then goes with the window
}

// Scale 1 here, scale 2 in the second run of this program. Devices as a real system lists
// them: the node names and by-id paths are as long as they get.
TEST_F(PortsDialogTest, LayoutCutsNothingAndEverythingHasAName) {
    // The scale is empty in the first run, so the pixel-ratio check and the screenshot suffix fall
    // back to scale 1.
    const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
    auto device = [](const char* node, const char* byId, SerialDeviceInfo info) {
        info.systemLocation = QString::fromLatin1(node);
        // An empty by-id name gives no stable path, as with ttyS4.
        info.stablePath = byId[0] != 0 ? "/dev/serial/by-id/" + QString::fromLatin1(byId) : "";
        return info;
    };
    FakePortEnumerator system;
    system.setDevices({
        device("/dev/ttyUSB0", "usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0",
               usb("FT232R USB UART", "A10K1234", 0x0403, 0x6001)),
        device("/dev/ttyACM0", "usb-Arduino__www.arduino.cc__0043_7573530303035161F1A1-if00",
               usb("Arduino Uno", "7573530303035161F1A1", 0x2341, 0x0043)),
        device("/dev/ttyUSB1", "usb-Prolific_Technology_Inc._USB-Serial_Controller_AAA1-if00-port0",
               usb("USB-Serial Controller", "AAA1", 0x067b, 0x2303)),
        device("/dev/ttyUSB2", "usb-Prolific_Technology_Inc._USB-Serial_Controller_BBB2-if00-port0",
               usb("USB-Serial Controller", "BBB2", 0x067b, 0x2303)),
        device("/dev/ttyS4", "", {}),
    });
    // Port 1 is mapped to the FTDI link, so the dialog opens on number 1 with ttyUSB0 preselected.
    // Port 3 gives the number list a second stored long path.
    h.profile.writeInt("Kelo Config", "Comm Port", 1);
    h.profile.writeString("Kelo Config", "Port 1",
                          "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0");
    h.profile.writeString(
        "Kelo Config", "Port 3",
        "/dev/serial/by-id/usb-Prolific_Technology_Inc._USB-Serial_Controller_BBB2-if00-port0");
    h.start(QStringLiteral("0409"),
            [&](CKeloConfigurationDlg::Environment& env) { env.ports = &system; });
    h.dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.dlg.get()));
    PortsDialog* dialog = openDialog(5);
    ASSERT_NE(dialog, nullptr);
    if (!scale.isEmpty()) {
        EXPECT_EQ(dialog->devicePixelRatio(), scale.toDouble());
    }
    // A short wait lets pending layout events run before sizes are read.
    QTest::qWait(50);
    // Opened on port 1, its adapter already selected.
    ASSERT_EQ(dialog->deviceList()->selectedItems().size(), 1);
    EXPECT_EQ(dialog->deviceList()->selectedItems().front()->text(0), "/dev/ttyUSB0");

    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        // Only visible widgets placed directly on the dialog are measured.
        if (!w->isVisible() || w->parentWidget() != dialog)
            continue;
        SCOPED_TRACE(w->objectName().toStdString() + " " + w->metaObject()->className());
        EXPECT_GE(w->width(), w->minimumSizeHint().width());
        EXPECT_GE(w->height(), w->minimumSizeHint().height());
        if (auto* l = qobject_cast<QLabel*>(w)) {
            // The '&' mnemonic markers are not drawn, so they are removed before measuring the
            // text width.
            EXPECT_GE(l->contentsRect().width(),
                      l->fontMetrics().horizontalAdvance(l->text().remove('&')));
        }
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            EXPECT_GE(b->width(), b->sizeHint().width());
            EXPECT_FALSE(b->accessibleName().isEmpty());
        }
        EXPECT_TRUE(dialog->rect().contains(w->geometry()));
    }
    for (QTreeWidget* list : {dialog->deviceList(), dialog->numberList()}) {
        SCOPED_TRACE(list->objectName().toStdString());
        EXPECT_FALSE(list->accessibleName().isEmpty());
        for (int c = 0; c < list->columnCount(); ++c) {
            // Each column must be at least as wide as both its header text and its widest cell, so
            // neither is elided.
            EXPECT_GE(list->header()->sectionSize(c), list->header()->sectionSizeHint(c)) << c;
            EXPECT_GE(list->header()->sectionSize(c),
                      static_cast<QAbstractItemView*>(list)->sizeHintForColumn(c))
                << c;
        }
    }
    // A vertical scroll maximum of 0 means every row fits without scrolling.
    EXPECT_EQ(dialog->numberList()->verticalScrollBar()->maximum(), 0) << "all nine numbers show";
    EXPECT_EQ(dialog->deviceList()->accessibleName(), "Serial devices present");
    EXPECT_EQ(dialog->numberList()->accessibleName(), "Port numbers");
    EXPECT_EQ(dialog->findChild<QComboBox*>("portsNumber")->accessibleName(), "Port number");
    EXPECT_EQ(h.widget<QPushButton>(ctl::PortsButton)->text(), "Ports...");
    EXPECT_GE(h.widget<QPushButton>(ctl::PortsButton)->width(),
              h.widget<QPushButton>(ctl::PortsButton)->sizeHint().width());

    // Screenshots for the eye, when asked for.
    const QByteArray shots = qgetenv("KELO_PORTS_SHOTS");
    if (!shots.isEmpty()) {
        const QString suffix = scale.isEmpty() ? QStringLiteral("1") : QString::fromLatin1(scale);
        dialog->grab().save(QString::fromLocal8Bit(shots) + "/ports-dialog-scale" + suffix +
                            ".png");
        h.dlg->grab().save(QString::fromLocal8Bit(shots) + "/ports-window-scale" + suffix + ".png");
    }
}

TEST_F(PortsDialogTest, CaptionsComeFromTexts) {
    // The texts table has one column per language. Rows 1210, 2040 and 2052 supply the button
    // caption, the dialog title and the Use button.
    h.writeTexts(line("Texts;English 09;Deutsch 07;") + line("English;Deutsch;") +
                 line("1210;ports button;Ports...;Anschl\xfcsse...;") +
                 line("2040;title;Ports;Anschl\xfcsse;") +
                 line("2052;use;&Use for this port;&Verwenden;"));
    enumerator.setDevices({});
    // Here 0407 selects the Deutsch column, as the expectations below show.
    h.start(QStringLiteral("0407"),
            [this](CKeloConfigurationDlg::Environment& env) { env.ports = &enumerator; });
    EXPECT_EQ(h.widget<QPushButton>(ctl::PortsButton)->text(), "Anschl\u00fcsse...");
    h.dlg->OnPorts();
    ASSERT_NE(h.dlg->portsDialog(), nullptr);
    EXPECT_EQ(h.dlg->portsDialog()->windowTitle(), "Anschl\u00fcsse");
    EXPECT_EQ(h.dlg->portsDialog()->findChild<QPushButton*>("portsUse")->text(), "&Verwenden");
}

#endif  // Q_OS_WIN

}  // namespace
}  // namespace kelo::test
