// The texts.txt that ships with the program, read through the program's own TextTable: every
// text and caption in every language, and the rules of the file that a translator can break.

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <map>
#include <vector>

#include "controls/control_ids.h"
#include "tests/support/fake_controls.h"
#include "tests/texts/text_test_support.h"
#include "texts/cp1252.h"
#include "texts/text_ids.h"
#include "texts/text_table.h"

namespace kelo::test {
namespace {

const QString kShippedFile = QStringLiteral(KELO_SOURCE_DIR "/texts/texts.txt");

// The languages in column order: code, ISO 639 code, name in the language itself.
struct Language {
    const char* code;
    const char* iso;
    const char* name;
};
const Language kLanguages[] = {
    {"09", "en", "English"},        {"07", "de", "Deutsch"},  {"0C", "fr", "Fran\u00e7ais"},
    {"0A", "es", "Espa\u00f1ol"},   {"10", "it", "Italiano"}, {"13", "nl", "Nederlands"},
    {"16", "pt", "Portugu\u00eas"}, {"1D", "sv", "Svenska"},
};

// Every control with a caption of its own (group boxes, buttons, check boxes, lights, labels
// and the static texts whose first text is a caption).
const int kCaptionedControls[] = {
    ctl::Exit,
    ctl::MonitorButton,
    ctl::BattOk,
    ctl::MainsOk,
    ctl::Ready,
    ctl::LowOk,
    ctl::FluidOk,
    ctl::SysOk,
    ctl::HtError,
    ctl::Heat,
    ctl::WriteButton,
    ctl::ReadButton,
    ctl::ConnectButton,
    ctl::AuxOutNormallyClosed,
    ctl::AuxOutLatching,
    ctl::Calibrate,
    ctl::FaultSuppressOn,
    ctl::MainFaultNormallyClosed,
    ctl::MainFaultLatching,
    ctl::TrigRelayNormallyClosed,
    ctl::TrigRelayLatching,
    ctl::GetAllButton,
    ctl::SetDateButton,
    ctl::SaveAllButton,
    ctl::HelpButton,
    ctl::VoltageApplied,
    ctl::SetDefaultsButton,
    ctl::ClockLine,
    ctl::ClearEventsButton,
    ctl::SaveEventsButton,
    ctl::PowerSaveOn,
    ctl::SetServiceButton,
    ctl::RetrigLabel,
    ctl::BackStopLabel,
    ctl::RunLabel,
    ctl::TimersGroup,
    ctl::RemoteGroup,
    ctl::UsbGroup,
    ctl::StatusGroup,
    ctl::InputPolarityGroup,
    ctl::PowerSaveGroup,
    ctl::MachineIdGroup,
    ctl::AddressLabel,
    ctl::EventsGroup,
    ctl::DateServiceGroup,
    ctl::DateFormatHint,
    ctl::AuxOutGroup,
    ctl::FaultSuppressGroup,
    ctl::AuxInGroup,
    ctl::MainFaultGroup,
    ctl::TrigRelayGroup,
    ctl::UploadDownloadGroup,
    ctl::FluidCalibrationGroup,
    ctl::GetAllProgress,
    1201,  // the "Language" label
    ctl::PortsButton,
};

// Edit boxes and combo boxes: a line keyed by one of them would overwrite what it holds at
// every language change.
const int kValueControls[] = {
    ctl::MachineAddress, ctl::RetrigTime,    ctl::BackStopTime, ctl::RunTime,
    ctl::PortNumber,     ctl::MachineName,   ctl::AuxOutMode,   ctl::AuxInMode,
    ctl::MainFaultMode,  ctl::TrigRelayMode, ctl::Language,     ctl::RemoteSelector,
};

// The event labels; the date follows them on the event line.
const txt::TextId kEventLabels[] = {
    txt::EventSystemSet,
    txt::EventSystemUnset,
    txt::EventSystemActivation,
    txt::EventSystemRetrigger,
    txt::EventSystemActivationEnd,
    txt::EventSystemPowerDown,
    txt::EventVovovuzoredActivation,
    txt::EventInputChange,
    txt::EventStatusChange,
    txt::EventPanicActivation,
    txt::EventTestActivation,
    txt::EventSaiModeStarted,
    txt::EventSaiModeEnded,
    txt::EventSystemPowerUp,
    txt::EventServiceReset,
};

// The settings report's labels, followed by a value.
const txt::TextId kReportLabels[] = {
    txt::AuxInLabel,          txt::AuxOutLabel,      txt::BackStopLabel,
    txt::FaultSuppressLabel,  txt::FluidStatusLabel, txt::InputPolarityLabel,
    txt::MachineAddressLabel, txt::MachineNameLabel, txt::MainFaultLabel,
    txt::PowerSaveLabel,      txt::RetrigLabel,      txt::RunLabel,
    txt::SystemStatusLabel,   txt::TrigRelayLabel,
};

// Every text id named in texts/text_ids.h, read from the source so that an id added there
// without a line here fails this test.
std::vector<int> idsOfTheProgram() {
    QFile file(QStringLiteral(KELO_SOURCE_DIR "/texts/text_ids.h"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QString source = QString::fromUtf8(file.readAll());
    static const QRegularExpression kId(QStringLiteral(R"(TextId\s+\w+\{\s*(\d+)\s*,)"));
    std::vector<int> ids;
    for (const QRegularExpressionMatch& m : kId.globalMatch(source))
        ids.push_back(m.captured(1).toInt());
    return ids;
}

// The shipped table with language `index` current.
TextTable tableIn(int index) {
    const QString systemId = QStringLiteral("04") + QLatin1String(kLanguages[index].code);
    return TextTable(kShippedFile, [systemId] { return systemId; });
}

// The placeholders (%1, %2) and keyboard marks (&) of a text: a translation must keep them.
QStringList markers(const QString& text) {
    static const QRegularExpression kMarker(QStringLiteral("%\\d|&"));
    QStringList found;
    for (const QRegularExpressionMatch& m : kMarker.globalMatch(text))
        found << m.captured();
    found.sort();
    return found;
}

// The data lines after the two header lines, as raw bytes.
std::vector<QByteArray> textLines(const QByteArray& bytes) {
    std::vector<QByteArray> lines;
    int dataLines = 0;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith('#'))
            continue;
        if (++dataLines > 2 && !line.isEmpty())
            lines.push_back(line);
    }
    return lines;
}

class ShippedTexts : public ::testing::Test {
protected:
    void SetUp() override {
        QFile file(kShippedFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << kShippedFile.toStdString();
        bytes = file.readAll();
    }
    QByteArray bytes;
};

TEST_F(ShippedTexts, NamesEightLanguagesEachInItsOwnLanguageInTheHeaderOrder) {
    FakeControls controls;
    TextTable texts(kShippedFile, systemLanguage("0409"));
    ASSERT_TRUE(texts.loadLanguages(&controls, ctl::Language));
    ASSERT_EQ(texts.languageCount(), int(std::size(kLanguages)));
    QStringList names;
    for (int i = 0; i < texts.languageCount(); ++i) {
        SCOPED_TRACE(kLanguages[i].name);
        EXPECT_EQ(texts.languageCode(i), QLatin1String(kLanguages[i].code));
        // The code is what Qt's own translation is found by.
        EXPECT_EQ(isoLanguageForCode(texts.languageCode(i)), QLatin1String(kLanguages[i].iso));
        names << QString::fromUtf8(kLanguages[i].name);
    }
    // The names line lists as many languages as the header, in the same order.
    EXPECT_EQ(controls.comboItems(ctl::Language), names);
}

TEST_F(ShippedTexts, IsWindows1252WithoutUndefinedBytesOrStrayControlCharacters) {
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character in Windows-1252.
        const bool undefined =
            byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
        const bool control = byte < 0x20 && byte != '\n' && byte != '\r';
        EXPECT_FALSE(undefined || control)
            << "byte 0x" << std::hex << int(byte) << " at offset " << std::dec << i;
    }
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")) << "a byte-order mark would join the header";
}

TEST_F(ShippedTexts, KeysAreSortedAndNoneNamesAnEditOrComboBox) {
    int previous = -1;
    for (const QByteArray& line : textLines(bytes)) {
        const QByteArray key = line.left(line.indexOf(';'));
        bool numeric = false;
        const int value = key.toInt(&numeric);
        ASSERT_TRUE(numeric) << "key " << key.toStdString();
        // Ascending keys keep the first-prefix lookup right: 104 before 1041, 200 before 2000.
        EXPECT_GT(value, previous) << "line " << key.toStdString() << " is out of order";
        previous = value;
        for (int valueControl : kValueControls)
            EXPECT_NE(value, valueControl) << "a line for an edit or combo box";
    }
}

TEST_F(ShippedTexts, EveryTextOfTheProgramAndEveryCaptionResolvesInEveryLanguage) {
    const std::vector<int> ids = idsOfTheProgram();
    ASSERT_GT(ids.size(), 100u);
    for (int language = 0; language < int(std::size(kLanguages)); ++language) {
        SCOPED_TRACE(kLanguages[language].name);
        const TextTable texts = tableIn(language);
        ASSERT_EQ(texts.currentLanguage(), language);
        for (int id : ids) {
            QString text;
            if (id == txt::DefaultName.id) {
                // No default machine name ships: it would be written to the machine by Set
                // Defaults. The empty line keeps the lookup off the Get All caption (1041).
                EXPECT_FALSE(texts.getText(id, text)) << text.toStdString();
                continue;
            }
            EXPECT_TRUE(texts.getText(id, text)) << "text " << id;
        }
        for (int id : kCaptionedControls) {
            QString text;
            EXPECT_TRUE(texts.getText(id, text)) << "control " << id;
        }
    }
}

TEST_F(ShippedTexts, TranslationsKeepThePlaceholdersAndKeyboardMarksOfTheEnglishText) {
    const TextTable english = tableIn(0);
    for (int language = 1; language < int(std::size(kLanguages)); ++language) {
        SCOPED_TRACE(kLanguages[language].name);
        const TextTable texts = tableIn(language);
        for (int id : idsOfTheProgram()) {
            const QString source = english.text(id, {});
            EXPECT_EQ(markers(texts.text(id, {})), markers(source)) << "text " << id;
        }
    }
}

TEST_F(ShippedTexts, ListTextsHoldTwoItemsInEveryLanguage) {
    for (int language = 0; language < int(std::size(kLanguages)); ++language) {
        SCOPED_TRACE(kLanguages[language].name);
        const TextTable texts = tableIn(language);
        for (const txt::TextId& list :
             {txt::TrigRelayModes, txt::MainFaultModes, txt::AuxInModes, txt::AuxOutModes}) {
            // Item indices travel to the machine: two items, in the built-in order.
            const QStringList items = texts.text(list).split(QChar(0xA4), Qt::SkipEmptyParts);
            EXPECT_EQ(items.size(), 2)
                << "list " << list.id << ": " << items.join('|').toStdString();
        }
    }
}

TEST_F(ShippedTexts, LabelsAndLinesKeepTheShapeTheirCallersBuildOn) {
    for (int language = 0; language < int(std::size(kLanguages)); ++language) {
        SCOPED_TRACE(kLanguages[language].name);
        const TextTable texts = tableIn(language);
        // Event labels end in a blank so the date never touches them, all of one width so
        // the dates line up.
        const qsizetype width = texts.text(kEventLabels[0]).size();
        for (const txt::TextId& label : kEventLabels) {
            const QString text = texts.text(label);
            EXPECT_TRUE(text.endsWith(u' ')) << label.id << ": \"" << text.toStdString() << '"';
            EXPECT_EQ(text.size(), width) << label.id;
        }
        for (const txt::TextId& label : kReportLabels)
            EXPECT_TRUE(texts.text(label).endsWith(QLatin1String(" = "))) << label.id;
        // The report's banner carries its own line end, or the asterisks join it.
        EXPECT_TRUE(texts.text(txt::ReportTitle).endsWith(u'\n'));
        // The status line reads "<words> 2v05)" once connected.
        EXPECT_TRUE(texts.text(txt::ReplyPrefix).endsWith(u' '));
        EXPECT_TRUE(texts.text(txt::ReplyPrefix).contains(u'('));
    }
}

}  // namespace
}  // namespace kelo::test
