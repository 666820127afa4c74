// The window's life: the port number kept in the profile between runs, the exit
// confirmation on every way out, the destruction order, the timer refusal, the first show,
// the interface language and the About box.

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include "app/about_dlg.h"
#include "app/kelo_configuration_app.h"
#include "tests/app/app_test_support.h"

namespace kelo::test {
namespace {

// Section and key under which the window keeps the port number in the profile; the tests read them
// with a default of -1, so -1 means the key has not been written.
const QString kSection = QStringLiteral("Kelo Config");
const QString kCommPort = QStringLiteral("Comm Port");

// Fixture for tests that start the window themselves. Members are destroyed in reverse order, so
// the harness h goes before the answerer; answerer.seen records each modal box the window shows
// and answerer.answers holds the replies to give, in order.
class LifecycleTest : public ::testing::Test {
protected:
    ModalAnswerer answerer;
    WindowHarness h;
};

// The typed number reaches the settings at once but reaches the profile only when the window is
// destroyed; a second start on the same harness reads it back.
TEST_F(LifecycleTest, PortNumberIsKeptInTheProfileBetweenRuns) {
    h.start();
    EXPECT_EQ(h.widget<QLineEdit>(ctl::PortNumber)->text(), QStringLiteral("0"))
        << "a first run has no stored number";

    auto* box = h.widget<QLineEdit>(ctl::PortNumber);
    // Selecting all first makes the typed digit replace the 0, giving 5 rather than 05.
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("5"));
    EXPECT_EQ(h.dlg->session().settings().values.portNumber, 5);
    EXPECT_EQ(h.profile.readInt(kSection, kCommPort, -1), -1) << "stored only at the end";
    h.destroy();
    EXPECT_EQ(h.profile.readInt(kSection, kCommPort, -1), 5);

    // Same profile object as the first run, so this start sees the 5 written by destroy.
    h.start();
    EXPECT_EQ(h.widget<QLineEdit>(ctl::PortNumber)->text(), QStringLiteral("5"));
    // Neither run showed any modal box.
    EXPECT_TRUE(answerer.seen.empty());
}

// A profile value of 12 is loaded into the box unchanged, and answerer.seen stays empty, so
// loading raises no range message.
TEST_F(LifecycleTest, StoredPortNumberIsShownAsStoredWithoutTheRangeRule) {
    h.profile.writeInt(kSection, kCommPort, 12);
    h.start();
    EXPECT_EQ(h.widget<QLineEdit>(ctl::PortNumber)->text(), QStringLiteral("12"));
    EXPECT_TRUE(answerer.seen.empty()) << "no range message at start-up";
}

// A port that notes, in a variable of the test, what the profile held when it was closed.
class PortWatchingProfile : public FakeSerialPort {
public:
    // storedAtClose belongs to the test; it keeps its start value until ClosePort runs, then holds
    // the profile value at that moment, with -1 meaning the key was absent.
    PortWatchingProfile(IMillisClock* clock, Profile& profile, int& storedAtClose)
        : FakeSerialPort(clock), m_profile(profile), m_storedAtClose(storedAtClose) {}
    void ClosePort() override {
        // Read before the base close, so the value is what the profile held when closing began.
        m_storedAtClose = m_profile.readInt(kSection, kCommPort, -1);
        FakeSerialPort::ClosePort();
    }

private:
    // Both members are references, so the profile and the test's variable must outlive the port.
    Profile& m_profile;
    int& m_storedAtClose;
};

// The profile holds 3, the link is opened and the settings number becomes 7; the port seeing 3 at
// close shows the close came first, since storing first would have shown 7.
TEST_F(LifecycleTest, DestructionClosesTheOpenPortBeforeStoringItsNumber) {
    h.profile.writeInt(kSection, kCommPort, 3);
    int storedAtClose = -2;
    // The hook replaces the port in the window's environment with the watching one; 0409 is the
    // system language code handed to the harness.
    h.start(QStringLiteral("0409"), [&](CKeloConfigurationDlg::Environment& env) {
        env.port = std::make_unique<PortWatchingProfile>(&h.millis, h.profile, storedAtClose);
    });
    h.dlg->OnConnect();
    ASSERT_TRUE(h.dlg->session().engine().isConnected());
    // Set straight in the settings, not typed, so no edit box event is involved.
    h.dlg->session().settings().values.portNumber = 7;

    h.destroy();
    EXPECT_EQ(storedAtClose, 3) << "the port was closed after the number was stored";
    EXPECT_EQ(h.profile.readInt(kSection, kCommPort, -1), 7);
}

// Without Connect the port is never closed, so storedAtClose keeps -2, and the stored number is
// the first-run 0.
TEST_F(LifecycleTest, DestructionWithoutAnOpenPortOnlyStoresTheNumber) {
    int storedAtClose = -2;
    h.start(QStringLiteral("0409"), [&](CKeloConfigurationDlg::Environment& env) {
        env.port = std::make_unique<PortWatchingProfile>(&h.millis, h.profile, storedAtClose);
    });
    h.destroy();
    EXPECT_EQ(storedAtClose, -2) << "no port to close";
    EXPECT_EQ(h.profile.readInt(kSection, kCommPort, -1), 0);
}

// Every way out of the window asks first.
struct ExitCase {
    // Shown by PrintTo and used as the test-name suffix.
    const char* name;
    // Performs one way out on the given window.
    std::function<void(CKeloConfigurationDlg&)> trigger;
};
// Lets googletest print a case as its name instead of raw bytes.
void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

// Each case starts with a shown, exposed and active window holding an open link, so keys reach it
// and a cancelled exit can be checked against a live port.
class ExitConfirmationTest : public ::testing::TestWithParam<ExitCase> {
protected:
    void SetUp() override {
        h.profile.writeInt(kSection, kCommPort, 1);
        h.start();
        h.dlg->show();
        // Key clicks are sent to the window, so it must be on screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(h.dlg.get()));
        h.dlg->activateWindow();
        h.dlg->OnConnect();  // a link that must survive a cancelled exit
        ASSERT_TRUE(h.port->isOpen());
    }
    ModalAnswerer answerer;
    WindowHarness h;
};

// Cancel must leave everything as it was: one box titled like the window with OK and Cancel, the
// window still shown, and the port, the link and the exchange timer all still running.
TEST_P(ExitConfirmationTest, CancelKeepsTheWindowAndItsPort) {
    answerer.answers = {QMessageBox::Cancel};
    GetParam().trigger(*h.dlg);
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0].text, QStringLiteral("Confirm Exit"));
    EXPECT_EQ(answerer.seen[0].title, h.dlg->windowTitle());
    EXPECT_EQ(answerer.seen[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_TRUE(h.dlg->isVisible());
    EXPECT_TRUE(h.port->isOpen());
    EXPECT_TRUE(h.dlg->session().engine().isConnected());
    EXPECT_TRUE(h.dlg->exchangeTimer().isActive());
}

// OK hides the window; the same single confirmation box comes first.
TEST_P(ExitConfirmationTest, OkEndsTheWindow) {
    answerer.answers = {QMessageBox::Ok};
    GetParam().trigger(*h.dlg);
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0].text, QStringLiteral("Confirm Exit"));
    EXPECT_FALSE(h.dlg->isVisible());
}

// Four ways out, named e.g. WaysOut/ExitConfirmationTest.OkEndsTheWindow/EscapeKey; Return works
// because Exit is the default button, as the main window tests check.
INSTANTIATE_TEST_SUITE_P(
    WaysOut, ExitConfirmationTest,
    ::testing::Values(
        ExitCase{"ExitButton",
                 [](CKeloConfigurationDlg& d) {
                     // control() returns a plain widget, so it is cast to reach click().
                     qobject_cast<QPushButton*>(d.control(ctl::Exit))->click();
                 }},
        ExitCase{"EnterKey", [](CKeloConfigurationDlg& d) { QTest::keyClick(&d, Qt::Key_Return); }},
        ExitCase{"EscapeKey",
                 [](CKeloConfigurationDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        ExitCase{"CloseButton", [](CKeloConfigurationDlg& d) { d.close(); }}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

// The timer hook refuses to start, which must bring up one OK-only box and leave the exchange
// timer stopped while the rest of start-up still runs.
TEST_F(LifecycleTest, RefusedTimerIsReportedAndStartUpGoesOn) {
    h.start(QStringLiteral("0409"), [](CKeloConfigurationDlg::Environment& env) {
        env.startTimer = [](QTimer&) { return false; };
    });
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0].text, QStringLiteral("No Timers Available"));
    // Wrapped in StandardButtons so both sides have the flag type.
    EXPECT_EQ(answerer.seen[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_FALSE(h.dlg->exchangeTimer().isActive());
    // Start-up went on past the message: the profile was read and the service line set.
    EXPECT_EQ(h.widget<QLineEdit>(ctl::PortNumber)->text(), QStringLiteral("0"));
    // h.now is the harness time, so start-up still set the service base time.
    EXPECT_EQ(h.dlg->session().clock().serviceBaseTime, h.now);
}

// Two languages: English (code 09) and German (code 07); the user's locale picks German.
QByteArray twoLanguageTexts() {
    // Entries read id;note;English;German; in the order of the Languages line, whose codes 09 and
    // 07 are matched with the system language passed to start, e.g. 0407 picks Deutsch.
    QByteArray t;
    t += line("# KELO Configuration texts");
    t += line("Languages:English 09;Deutsch 07;");
    t += line("Names:English;Deutsch;");
    t += line("104;name;KELO EN;KELO DE;");
    t += line("138;service;Next due ;Wartung am ;");
    t += line("184;status;Ready;Bereit;");
    t += line("187;connect;Link up;Verbinden;");
    t += line("198;close;Link down;Trennen;");
    // The escaped backslash puts a literal backslash and n in the file; the exit test expects a
    // real line feed on screen.
    t += line("201;exit;Really exit?;Wirklich\\nbeenden?;");
    t += line("1026;Connect button;Connect EN;Verbinden (Taste);");
    t += line("1078;TIMERS;TIMERS EN;ZEITEN;");
    t += line("1201;language label;Language;Sprache;");
    // The byte between items splits the list: the English text gives Smoke A and BackStop A, the
    // German one Rauch and Nachlauf, with its empty pieces dropped.
    t += line(
        "2000;trig relay;Smoke A\xa4"
        "BackStop A;Rauch\xa4Nachlauf\xa4\xa4;");
    return t;
}

// Item texts in list order, so whole lists can be compared.
QStringList items(QComboBox* combo) {
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

// With system language 0407, start-up takes the German column for captions, names and lines, but
// leaves the language box at item 0 until the first show.
TEST_F(LifecycleTest, TextTableRetitlesTheWindowInTheUsersLanguage) {
    h.writeTexts(twoLanguageTexts());
    h.start(QStringLiteral("0407"));
    auto* language = h.widget<QComboBox>(ctl::Language);
    EXPECT_EQ(items(language), (QStringList{"English", "Deutsch"}));
    EXPECT_EQ(language->currentIndex(), 0) << "item 0 until the window is first shown";

    EXPECT_EQ(h.widget<QGroupBox>(ctl::TimersGroup)->title(), QStringLiteral("ZEITEN"));
    EXPECT_EQ(h.widget<QPushButton>(ctl::ConnectButton)->text(),
              QStringLiteral("Verbinden (Taste)"));
    EXPECT_EQ(h.widget<QLabel>(ctl::LanguageLabel)->text(), QStringLiteral("Sprache"));
    // The machine name box and the held name both take the table's name entry.
    EXPECT_EQ(h.widget<QLineEdit>(ctl::MachineName)->text(), QStringLiteral("KELO DE"));
    EXPECT_EQ(h.dlg->session().settings().heldName, QStringLiteral("KELO DE"));
    EXPECT_EQ(h.widget<QLabel>(ctl::StatusLine)->text(), QStringLiteral("Bereit"));
    EXPECT_EQ(h.widget<QLabel>(ctl::ServiceLine)->text(), QStringLiteral("Wartung am "));
    auto* trig = h.widget<QComboBox>(ctl::TrigRelayMode);
    EXPECT_EQ(items(trig), (QStringList{"Rauch", "Nachlauf"}));
    EXPECT_EQ(trig->currentIndex(), 0);
    EXPECT_EQ(items(h.widget<QComboBox>(ctl::MainFaultMode)), (QStringList{"No Mains", "Normal"}))
        << "no list text: the built-in items stay";

    h.dlg->show();
    EXPECT_EQ(language->currentIndex(), 1) << "the first show selects the current language";

    // Exit asks in the current language, line feed included.
    answerer.answers = {QMessageBox::Cancel};
    // reject() is one of the exit paths, so it asks; the Cancel answer keeps the window.
    h.dlg->reject();
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0].text, QStringLiteral("Wirklich\nbeenden?"));
}

// Program selections put both lists on item 1 first; the language switch must refill them in
// English and keep index 1 in each.
TEST_F(LifecycleTest, ChoosingALanguageRetitlesRefillsAndKeepsTheSelections) {
    h.writeTexts(twoLanguageTexts());
    h.start(QStringLiteral("0407"));
    h.dlg->show();
    auto* trig = h.widget<QComboBox>(ctl::TrigRelayMode);
    auto* mainFault = h.widget<QComboBox>(ctl::MainFaultMode);
    h.dlg->controls().setComboIndex(ctl::TrigRelayMode, 1);
    h.dlg->controls().setComboIndex(ctl::MainFaultMode, 1);

    // The user picks English.
    auto* language = h.widget<QComboBox>(ctl::Language);
    // setCurrentIndex alone does not emit activated, so the test emits it as a user choice would;
    // only activated switches the language, as the next test shows.
    language->setCurrentIndex(0);
    emit language->activated(0);

    EXPECT_EQ(h.texts->currentLanguage(), 0);
    EXPECT_EQ(h.widget<QGroupBox>(ctl::TimersGroup)->title(), QStringLiteral("TIMERS EN"));
    EXPECT_EQ(h.widget<QLabel>(ctl::LanguageLabel)->text(), QStringLiteral("Language"));
    // Still index 1, now BackStop A, so the selection is kept by index, not by text.
    EXPECT_EQ(items(trig), (QStringList{"Smoke A", "BackStop A"}));
    EXPECT_EQ(trig->currentIndex(), 1);
    EXPECT_EQ(trig->currentText(), QStringLiteral("BackStop A"));
    EXPECT_EQ(mainFault->currentIndex(), 1);
    // The Connect caption follows the link state in the new language, after the captions.
    EXPECT_EQ(h.widget<QPushButton>(ctl::ConnectButton)->text(), QStringLiteral("Link up"));
    // Accessible names follow the group titles.
    EXPECT_EQ(trig->accessibleName(), QStringLiteral("TRIG RELAY"));

    // Forcing the link flag makes the Connect caption follow the connected state: entry 198,
    // Trennen, instead of entry 187.
    h.dlg->session().engine().stateForTesting().connected = true;
    language->setCurrentIndex(1);
    emit language->activated(1);
    EXPECT_EQ(h.widget<QPushButton>(ctl::ConnectButton)->text(), QStringLiteral("Trennen"));
    EXPECT_EQ(h.widget<QGroupBox>(ctl::TimersGroup)->title(), QStringLiteral("ZEITEN"));
    EXPECT_EQ(items(trig), (QStringList{"Rauch", "Nachlauf"}));
    EXPECT_EQ(trig->currentIndex(), 1);
    // Restores the flag set above.
    h.dlg->session().engine().stateForTesting().connected = false;

    // Later shows leave the user's choice alone.
    language->setCurrentIndex(0);
    // No activated was emitted, so nothing switched; hide and show then keep item 0, as only the
    // first show picks the current language.
    h.dlg->hide();
    h.dlg->show();
    EXPECT_EQ(language->currentIndex(), 0);
}

// setComboIndex is a program selection, so the current language stays 1 and the titles stay
// German.
TEST_F(LifecycleTest, ProgramSelectionsOfTheLanguageBoxDoNotSwitchTheLanguage) {
    h.writeTexts(twoLanguageTexts());
    h.start(QStringLiteral("0407"));
    h.dlg->controls().setComboIndex(ctl::Language, 0);
    EXPECT_EQ(h.texts->currentLanguage(), 1);
    EXPECT_EQ(h.widget<QGroupBox>(ctl::TimersGroup)->title(), QStringLiteral("ZEITEN"));
}

// Two cases: no table file with 0409 gives the built-in English texts; the written file with 0407
// gives the German column.
TEST(AboutBox, ShowsTheTitleTheVersionLineTheIconAndOkInTheTablesLanguage) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("texts.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Ids 2132 to 2134 hold the About title, version line and button caption in both
        // languages.
        file.write(
            "Languages:English 09;Deutsch 07;\nNames:English;Deutsch;\n"
            "2132;;About KELO Configuration;\xdc"
            "ber KELO Configuration;\n"
            "2133;;KELO Configuration Version 2.0;KELO Configuration Version 2.0 (de);\n"
            "2134;;OK;Gut;\n");
    }
    struct Case {
        const char* systemLanguage;  // no texts.txt at all when null
        const char* title;
        const char* version;
        const char* ok;
    };
    const Case cases[] = {
        {nullptr, "About KELO Configuration", "KELO Configuration Version 2.0", "OK"},
        {"0407",
         "\u00dc"
         "ber KELO Configuration",
         "KELO Configuration Version 2.0 (de)", "Gut"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The null case still needs a system language, so it uses 0409.
        const QString language = QString::fromLatin1(c.systemLanguage ? c.systemLanguage : "0409");
        // The second argument supplies the system language code; none.txt is never written, so the
        // first case has no table file.
        const TextTable texts(c.systemLanguage != nullptr ? path : dir.filePath("none.txt"),
                              [language] { return language; });
        CAboutDlg about(texts);
        EXPECT_EQ(about.windowTitle(), QString::fromUtf8(c.title));
        // The version label is found by its object name.
        auto* version = about.findChild<QLabel*>(QStringLiteral("aboutVersion"));
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(version->text(), QString::fromLatin1(c.version));
        bool hasIcon = false;
        // The icon may be on any label, so every label's pixmap is checked.
        for (QLabel* l : about.findChildren<QLabel*>())
            hasIcon = hasIcon || !l->pixmap().isNull();
        EXPECT_TRUE(hasIcon);
        auto buttons = about.findChildren<QPushButton*>();
        // Exactly one button, the OK one, and it is the default.
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(buttons[0]->text(), QString::fromLatin1(c.ok));
        EXPECT_TRUE(buttons[0]->isDefault());
        EXPECT_TRUE(about.isModal());
    }
}

// The German table has no entries 2132 to 2134, so both About boxes keep the built-in English
// title.
TEST_F(LifecycleTest, AboutIsOfferedInTheWindowMenuAndAsAButton) {
    h.writeTexts(twoLanguageTexts());
    h.start(QStringLiteral("0407"));
    EXPECT_EQ(h.dlg->contextMenuPolicy(), Qt::ActionsContextMenu);
    QAction* action = nullptr;
    // Matched on the full text, mnemonic ampersand and dots included.
    for (QAction* a : h.dlg->actions()) {
        if (a->text() == QLatin1String("&About Kelo Configuration..."))
            action = a;
    }
    ASSERT_NE(action, nullptr);
    // Each path opens one modal About box that the answerer records, two in all.
    action->trigger();
    h.dlg->findChild<QPushButton*>(QStringLiteral("aboutButton"))->click();
    ASSERT_EQ(answerer.seen.size(), 2u);
    for (const auto& seen : answerer.seen) {
        // The class name includes the namespace.
        EXPECT_EQ(seen.className, QStringLiteral("kelo::CAboutDlg"));
        EXPECT_EQ(seen.title, QStringLiteral("About KELO Configuration"));
    }
}

TEST(Application, RunsTheWindowModallyAndStoresThePortAtTheEnd) {
    // The real environment: the process-wide text table on a folder without texts.txt and
    // the per-user profile under XDG_CONFIG_HOME (a temporary folder in these tests).
    QTemporaryDir cwd;
    // Points the process-wide table at an empty temporary folder, so no texts.txt is found.
    TextTable::resetInstanceForTesting(cwd.path());
    ModalAnswerer answerer;  // closes the window: Exit, then OK in "Confirm Exit"
    CKeloConfigurationApp app;
    // InitInstance returns false once the modal run has ended.
    EXPECT_FALSE(app.InitInstance());
    // At least two boxes: the window itself first, then the confirmation.
    ASSERT_GE(answerer.seen.size(), 2u);
    EXPECT_EQ(answerer.seen[0].className, QStringLiteral("kelo::CKeloConfigurationDlg"));
    EXPECT_EQ(answerer.seen[1].text, QStringLiteral("Confirm Exit"));
    // A default-constructed Profile reads the per-user file, where the first-run 0 was stored at
    // the end.
    EXPECT_EQ(Profile().readInt(kSection, kCommPort, -1), 0);
}

}  // namespace
}  // namespace kelo::test
