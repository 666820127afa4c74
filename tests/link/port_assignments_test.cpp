// Which adapter each port number reaches: by-id links matched to their devices, choices
// stored by their stable path, presence following plug and unplug, and the line that names
// the adapters present when the chosen one is missing. Fake device lists, with nodes and
// by-id links in a temporary folder.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "link/port_assignments.h"
#include "link/port_naming.h"
#include "link/profile.h"
#include "tests/support/fake_port_enumerator.h"
#include "tests/support/qt_printers.h"
#include "texts/text_table.h"

namespace kelo::test {
namespace {

#ifndef Q_OS_WIN

SerialDeviceInfo usbInfo(const char* description, const char* manufacturer, const char* serial,
                         quint16 vid, quint16 pid) {
    SerialDeviceInfo info;
    info.description = QString::fromLatin1(description);
    info.manufacturer = QString::fromLatin1(manufacturer);
    info.serialNumber = QString::fromLatin1(serial);
    info.hasUsbId = true;
    info.vendorId = vid;
    info.productId = pid;
    return info;
}

const char* const kFtdiLink = "usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0";
const char* const kAcmLink = "usb-Arduino__www.arduino.cc__Uno_7573-if00";
const char* const kTwinALink = "usb-Prolific_USB-Serial_Controller_AAA1-if00-port0";
const char* const kTwinBLink = "usb-Prolific_USB-Serial_Controller_BBB2-if00-port0";

// The adapters of the issue: an FTDI adapter, a CDC-ACM device, two identical adapters told
// apart by serial number only, and a built-in port without a by-id link.
class PortAssignmentsTest : public ::testing::Test {
protected:
    PortAssignmentsTest()
        : dev(dir.path()),
          enumerator(dev.byIdFolder()),
          profile(dir.filePath("kelo.ini")),
          texts(dir.filePath("texts.txt")),
          ports(profile, texts) {}

    void plugAll() {
        enumerator.setDevices({
            dev.plug("ttyUSB0", kFtdiLink,
                     usbInfo("FT232R USB UART", "FTDI", "A10K1234", 0x0403, 0x6001)),
            dev.plug("ttyACM0", kAcmLink,
                     usbInfo("Uno", "Arduino (www.arduino.cc)", "7573", 0x2341, 0x0043)),
            dev.plug("ttyUSB1", kTwinALink,
                     usbInfo("USB-Serial Controller", "Prolific", "AAA1", 0x067b, 0x2303)),
            dev.plug("ttyUSB2", kTwinBLink,
                     usbInfo("USB-Serial Controller", "Prolific", "BBB2", 0x067b, 0x2303)),
            dev.plug("ttyS4", {}),
        });
        refresh();
    }
    void refresh() { ports.setDevices(enumerator.availablePorts()); }
    int indexOfSerial(const char* serial) const {
        for (size_t i = 0; i < ports.devices().size(); ++i)
            if (ports.devices()[i].serialNumber == QLatin1String(serial))
                return int(i);
        return -1;
    }
    QString stored(int number) const {
        return profile.readString("Kelo Config", QStringLiteral("Port %1").arg(number));
    }

    QTemporaryDir dir;
    FakeDevFolder dev;
    FakePortEnumerator enumerator;
    Profile profile;
    TextTable texts;  // no texts.txt: the built-in texts
    PortAssignments ports;
};

TEST_F(PortAssignmentsTest, ByIdLinksAreMatchedToTheirDevices) {
    // A dangling link (an adapter unplugged while its link lingers) and a link to a node that
    // is not listed match nothing.
    QFile::link(dev.node("ttyUSB9"), dev.link("usb-gone-if00-port0"));
    plugAll();
    const struct {
        const char* node;
        const char* link;  // empty: no by-id link
        const char* usbId;
    } expected[] = {
        {"ttyUSB0", kFtdiLink, "0403:6001"},
        {"ttyACM0", kAcmLink, "2341:0043"},
        {"ttyUSB1", kTwinALink, "067b:2303"},
        {"ttyUSB2", kTwinBLink, "067b:2303"},
        {"ttyS4", "", ""},
    };
    ASSERT_EQ(ports.devices().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const SerialDeviceInfo& d = ports.devices()[i];
        SCOPED_TRACE(expected[i].node);
        EXPECT_EQ(d.systemLocation, dev.node(expected[i].node));
        EXPECT_EQ(d.stablePath, *expected[i].link ? dev.link(expected[i].link) : QString());
        EXPECT_EQ(d.usbId(), QString::fromLatin1(expected[i].usbId));
        EXPECT_EQ(d.preferredPath(), *expected[i].link ? d.stablePath : d.systemLocation);
    }
}

TEST_F(PortAssignmentsTest, ChoosingStoresTheStablePathAndDefaultRemovesIt) {
    plugAll();
    // The second of the identical adapters, by its serial number.
    EXPECT_EQ(ports.assign(3, indexOfSerial("BBB2")), 3);
    EXPECT_EQ(stored(3), dev.link(kTwinBLink));
    EXPECT_EQ(deviceNameForPort(3, profile), dev.link(kTwinBLink));
    // Without a by-id link the node is all there is.
    EXPECT_EQ(ports.assign(4, indexOfSerial("")), 4);
    EXPECT_EQ(stored(4), dev.node("ttyS4"));
    const PortAssignments::Entry e = ports.entry(3);
    EXPECT_TRUE(e.fromProfile);
    EXPECT_TRUE(e.present);
    EXPECT_EQ(e.deviceIndex, indexOfSerial("BBB2"));
    EXPECT_EQ(ports.numbersReaching(indexOfSerial("BBB2")), std::vector<int>{3});

    EXPECT_TRUE(ports.resetToDefault(3));
    EXPECT_EQ(stored(3), "");
    EXPECT_FALSE(ports.entry(3).fromProfile);
    EXPECT_EQ(deviceNameForPort(3, profile), "/dev/ttyUSB2");
    EXPECT_EQ(stored(4), dev.node("ttyS4"));  // the other numbers keep theirs

    // Numbers outside 1..9 and devices that are not in the list change nothing.
    EXPECT_EQ(ports.assign(0, 0), 0);
    EXPECT_EQ(ports.assign(10, 0), 0);
    EXPECT_EQ(ports.assign(5, 99), 0);
    EXPECT_EQ(ports.assign(5, -1), 0);
    EXPECT_EQ(stored(5), "");
    EXPECT_FALSE(ports.resetToDefault(0));
}

TEST_F(PortAssignmentsTest, TheChoiceFollowsTheAdapterWhenReplugedInAnotherOrder) {
    plugAll();
    ASSERT_EQ(ports.assign(1, indexOfSerial("AAA1")), 1);
    ASSERT_EQ(ports.assign(2, indexOfSerial("BBB2")), 2);
    // Unplug both twins and plug them back the other way round: the nodes swap, the by-id
    // links follow the serial numbers.
    dev.unplug("ttyUSB1", kTwinALink);
    dev.unplug("ttyUSB2", kTwinBLink);
    auto devices = enumerator.availablePorts();
    devices.erase(devices.begin() + 2, devices.begin() + 4);
    devices.push_back(
        dev.plug("ttyUSB1", kTwinBLink,
                 usbInfo("USB-Serial Controller", "Prolific", "BBB2", 0x067b, 0x2303)));
    devices.push_back(
        dev.plug("ttyUSB2", kTwinALink,
                 usbInfo("USB-Serial Controller", "Prolific", "AAA1", 0x067b, 0x2303)));
    enumerator.setDevices(devices);
    refresh();
    EXPECT_EQ(ports.entry(1).deviceIndex, indexOfSerial("AAA1"));
    EXPECT_EQ(ports.devices()[size_t(indexOfSerial("AAA1"))].systemLocation, dev.node("ttyUSB2"));
    EXPECT_EQ(ports.entry(2).deviceIndex, indexOfSerial("BBB2"));
}

TEST_F(PortAssignmentsTest, DeviceLabelFollowsPlugAndUnplug) {
    plugAll();
    ports.assign(1, indexOfSerial("A10K1234"));
    const QString link = dev.link(kFtdiLink);
    EXPECT_EQ(ports.deviceLabel(1), QString("\u2192 ") + link);

    dev.unplug("ttyUSB0", kFtdiLink);
    auto devices = enumerator.availablePorts();
    devices.erase(devices.begin());
    enumerator.setDevices(devices);
    refresh();
    EXPECT_EQ(ports.deviceLabel(1), QString("\u2192 ") + link + QString(" \u00b7 not present"));
    EXPECT_FALSE(ports.entry(1).present);
    EXPECT_EQ(ports.entry(1).deviceIndex, -1);

    devices.insert(devices.begin(),
                   dev.plug("ttyUSB0", kFtdiLink,
                            usbInfo("FT232R USB UART", "FTDI", "A10K1234", 0x0403, 0x6001)));
    enumerator.setDevices(devices);
    refresh();
    EXPECT_EQ(ports.deviceLabel(1), QString("\u2192 ") + link);

    // The default of a number: no adapter behind it here.
    EXPECT_EQ(ports.deviceLabel(9), QString("\u2192 /dev/ttyUSB8 \u00b7 not present"));
    EXPECT_EQ(ports.deviceLabel(0), QString("\u2192 no device"));
}

TEST_F(PortAssignmentsTest, OpenFailureNamesTheAdaptersPresentAndTheirNumbers) {
    plugAll();
    ports.assign(3, indexOfSerial("7573"));
    ports.assign(5, indexOfSerial("7573"));
    ports.assign(7, indexOfSerial("BBB2"));
    const QString missing = dev.node("ttyUSB7");
    const QString expected =
        "Serial adapters present: " + dev.node("ttyUSB0") +
        ", FT232R USB UART, A10K1234 (no port number); " + dev.node("ttyACM0") +
        ", Uno, 7573 (port 3, 5); " + dev.node("ttyUSB1") +
        ", USB-Serial Controller, AAA1 (no port number); " + dev.node("ttyUSB2") +
        ", USB-Serial Controller, BBB2 (port 7); " + dev.node("ttyS4") +
        " (no port number). Pick the machine's adapter with Ports...";
    EXPECT_EQ(ports.openFailureHint(missing), expected);
    // Port number 0 maps to no device at all: the same help.
    EXPECT_EQ(ports.openFailureHint(QString()), expected);
    // A device that is there (busy, or not permitted) is not the problem.
    EXPECT_EQ(ports.openFailureHint(dev.link(kAcmLink)), "");
    EXPECT_EQ(ports.openFailureHint(dev.node("ttyACM0")), "");

    // No adapter present: the reason alone says to check the plug.
    enumerator.setDevices({});
    refresh();
    EXPECT_EQ(ports.openFailureHint(missing), "");
}

TEST_F(PortAssignmentsTest, TextsComeFromTheTextTable) {
    QFile file(dir.filePath("texts.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "Texts;English 09;Deutsch 07;\r\nEnglish;Deutsch;\r\n"
        "2055;;not here;nicht da;\r\n"
        "2057;;Adapters: %1.;Adapter: %1.;\r\n"
        "2058;;%1 = %2;%1 = %2;\r\n");
    file.close();
    TextTable table(dir.filePath("texts.txt"), [] { return QStringLiteral("0409"); });
    PortAssignments own(profile, table);
    enumerator.setDevices({dev.plug("ttyACM0", kAcmLink, {})});
    own.setDevices(enumerator.availablePorts());
    own.assign(2, 0);
    EXPECT_EQ(own.openFailureHint("/dev/nothing"), "Adapters: " + dev.node("ttyACM0") + " = 2.");
    EXPECT_EQ(own.deviceLabel(1), QString("\u2192 /dev/ttyUSB0 \u00b7 not here"));
}

TEST(ProfileStrings, DevicePathsRoundTripAndRemoveLeavesTheRest) {
    QTemporaryDir dir;
    Profile profile(dir.filePath("kelo.ini"));
    ASSERT_TRUE(profile.writeInt("Kelo Config", "Comm Port", 4));
    const QString paths[] = {"/dev/serial/by-id/usb-a,b-if00", "/tmp/with blank", "ttyS0",
                             "/dev/serial/by-id/usb-\u00e9-if00"};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(profile.writeString("Kelo Config", "Port 2", path));
        EXPECT_EQ(Profile(profile.path()).readString("Kelo Config", "Port 2"), path);
    }
    ASSERT_TRUE(profile.remove("Kelo Config", "Port 2"));
    EXPECT_EQ(profile.readString("Kelo Config", "Port 2"), "");
    EXPECT_EQ(profile.readInt("Kelo Config", "Comm Port", 0), 4);
}

#endif  // Q_OS_WIN

}  // namespace
}  // namespace kelo::test
