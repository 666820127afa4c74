/*
 * Checks the exact bytes buildSettingsReport makes from the window's controls, the received
 * MachineSettings and the held machine name, with and without a texts table. A parameterized suite
 * starts each case from setInitialWindow, applies that case's change and compares the whole byte
 * array. A second fixture writes a two-language Windows-1252 table, chooses a language through a
 * substituted system-language source and matchSystemLanguage, and then builds the report. The
 * expected bytes show CRLF line ends, labels taken from the table or from the English fallbacks,
 * and which values come from members rather than edit boxes.
 */
#include "reports/settings_report.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "controls/control_ids.h"
#include "protocol/machine_settings.h"
#include "tests/support/fake_controls.h"
#include "texts/text_table.h"

namespace kelo {
namespace {

using test::FakeControls;

// The main window right after start-up without texts.txt.
void setInitialWindow(FakeControls& c) {
    // Each combo gets its items and a selected index; index 1 on Aux In is why the default report
    // says "SAI".
    c.setComboItems(ctl::AuxInMode, {"Panic", "SAI"}, 1);
    c.setComboItems(ctl::AuxOutMode, {"MainsOk", "BackStop"}, 0);
    c.setComboItems(ctl::MainFaultMode, {"No Mains", "Normal"}, 0);
    c.setComboItems(ctl::TrigRelayMode, {"Smoke Active", "BackStop"}, 0);
    c.setChecked(ctl::VoltageApplied, true);
    c.setChecked(ctl::PowerSaveOn, false);
    c.setChecked(ctl::MainFaultNormallyClosed, true);
    c.setChecked(ctl::MainFaultLatching, false);
    c.setChecked(ctl::TrigRelayNormallyClosed, true);
    c.setChecked(ctl::TrigRelayLatching, false);
    c.setChecked(ctl::AuxOutNormallyClosed, true);
    c.setChecked(ctl::AuxOutLatching, false);
    c.setChecked(ctl::FaultSuppressOn, false);
    // These boxes hold the same numbers the default report prints, but MembersNotEditBoxes shows
    // that the report reads w.values and not these boxes.
    c.setText(ctl::RetrigTime, "0");
    c.setText(ctl::BackStopTime, "15");
    c.setText(ctl::RunTime, "10");
}

// Bundles the three inputs buildSettingsReport reads. heldName, not the MachineName edit box, is
// the name that gets printed.
struct Window {
    FakeControls controls;
    MachineSettings values;
    QString heldName = QStringLiteral("Insert Name Here");
};

// The name also becomes the test-name suffix through the generator below, so it must stay a plain
// identifier and be unique.
struct ReportCase {
    const char* name;
    std::function<void(Window&)> change;
    QByteArray expected;
};

// Lets googletest print a failing parameter by its name instead of dumping the struct's raw bytes.
void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.name;
}

// clang-format off
const ReportCase kReportCases[] = {
    {"InitialState", [](Window&) {},
     "KELO CONFIGURATION SETTINGS\r\n"
     "***************************\r\n"
     "Machine Name = Insert Name Here\r\n"
     "Machine Address = 2\r\n"
     "Retrig Timer = 0\r\n"
     "BackStop Timer = 15\r\n"
     "Run Timer = 10\r\n"
     "Input Polarity = Voltage Applied\r\n"
     "Power Save = Off\r\n"
     "System Status = System Fault\r\n"
     "Fluid Status = Fluid Low\r\n"
     "Aux In = SAI\r\n"
     "Fault Suppress = Off\r\n"
     "Aux Out = MainsOk  N/C  Non Latching\r\n"
     "Main Fault = No Mains  N/C  Non Latching\r\n"
     "Trig Relay = Smoke Active  N/C  Non Latching\r\n"},
    {"StatusReplyWithSysOkAndLowOk",
     [](Window& w) {
         // Status byte 0xA0: only these two indicators on.
         w.controls.setChecked(ctl::SysOk, true);
         // With SysOk and LowOk checked, the status lines switch to "System Ok" and "Fluid Ok";
         // everything else stays as in InitialState.
         w.controls.setChecked(ctl::LowOk, true);
     },
     "KELO CONFIGURATION SETTINGS\r\n"
     "***************************\r\n"
     "Machine Name = Insert Name Here\r\n"
     "Machine Address = 2\r\n"
     "Retrig Timer = 0\r\n"
     "BackStop Timer = 15\r\n"
     "Run Timer = 10\r\n"
     "Input Polarity = Voltage Applied\r\n"
     "Power Save = Off\r\n"
     "System Status = System Ok\r\n"
     "Fluid Status = Fluid Ok\r\n"
     "Aux In = SAI\r\n"
     "Fault Suppress = Off\r\n"
     "Aux Out = MainsOk  N/C  Non Latching\r\n"
     "Main Fault = No Mains  N/C  Non Latching\r\n"
     "Trig Relay = Smoke Active  N/C  Non Latching\r\n"},
    {"OtherIndicatorsDoNotCount",
     [](Window& w) {
         // FluidOk is not the fluid status of the report: only LowOk is.
         for (int id : {ctl::BattOk, ctl::MainsOk, ctl::Ready, ctl::Heat, ctl::HtError,
                        ctl::FluidOk})
             w.controls.setChecked(id, true);
     },
     "KELO CONFIGURATION SETTINGS\r\n"
     "***************************\r\n"
     "Machine Name = Insert Name Here\r\n"
     "Machine Address = 2\r\n"
     "Retrig Timer = 0\r\n"
     "BackStop Timer = 15\r\n"
     "Run Timer = 10\r\n"
     "Input Polarity = Voltage Applied\r\n"
     "Power Save = Off\r\n"
     "System Status = System Fault\r\n"
     "Fluid Status = Fluid Low\r\n"
     "Aux In = SAI\r\n"
     "Fault Suppress = Off\r\n"
     "Aux Out = MainsOk  N/C  Non Latching\r\n"
     "Main Fault = No Mains  N/C  Non Latching\r\n"
     "Trig Relay = Smoke Active  N/C  Non Latching\r\n"},
    {"ComboWithoutSelection",
     [](Window& w) {
         // Both no selection and an out-of-range index yield empty text. The Aux Out line is then
         // "Aux Out = " followed by an empty mode and "  N/C", which leaves three spaces after the
         // '='.
         w.controls.setComboIndex(ctl::AuxOutMode, -1);
         w.controls.setComboIndex(ctl::AuxInMode, 7);  // an index the list lacks
     },
     "KELO CONFIGURATION SETTINGS\r\n"
     "***************************\r\n"
     "Machine Name = Insert Name Here\r\n"
     "Machine Address = 2\r\n"
     "Retrig Timer = 0\r\n"
     "BackStop Timer = 15\r\n"
     "Run Timer = 10\r\n"
     "Input Polarity = Voltage Applied\r\n"
     "Power Save = Off\r\n"
     "System Status = System Fault\r\n"
     "Fluid Status = Fluid Low\r\n"
     "Aux In = \r\n"
     "Fault Suppress = Off\r\n"
     "Aux Out =   N/C  Non Latching\r\n"
     "Main Fault = No Mains  N/C  Non Latching\r\n"
     "Trig Relay = Smoke Active  N/C  Non Latching\r\n"},
    {"EveryOptionTheOtherWay",
     [](Window& w) {
         // Every check box and combo is flipped from the initial window, so each option's second
         // wording appears once: N/O for unchecked normally-closed and Latching for checked
         // latching.
         auto& c = w.controls;
         c.setChecked(ctl::VoltageApplied, false);
         c.setChecked(ctl::PowerSaveOn, true);
         c.setChecked(ctl::FaultSuppressOn, true);
         for (int id : {ctl::AuxOutNormallyClosed, ctl::MainFaultNormallyClosed,
                        ctl::TrigRelayNormallyClosed})
             c.setChecked(id, false);
         for (int id : {ctl::AuxOutLatching, ctl::MainFaultLatching, ctl::TrigRelayLatching})
             c.setChecked(id, true);
         c.setComboIndex(ctl::AuxInMode, 0);
         c.setComboIndex(ctl::AuxOutMode, 1);
         c.setComboIndex(ctl::MainFaultMode, 1);
         // The index selects "BackStop", but the edit text set next overrides it in the report.
         c.setComboIndex(ctl::TrigRelayMode, 1);
         // Text typed into a combo's edit field is reported as it stands.
         c.setText(ctl::TrigRelayMode, "Own text");
     },
     "KELO CONFIGURATION SETTINGS\r\n"
     "***************************\r\n"
     "Machine Name = Insert Name Here\r\n"
     "Machine Address = 2\r\n"
     "Retrig Timer = 0\r\n"
     "BackStop Timer = 15\r\n"
     "Run Timer = 10\r\n"
     "Input Polarity = Voltage Removed\r\n"
     "Power Save = On\r\n"
     "System Status = System Fault\r\n"
     "Fluid Status = Fluid Low\r\n"
     "Aux In = Panic\r\n"
     "Fault Suppress = On\r\n"
     "Aux Out = BackStop  N/O  Latching\r\n"
     "Main Fault = Normal  N/O  Latching\r\n"
     "Trig Relay = Own text  N/O  Latching\r\n"},
    {"MembersNotEditBoxes",
     [](Window& w) {
         // Typed but not yet exchanged: the report shows the members.
         w.controls.setText(ctl::RetrigTime, "200");
         w.controls.setText(ctl::BackStopTime, "30");
         // None of these typed texts, including the name, reach the report.
         w.controls.setText(ctl::RunTime, "20");
         w.controls.setText(ctl::MachineName, "Typed name");
         // Received values are taken without range checks; negatives print with a sign.
         w.values.address = 0;
         w.values.retrigSeconds = 50;
         w.values.backStopMinutes = -1;
         // Each member gets a value different from its edit box, so each line shows where it was
         // read from.
         w.values.runSeconds = 255;
     },
     "KELO CONFIGURATION SETTINGS\r\n"
     "***************************\r\n"
     "Machine Name = Insert Name Here\r\n"
     "Machine Address = 0\r\n"
     "Retrig Timer = 50\r\n"
     "BackStop Timer = -1\r\n"
     "Run Timer = 255\r\n"
     "Input Polarity = Voltage Applied\r\n"
     "Power Save = Off\r\n"
     "System Status = System Fault\r\n"
     "Fluid Status = Fluid Low\r\n"
     "Aux In = SAI\r\n"
     "Fault Suppress = Off\r\n"
     "Aux Out = MainsOk  N/C  Non Latching\r\n"
     "Main Fault = No Mains  N/C  Non Latching\r\n"
     "Trig Relay = Smoke Active  N/C  Non Latching\r\n"},
    {"NameInWindows1252WithTrailingBlanksAndLineFeed",
     [](Window& w) {
         // As received from the machine: 16 bytes, trailing blanks kept; a line feed or any
         // other control character in the name is a '?', so that the name stays on its line,
         // as is a character outside the code page.
         w.heldName = QString::fromUtf8("K\u00e4lte\u20ac\n\u0141a\tb\x7f\u0081 ");
     },
     QByteArray("KELO CONFIGURATION SETTINGS\r\n"
                "***************************\r\n"
                "Machine Name = K\xe4lte\x80??a?b?? \r\n"
                "Machine Address = 2\r\n"
                "Retrig Timer = 0\r\n"
                "BackStop Timer = 15\r\n"
                "Run Timer = 10\r\n"
                "Input Polarity = Voltage Applied\r\n"
                "Power Save = Off\r\n"
                "System Status = System Fault\r\n"
                "Fluid Status = Fluid Low\r\n"
                "Aux In = SAI\r\n"
                "Fault Suppress = Off\r\n"
                "Aux Out = MainsOk  N/C  Non Latching\r\n"
                "Main Fault = No Mains  N/C  Non Latching\r\n"
                "Trig Relay = Smoke Active  N/C  Non Latching\r\n")},
};
// clang-format on

class ReportWithoutTable : public ::testing::TestWithParam<ReportCase> {};

// Each case starts from a fresh Window, so changes made by one case never leak into the next.
TEST_P(ReportWithoutTable, ExactBytes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file does not exist, so every label and the banner come from the built-in English texts.
    const TextTable noTable(dir.filePath("texts.txt"));  // no such file
    Window w;
    setInitialWindow(w.controls);
    GetParam().change(w);
    const QByteArray report = buildSettingsReport(w.controls, noTable, w.values, w.heldName);
    EXPECT_EQ(report, GetParam().expected) << report.toStdString();
}

// The generator names each instance after ReportCase::name, for example
// Cases/ReportWithoutTable.ExactBytes/InitialState.
INSTANTIATE_TEST_SUITE_P(Cases, ReportWithoutTable, ::testing::ValuesIn(kReportCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A two-language texts.txt in Windows-1252. Language 0 (English, code 09) carries text 181
// with its backslash-n and a few labels; language 1 (German, code 07) has every label of the
// report, each distinct, and a text 181 without backslash-n.
const char kTwoLanguageTable[] =
    "# settings report labels\n"
    "Languages:English 09;Deutsch 07;\n"
    "Names:English;Deutsch;\n"
    "105;;Aux input = ;Hilfseingang = ;\n"
    "106;;Aux output = ;Hilfsausgang = ;\n"
    "109;;;R\xfc"
    "ckhaltezeit = ;\n"
    "120;;;Fehlerunterdr\xfc"
    "ckung = ;\n"
    "123;;;Fl\xfcssigkeit niedrig;\n"
    "124;;;Fl\xfcssigkeit ok;\n"
    "125;;;Fl\xfcssigkeit = ;\n"
    "127;;;Eingangspolarit\xe4t = ;\n"
    "128;;;Selbsthaltend;\n"
    "131;;;Adresse = ;\n"
    "132;;;Name\\n= ;\n"
    "133;;;Hauptst\xf6rung = ;\n"
    "136;;;\xd6"
    "ffner;\n"
    "137;;;Schlie\xdf"
    "er;\n"
    "141;;;Nicht selbsthaltend;\n"
    "142;;;Aus;\n"
    "143;;;Ein;\n"
    "148;;;Energiesparen = ;\n"
    "151;;;Nachtrigger = ;\n"
    "152;;;Laufzeit = ;\n"
    "165;;;Systemfehler;\n"
    "166;;;System ok;\n"
    "171;;;Systemzustand = ;\n"
    "179;;;Ausl\xf6serelais = ;\n"
    "181;;Kelo settings report\\n;KELO EINSTELLUNGEN;\n"
    "182;;;Spannung angelegt;\n"
    "183;;;Spannung entfernt;\n";

// Writes the table once per test and starts from the initial window; each test then builds reports
// through reportIn.
class ReportWithTable : public ::testing::Test {
protected:
    // The file is opened without text mode, so the Windows-1252 bytes and the "\n" line ends are
    // written unchanged.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QFile file(dir.filePath("texts.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kTwoLanguageTable);
        file.close();
        setInitialWindow(w.controls);
    }

    // A new TextTable is built on each call, so the language chosen by one call cannot carry over.
    // "0409" selects the English column and "0407" the German one, as the expected bytes show.
    QByteArray reportIn(const char* languageId) {
        TextTable texts(dir.filePath("texts.txt"));
        // The lambda copies the pointer to a string literal, so it stays valid for as long as the
        // table keeps the source.
        texts.setSystemLanguageSource([languageId] { return QString::fromLatin1(languageId); });
        texts.matchSystemLanguage();
        return buildSettingsReport(w.controls, texts, w.values, w.heldName);
    }

    QTemporaryDir dir;
    Window w;
};

// The English column has empty fields for most labels, so those fall back to the built-in labels,
// while 105 and 106 replace only the Aux lines. The escaped \n in 181 becomes the banner's "\r\n";
// the report adds no line end of its own after the banner.
TEST_F(ReportWithTable, BannerWithItsLineEndAndFallbacksForMissingTexts) {
    // Texts with an empty field for English fall back; 181 keeps its own line end.
    EXPECT_EQ(reportIn("0409"), QByteArray("Kelo settings report\r\n"
                                           "***************************\r\n"
                                           "Machine Name = Insert Name Here\r\n"
                                           "Machine Address = 2\r\n"
                                           "Retrig Timer = 0\r\n"
                                           "BackStop Timer = 15\r\n"
                                           "Run Timer = 10\r\n"
                                           "Input Polarity = Voltage Applied\r\n"
                                           "Power Save = Off\r\n"
                                           "System Status = System Fault\r\n"
                                           "Fluid Status = Fluid Low\r\n"
                                           "Aux input = SAI\r\n"
                                           "Fault Suppress = Off\r\n"
                                           "Aux output = MainsOk  N/C  Non Latching\r\n"
                                           "Main Fault = No Mains  N/C  Non Latching\r\n"
                                           "Trig Relay = Smoke Active  N/C  Non Latching\r\n"));
}

// The German 181 has no \n, so the asterisks follow the banner on the same line, and the escaped
// \n in 132 splits the name line as "Name\r\n= ". Combo items such as "MainsOk" come from the
// controls and stay untranslated. Aux Out is flipped to N/O and latching, so its pair of words
// differs from Main Fault and Trig Relay.
TEST_F(ReportWithTable, BannerWithoutLineEndJoinsTheAsterisksAndEveryLabelIsTranslated) {
    w.controls.setChecked(ctl::SysOk, true);
    w.controls.setChecked(ctl::PowerSaveOn, true);
    w.controls.setChecked(ctl::AuxOutNormallyClosed, false);
    w.controls.setChecked(ctl::AuxOutLatching, true);
    EXPECT_EQ(reportIn("0407"), QByteArray("KELO EINSTELLUNGEN***************************\r\n"
                                           "Name\r\n= Insert Name Here\r\n"
                                           "Adresse = 2\r\n"
                                           "Nachtrigger = 0\r\n"
                                           "R\xfc"
                                           "ckhaltezeit = 15\r\n"
                                           "Laufzeit = 10\r\n"
                                           "Eingangspolarit\xe4t = Spannung angelegt\r\n"
                                           "Energiesparen = Ein\r\n"
                                           "Systemzustand = System ok\r\n"
                                           "Fl\xfcssigkeit = Fl\xfcssigkeit niedrig\r\n"
                                           "Hilfseingang = SAI\r\n"
                                           "Fehlerunterdr\xfc"
                                           "ckung = Aus\r\n"
                                           "Hilfsausgang = MainsOk  Schlie\xdf"
                                           "er  Selbsthaltend\r\n"
                                           "Hauptst\xf6rung = No Mains  \xd6"
                                           "ffner  Nicht selbsthaltend\r\n"
                                           "Ausl\xf6serelais = Smoke Active  \xd6"
                                           "ffner  Nicht selbsthaltend\r\n"));
}

// Each search includes the surrounding "\r\n", so only a whole line matches, never a substring of
// a longer label.
TEST_F(ReportWithTable, TheOtherStatesOfTheTranslatedPairs) {
    w.controls.setChecked(ctl::LowOk, true);
    w.controls.setChecked(ctl::VoltageApplied, false);
    w.controls.setChecked(ctl::FaultSuppressOn, true);
    const QByteArray report = reportIn("0407");
    EXPECT_TRUE(report.contains("\r\nEingangspolarit\xe4t = Spannung entfernt\r\n"));
    EXPECT_TRUE(report.contains("\r\nEnergiesparen = Aus\r\n"));
    EXPECT_TRUE(report.contains("\r\nSystemzustand = Systemfehler\r\n"));
    EXPECT_TRUE(report.contains("\r\nFl\xfcssigkeit = Fl\xfcssigkeit ok\r\n"));
    EXPECT_TRUE(
        report.contains("\r\nFehlerunterdr\xfc"
                        "ckung = Ein\r\n"));
}

TEST_F(ReportWithTable, TableEditedBetweenReportsIsSeenAtTheNextReport) {
    // Labels are looked up when the report is built, not cached.
    TextTable texts(dir.filePath("texts.txt"));
    texts.setSystemLanguageSource([] { return QStringLiteral("0409"); });
    texts.matchSystemLanguage();
    const QByteArray before = buildSettingsReport(w.controls, texts, w.values, w.heldName);
    ASSERT_TRUE(before.startsWith("Kelo settings report\r\n"));
    // After removal the same table object yields the English defaults again, which shows the file
    // is read while the report is built.
    QFile::remove(dir.filePath("texts.txt"));
    const QByteArray after = buildSettingsReport(w.controls, texts, w.values, w.heldName);
    EXPECT_TRUE(after.startsWith("KELO CONFIGURATION SETTINGS\r\n***"));
}

}  // namespace
}  // namespace kelo
