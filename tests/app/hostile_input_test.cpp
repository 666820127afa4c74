// Crafted input from outside the program through the real window, offscreen: a texts.txt that
// holds markup, keys of data controls, or is a FIFO, a link to a device, enormous or made of an
// overlong line; captions long enough to push the fixed-size window off any screen; a machine
// whose name and version hold control characters. The window starts, shows every text
// literally, keeps its size, and sends the machine nothing the user did not put there.

#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <iostream>

#include "tests/app/app_test_support.h"
#include "tests/app/files_test_support.h"

namespace kelo::test {
namespace {

const QByteArray kHeader = "Languages:English 09;\r\nNames:English;\r\n";

// Markup in captions: a font size that made the window need gigabytes and then crash, an
// image, a link and bold text.
const QByteArray kRichCaptions = kHeader +
                                 "1075;;<span style=\"font-size:60000px\">WWWWWWWW</span>;\r\n"
                                 "1085;;<img src=\"/nonexistent/picture.png\">;\r\n"
                                 "1088;;<a href=\"https://example.invalid/\">manual</a>;\r\n"
                                 "1201;;<b>Language</b>;\r\n";

// Lines keyed by the controls that hold data: the edit boxes, the combo boxes, the list and
// the progress bars. Each used to overwrite its control, and Write sent what it found there.
const QByteArray kDataKeys = kHeader +
                             "1002;;9;\r\n"
                             "1003;;200;\r\n"
                             "1004;;99;\r\n"
                             "1005;;77;\r\n"
                             "1021;;50;\r\n"
                             "1023;;50;\r\n"
                             "1024;;7;\r\n"
                             // The Write result says what the machine holds, never texts.txt.
                             "1220;;Written and verified at 12:00:00;\r\n"
                             // The machine name's default is text 104, which a lookup would
                             // find in the line of 1045 without a line of its own.
                             "104;;;\r\n"
                             "1045;;From texts.txt;\r\n"
                             "1052;;From texts.txt;\r\n"
                             "1055;;From texts.txt;\r\n"
                             "1059;;FROM TEXTS.TXT;\r\n"
                             "1061;;From texts.txt;\r\n"
                             "1062;;From texts.txt;\r\n"
                             "1095;;From texts.txt;\r\n";

enum class Kind { Bytes, Sparse, Fifo, Link };

struct TextsCase {
    const char* name;
    Kind kind;
    QByteArray bytes;  // the file, or the link's target
};

// What the user sees in the data controls and what Write sends, for comparison.
struct DataState {
    QStringList texts;
    QList<int> indexes;
    QList<QStringList> items;
    int listCount = 0;
    QList<int> progress;

    bool operator==(const DataState&) const = default;
};

const int kEditBoxes[] = {ctl::MachineAddress, ctl::RetrigTime, ctl::BackStopTime,
                          ctl::RunTime,        ctl::PortNumber, ctl::MachineName};
// The language box is left out: its items are the file's language names.
const int kCombos[] = {ctl::AuxOutMode, ctl::AuxInMode, ctl::MainFaultMode, ctl::TrigRelayMode};

using Bytes = std::vector<uint8_t>;

// The room the window may take: the screen, or a quarter more than it takes with its built-in
// captions where that is more (the offscreen screen is smaller than the window).
QSize room(const QSize& clean) {
    return (clean * 5 / 4).expandedTo(QGuiApplication::primaryScreen()->availableGeometry().size());
}

// The four frames of a Write from a freshly started window: the settings block, the timers
// (address 2, retrig 0, back-stop 15, run 10) and the two halves of an empty name.
const Bytes kWriteFrames[] = {
    {0x00, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x0F, 0x02, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x08, 0x02, 0x00, 0x0F, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x0A, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},  // byte 11 is not set
    {0x00, 0x00, 0x0C, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
};

class HostileInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings ini(h.profile.path(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Kelo Config/Comm Port"), 3);
        ini.setValue(QStringLiteral("Kelo Config/Port 3"), QStringLiteral("/tmp/kelo-test-pty"));
        ini.sync();
    }

    // Puts texts.txt in place as `c` says.
    void makeTexts(const TextsCase& c) {
        const QString path = h.path(QStringLiteral("texts.txt"));
        const QByteArray name = QFile::encodeName(path);
        QFile::remove(path);
        switch (c.kind) {
            case Kind::Bytes:
                h.writeTexts(c.bytes);
                break;
            case Kind::Sparse:
                h.writeTexts(c.bytes);
                ASSERT_EQ(::truncate(name.constData(), off_t(1) << 30), 0);
                break;
            case Kind::Fifo:
                ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
                break;
            case Kind::Link:
                ASSERT_EQ(::symlink(c.bytes.constData(), name.constData()), 0);
                break;
        }
    }

    // Starts and shows the window; the milliseconds it took.
    qint64 startAndShow() {
        QElapsedTimer timer;
        timer.start();
        ::alarm(20);  // a start-up that waits for a FIFO's writer ends the test program
        h.start();
        h.dlg->show();
        ::alarm(0);
        return timer.elapsed();
    }

    DataState dataState() const {
        DataState state;
        ControlTable& controls = h.dlg->controls();
        for (int id : kEditBoxes)
            state.texts << controls.text(id);
        for (int id : kCombos) {
            state.texts << controls.text(id);
            state.indexes << controls.comboIndex(id);
            QStringList items;
            for (int i = 0; i < controls.comboCount(id); ++i)
                items << h.widget<QComboBox>(id)->itemText(i);
            state.items << items;
        }
        state.listCount = controls.listCount(ctl::EventList);
        state.progress << controls.progress(ctl::TransferProgress)
                       << controls.progress(ctl::CalibrationProgress);
        return state;
    }

    // Connect, Write, and the exchanges of the four write commands: the frames the machine
    // received.
    std::vector<Bytes> framesOfAWrite() {
        h.port->responder = [](const Bytes& frame) {
            Bytes reply(12, 0);
            reply[2] = frame[2];
            return reply;
        };
        h.widget<QPushButton>(ctl::ConnectButton)->click();
        h.dlg->session().stack().Clear();  // only the Write's commands
        h.widget<QPushButton>(ctl::WriteButton)->click();
        for (int tick = 0; tick < 8; ++tick)
            h.dlg->OnExchangeTick();
        std::vector<Bytes> frames = h.port->framesWritten();
        if (frames.size() >= 4) {
            frames.resize(4);
            frames[2].resize(11);
            frames[3].resize(11);
        }
        return frames;
    }

    ModalAnswerer answerer;
    WindowHarness h;
};

// Every hostile texts.txt: the window starts at once, shows whatever captions it takes as
// plain text, keeps its size, and neither its data controls nor the machine see anything of
// the file.
TEST_F(HostileInputTest, HostileTextsFileChangesNeitherTheWindowNorTheMachine) {
    // The window without texts.txt, for comparison.
    startAndShow();
    h.dlg->OnLanguageChanged(0);
    const DataState clean = dataState();
    const QSize cleanSize = h.dlg->size();
    EXPECT_EQ(framesOfAWrite(),
              std::vector<Bytes>(std::begin(kWriteFrames), std::end(kWriteFrames)));
    h.destroy();

    const TextsCase cases[] = {
        {"markup in captions", Kind::Bytes, kRichCaptions},
        {"keys of data controls", Kind::Bytes, kDataKeys},
        {"FIFO without a writer", Kind::Fifo, {}},
        {"link to /dev/zero", Kind::Link, "/dev/zero"},
        {"sparse file of a gigabyte", Kind::Sparse, kRichCaptions + kDataKeys.mid(kHeader.size())},
        {"overlong line", Kind::Bytes,
         kHeader + "1075;;<span style=\"font-size:60000px\">" +
             QByteArray(TextTable::kMaxLineLength, 'W') + "</span>;\r\n" +
             kDataKeys.mid(kHeader.size())},
    };
    for (const TextsCase& c : cases) {
        SCOPED_TRACE(c.name);
        answerer.seen.clear();
        makeTexts(c);
        const qint64 ms = startAndShow();
        std::cout << "[ INFO     ] " << c.name << ": window shown after " << ms << " ms, "
                  << h.dlg->width() << " x " << h.dlg->height() << " px\n";
        // A second is the aim; the bound allows for a busy machine and still catches a wait.
        EXPECT_LT(ms, 5000);
        EXPECT_TRUE(answerer.seen.empty()) << answerer.texts().join('|').toStdString();

        for (QLabel* label : h.dlg->findChildren<QLabel*>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        EXPECT_LE(h.dlg->width(), room(cleanSize).width());
        EXPECT_LE(h.dlg->height(), room(cleanSize).height());

        // The language is applied at start-up and again when the user picks one.
        h.dlg->OnLanguageChanged(0);
        EXPECT_EQ(dataState(), clean);
        EXPECT_NE(h.dlg->controls().text(ctl::Language), QStringLiteral("From texts.txt"));
        EXPECT_EQ(h.dlg->controls().text(ctl::WriteResult), QString());
        EXPECT_EQ(framesOfAWrite(),
                  std::vector<Bytes>(std::begin(kWriteFrames), std::end(kWriteFrames)));
        h.destroy();
    }
}

// A caption from texts.txt is shown as it is written, markup and all, and its full text stays
// in the control table.
TEST_F(HostileInputTest, MarkupIsShownAsWritten) {
    h.writeTexts(kRichCaptions);
    startAndShow();
    EXPECT_EQ(h.dlg->controls().text(ctl::RetrigLabel),
              QStringLiteral("<span style=\"font-size:60000px\">WWWWWWWW</span>"));
    EXPECT_EQ(h.dlg->controls().text(ctl::AddressLabel),
              QStringLiteral("<img src=\"/nonexistent/picture.png\">"));
    EXPECT_TRUE(h.widget<QLabel>(ctl::AddressLabel)->text().startsWith(QStringLiteral("<img")));
    EXPECT_EQ(h.widget<QLabel>(ctl::LanguageLabel)->text(), QStringLiteral("<b>Language</b>"));
    // The shortened caption's tooltip shows the markup too, not what it would draw.
    QLabel* retrig = h.widget<QLabel>(ctl::RetrigLabel);
    EXPECT_TRUE(retrig->text().endsWith(QChar(0x2026))) << retrig->text().toStdString();
    EXPECT_TRUE(retrig->toolTip().contains(QStringLiteral("&lt;span")))
        << retrig->toolTip().toStdString();
}

// Captions of the longest length texts.txt allows, in the widest letter, on several lines, on
// every control, in every option list and as every language name: the window stays within the
// screen (or within its size with the built-in captions where the screen is smaller: the
// offscreen screen is), where it grew to 27,440 pixels before, and each caption keeps its full
// text in its tooltip.
TEST_F(HostileInputTest, LongestCaptionsKeepTheWindowOnTheScreen) {
    startAndShow();
    const QSize cleanSize = h.dlg->size();
    h.destroy();

    const QByteArray wide(TextTable::kMaxTextLength, 'W');
    const QByteArray lines = "W\\nW\\nW\\nW\\nW\\nW\\nW\\nW\\nW\\nW\\nW\\nW\\nW\\nW\\nW\\nW\\nW";
    QByteArray names = "Names:";
    for (int i = 0; i < TextTable::kMaxLanguages; ++i)
        names += QByteArray(TextTable::kMaxNameLength, 'W') + ';';
    for (const QByteArray& caption : {wide, lines}) {
        SCOPED_TRACE(caption.left(8).toStdString());
        QByteArray file = "Languages:English 09;\r\n" + names + "\r\n";
        QByteArray keys;
        // Keys in the order of a sorted file; every control id and a few more.
        QList<QByteArray> sorted;
        for (int id = 1; id <= 1210; ++id)
            sorted << QByteArray::number(id);
        sorted << "2000"
               << "2001"
               << "2002"
               << "2003";
        std::sort(sorted.begin(), sorted.end());
        for (const QByteArray& key : sorted) {
            if (key.size() == 4 && key.startsWith("200"))
                file += key + ";;" + wide + "\xA4" + wide + ";\r\n";  // option lists
            else
                file += key + ";;" + caption + ";\r\n";
        }
        h.writeTexts(file);
        startAndShow();
        std::cout << "[ INFO     ] every caption " << caption.left(8).toStdString()
                  << "...: " << h.dlg->width() << " x " << h.dlg->height()
                  << " px (without texts.txt " << cleanSize.width() << " x " << cleanSize.height()
                  << ")\n";
        EXPECT_LE(h.dlg->width(), room(cleanSize).width());
        EXPECT_LE(h.dlg->height(), room(cleanSize).height());
        QPushButton* connect = h.widget<QPushButton>(ctl::ConnectButton);
        const QString full =
            QString::fromLatin1(caption).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        EXPECT_EQ(h.dlg->controls().text(ctl::ConnectButton), full);
        EXPECT_NE(connect->text(), full);
        EXPECT_EQ(connect->toolTip(), full);
        h.destroy();
    }
}

// A machine whose name and version hold control characters: the window and the settings
// report show each as '?', and the name stays on its line of the report.
TEST_F(HostileInputTest, ControlCharactersFromTheMachineStayInTheirField) {
    startAndShow();
    h.port->responder = [](const Bytes& frame) {
        Bytes reply(12, 0);
        reply[2] = frame[2];
        const Bytes name1 = {'A', 'B', '\n', 'S', 'y', 's', 't', 'e'};
        const Bytes name2 = {'m', ' ', 'O', 'k', '%', '1', '<', 'b'};
        const Bytes version = {'1', '\r', 'v', '\x1b', '[', '2', 'J', 0x7F};
        const Bytes* payload = frame[2] == 9    ? &name1
                               : frame[2] == 11 ? &name2
                               : frame[2] == 19 ? &version
                                                : nullptr;
        if (payload != nullptr)
            std::copy(payload->begin(), payload->end(), reply.begin() + 3);
        return reply;
    };
    h.widget<QPushButton>(ctl::ConnectButton)->click();
    for (int tick = 0; tick < 80; ++tick)
        h.dlg->OnExchangeTick();
    EXPECT_EQ(h.dlg->controls().text(ctl::MachineName), QStringLiteral("AB?System Ok%1<b"));
    EXPECT_TRUE(h.widget<QLabel>(ctl::StatusLine)->text().endsWith(QStringLiteral("1?v?[2J?)")))
        << h.widget<QLabel>(ctl::StatusLine)->text().toStdString();

    h.savePath = h.path(QStringLiteral("report.txt"));
    h.widget<QPushButton>(ctl::SaveAllButton)->click();
    const QByteArray report = fileBytes(h.savePath);
    EXPECT_TRUE(report.contains("\r\nMachine Name = AB?System Ok%1<b\r\nMachine Address = "))
        << report.toStdString();
    EXPECT_EQ(report.count("\r\n"), 16);
}

}  // namespace
}  // namespace kelo::test
