// The main window in each language of the shipped texts.txt, started as a user starts it: the
// file in the current directory, the language from LANG. Run once more at twice the size
// (QT_SCALE_FACTOR=2) by a second CTest entry.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "link/qt_serial_port.h"
#include "protocol/machine_session.h"
#include "tests/app/app_test_support.h"
#include "tests/support/qt_printers.h"
#include "tests/support/sim_process.h"

namespace kelo::test {
namespace {

struct Language {
    const char* locale;  // LANG
    const char* name;    // in the language box
    const char* exit;    // the Exit button's caption
    const char* cancel;  // Qt's own Cancel button (Qt has no Swedish translation)
};
const Language kLanguages[] = {
    {"en_GB.UTF-8", "English", "Exit", "Cancel"},
    {"de_DE.UTF-8", "Deutsch", "Beenden", "Abbrechen"},
    {"fr_FR.UTF-8", "Fran\u00e7ais", "Quitter", "Annuler"},
    {"es_ES.UTF-8", "Espa\u00f1ol", "Salir", "Cancelar"},
    {"it_IT.UTF-8", "Italiano", "Esci", "Annulla"},
    {"nl_NL.UTF-8", "Nederlands", "Afsluiten", "Annuleren"},
    {"pt_PT.UTF-8", "Portugu\u00eas", "Sair", "Cancelar"},
    {"sv_SE.UTF-8", "Svenska", "Avsluta", "Cancel"},
};
constexpr int kGerman = 1;

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        m_had = qEnvironmentVariableIsSet(name);
        m_old = qgetenv(name);
        if (value != nullptr)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// The program started in a folder holding the shipped texts.txt, with LANG set: the
// process-wide text table, as main() gets it.
class ShippedLanguage {
public:
    explicit ShippedLanguage(const char* locale)
        : m_lcAll("LC_ALL", nullptr), m_lcMessages("LC_MESSAGES", nullptr), m_lang("LANG", locale) {
        EXPECT_TRUE(QFile::copy(QStringLiteral(KELO_SOURCE_DIR "/texts/texts.txt"),
                                m_cwd.filePath(QStringLiteral("texts.txt"))));
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(m_cwd.path());
        TextTable::resetInstanceForTesting(QDir::currentPath());
    }
    ~ShippedLanguage() {
        QDir::setCurrent(m_oldCwd);
        TextTable::resetInstanceForTesting(m_oldCwd);
    }

    // The window on fakes, with the process-wide table.
    void start(WindowHarness& h,
               std::function<void(CKeloConfigurationDlg::Environment&)> more = {}) {
        h.start(QStringLiteral("0409"), [&](CKeloConfigurationDlg::Environment& env) {
            env.texts = &TextTable::instance();
            if (more)
                more(env);
        });
        h.dlg->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(h.dlg.get()));
    }

private:
    ScopedEnv m_lcAll;
    ScopedEnv m_lcMessages;
    ScopedEnv m_lang;
    QTemporaryDir m_cwd;
    QString m_oldCwd;
};

QStringList items(const QComboBox* combo) {
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

// Chooses item `index` from the combo box's drop-down list with the mouse, as a user does.
void pickFromList(QComboBox* combo, int index) {
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    const QRect rect = view->visualRect(view->model()->index(index, 0));
    ASSERT_TRUE(rect.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    QTRY_VERIFY(!view->isVisible());
}

// The standard buttons Qt words itself, as message boxes and the file dialog show them.
QString qtCancelText() {
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text().remove(u'&');
}

// Widgets whose caption the text table sets, with the texts they show at one time.
bool isCaptioned(QWidget* w) {
    return qobject_cast<QAbstractButton*>(w) != nullptr || qobject_cast<QGroupBox*>(w) != nullptr ||
           qobject_cast<QLabel*>(w) != nullptr;
}

class LanguagesTest : public ::testing::TestWithParam<int> {
protected:
    const Language& language() const { return kLanguages[GetParam()]; }
    ModalAnswerer answerer;
    WindowHarness h;
};

TEST_P(LanguagesTest, StartsInTheUsersLanguageWithEveryCaptionWhole) {
    ShippedLanguage shipped(language().locale);
    shipped.start(h);
    const TextTable& texts = TextTable::instance();

    auto* box = h.widget<QComboBox>(ctl::Language);
    QStringList names;
    for (const Language& l : kLanguages)
        names << QString::fromUtf8(l.name);
    EXPECT_EQ(items(box), names);
    EXPECT_EQ(box->currentIndex(), GetParam());
    EXPECT_EQ(box->currentText(), QString::fromUtf8(language().name));
    EXPECT_EQ(h.widget<QPushButton>(ctl::Exit)->text(), QString::fromUtf8(language().exit));
    EXPECT_EQ(h.widget<QLabel>(ctl::StatusLine)->text(), texts.text(txt::StartStatus));
    EXPECT_FALSE(texts.text(txt::StartStatus).isEmpty());

    h.dlg->layout()->activate();
    for (int id : h.dlg->controls().ids()) {
        QWidget* w = h.dlg->control(id);
        if (!w->isVisibleTo(h.dlg.get()))
            continue;
        SCOPED_TRACE(QStringLiteral("control %1 (%2)")
                         .arg(id)
                         .arg(h.dlg->controls().text(id))
                         .toStdString());
        if (isCaptioned(w) && id != ctl::StatusLine && id != ctl::ServiceLine &&
            id != ctl::WriteResult) {
            // Every caption of the window comes from the shipped file in this language.
            QString caption;
            EXPECT_TRUE(texts.getText(id, caption));
        }
        if (qobject_cast<QLineEdit*>(w) != nullptr)
            continue;  // edit boxes have the width of their values
        EXPECT_GE(w->width(), w->minimumSizeHint().width());
        EXPECT_GE(w->height(), w->minimumSizeHint().height());
        if (qobject_cast<QGroupBox*>(w) == nullptr) {  // a group is as large as its contents
            EXPECT_GE(w->width(), w->sizeHint().width());
            EXPECT_GE(w->height(), w->sizeHint().height());
        }
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // Labels of a fixed size cut what does not fit: the text itself must fit.
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                      label->contentsRect().width());
        }
    }
    // The texts the status line shows later fit it as well.
    auto* status = h.widget<QLabel>(ctl::StatusLine);
    for (const QString& text :
         {texts.text(txt::NoReply), texts.text(txt::NotConnected), texts.text(txt::LinkStopped),
          texts.text(txt::ReplyPrefix) + QStringLiteral("2v05)")}) {
        EXPECT_LE(status->fontMetrics().horizontalAdvance(text), status->contentsRect().width())
            << text.toStdString();
    }
    auto* clock = h.widget<QLabel>(ctl::ClockLine);
    EXPECT_LE(clock->fontMetrics().horizontalAdvance(texts.text(txt::ClockPrefix) +
                                                     QStringLiteral("12/31/70 23:59:59")),
              clock->contentsRect().width());
}

TEST_P(LanguagesTest, SwitchingKeepsTheValuesAndTheChoicesAndQtFollows) {
    ShippedLanguage shipped(language().locale);
    shipped.start(h);
    const TextTable& texts = TextTable::instance();
    const int other = GetParam() == kGerman ? 0 : kGerman;

    const std::pair<int, const char*> values[] = {{ctl::RetrigTime, "150"},
                                                  {ctl::BackStopTime, "20"},
                                                  {ctl::RunTime, "30"},
                                                  {ctl::PortNumber, "3"}};
    for (const auto& [id, value] : values)
        h.dlg->controls().setText(id, QString::fromLatin1(value));
    const int options[] = {ctl::TrigRelayMode, ctl::MainFaultMode, ctl::AuxInMode, ctl::AuxOutMode};
    for (int id : options)
        h.dlg->controls().setComboIndex(id, 1);

    pickFromList(h.widget<QComboBox>(ctl::Language), other);
    EXPECT_EQ(texts.currentLanguage(), other);
    EXPECT_EQ(h.widget<QPushButton>(ctl::Exit)->text(), QString::fromUtf8(kLanguages[other].exit));
    for (const auto& [id, value] : values)
        EXPECT_EQ(h.dlg->controls().text(id), QString::fromLatin1(value)) << id;
    for (int id : options) {
        auto* combo = h.widget<QComboBox>(id);
        EXPECT_EQ(combo->currentIndex(), 1) << id;
        EXPECT_EQ(combo->count(), 2) << id;
        EXPECT_EQ(combo->currentText(), combo->itemText(1)) << id;
    }
    // Qt's own buttons speak the chosen language, and the first one again when it is back.
    EXPECT_EQ(qtCancelText(), QString::fromLatin1(kLanguages[other].cancel));
    pickFromList(h.widget<QComboBox>(ctl::Language), GetParam());
    EXPECT_EQ(texts.currentLanguage(), GetParam());
    EXPECT_EQ(qtCancelText(), QString::fromLatin1(language().cancel));
}

INSTANTIATE_TEST_SUITE_P(Shipped, LanguagesTest, ::testing::Range(0, int(std::size(kLanguages))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(kLanguages[info.param].locale, 5);
                         });

class LanguageBoxTest : public ::testing::Test {
protected:
    ModalAnswerer answerer;
    WindowHarness h;
};

TEST_F(LanguageBoxTest, TypingInTheBoxDoesNotSwitchTheLanguage) {
    ShippedLanguage shipped("en_GB.UTF-8");
    shipped.start(h);
    auto* box = h.widget<QComboBox>(ctl::Language);
    box->setFocus();
    // A name typed in full over the selected text and confirmed with Enter made an editable
    // box pick the matching item.
    for (const QString& typed : {QStringLiteral("Deutsch"), QStringLiteral("Svenska")}) {
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, typed);
        QTest::keyClick(box, Qt::Key_Return);
    }
    QApplication::processEvents();
    EXPECT_EQ(TextTable::instance().currentLanguage(), 0);
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(h.widget<QPushButton>(ctl::Exit)->text(), QStringLiteral("Exit"));
    EXPECT_EQ(qtCancelText(), QStringLiteral("Cancel"));
    // A choice from the list does.
    pickFromList(box, kGerman);
    EXPECT_EQ(TextTable::instance().currentLanguage(), kGerman);
    EXPECT_EQ(h.widget<QPushButton>(ctl::Exit)->text(), QStringLiteral("Beenden"));
    EXPECT_EQ(qtCancelText(), QStringLiteral("Abbrechen"));
}

TEST_F(LanguageBoxTest, TheWindowsOwnTextsFollowTheLanguage) {
    ShippedLanguage shipped("en_GB.UTF-8");
    shipped.start(h);
    pickFromList(h.widget<QComboBox>(ctl::Language), kGerman);
    QPushButton* about = h.dlg->findChild<QPushButton*>(QStringLiteral("aboutButton"));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), QStringLiteral("Info..."));
    EXPECT_EQ(h.dlg->controls().text(1201), QStringLiteral("Sprache"));
    // The lines that showed a text of the table show it in German now.
    EXPECT_EQ(h.dlg->controls().text(ctl::StatusLine), QStringLiteral("STATUS: Nicht verbunden"));
    EXPECT_EQ(h.dlg->controls().text(ctl::ServiceLine), QString::fromUtf8("N\u00e4chste Wartung "));
    QAction* action = h.dlg->findChild<QAction*>(QStringLiteral("aboutAction"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QString::fromUtf8("&\u00dcber KELO Configuration..."));
    about->click();
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0].title, QString::fromUtf8("\u00dcber KELO Configuration"));
    EXPECT_EQ(h.widget(ctl::PortNumber)->accessibleName(), QStringLiteral("COM-Portnummer"));
    bool comLabel = false;
    for (QLabel* label : h.dlg->findChildren<QLabel*>())
        comLabel = comLabel || label->buddy() == h.widget(ctl::PortNumber);
    EXPECT_TRUE(comLabel);
}

TEST_F(LanguageBoxTest, AnOpenPortsDialogFollowsTheLanguage) {
    ShippedLanguage shipped("en_GB.UTF-8");
    shipped.start(h);
    h.dlg->OnPorts();
    ASSERT_NE(h.dlg->portsDialog(), nullptr);
    EXPECT_EQ(h.dlg->portsDialog()->windowTitle(), QStringLiteral("Ports"));
    pickFromList(h.widget<QComboBox>(ctl::Language), 3);  // Español
    ASSERT_NE(h.dlg->portsDialog(), nullptr);
    EXPECT_TRUE(h.dlg->portsDialog()->isVisible());
    EXPECT_EQ(h.dlg->portsDialog()->windowTitle(), QStringLiteral("Puertos"));
}

TEST_F(LanguageBoxTest, ConnectedToTheMachineTheStatusLineReadsInGerman) {
    SimProcess sim;
    ASSERT_TRUE(sim.started());
    ShippedLanguage shipped("de_DE.UTF-8");
    h.profile.writeString(QStringLiteral("Kelo Config"), QStringLiteral("Port 1"),
                          QString::fromStdString(sim.linkPath()));
    shipped.start(h, [](CKeloConfigurationDlg::Environment& env) {
        env.port = std::make_unique<QtSerialPortDevice>(&TextTable::instance());
        env.clock = nullptr;  // the break before each frame is timed for real
    });
    h.dlg->controls().setText(ctl::PortNumber, QStringLiteral("1"));
    h.dlg->session().settings().values.portNumber = 1;
    h.dlg->OnConnect();
    ASSERT_TRUE(h.dlg->session().engine().isConnected())
        << answerer.texts().join('\n').toStdString();
    const QString version = [&] {
        QString v;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                v = h.dlg->session().engine().versionText();
                return v != QStringLiteral("1vXX") &&
                       h.dlg->controls().text(ctl::StatusLine).endsWith(v + ')');
            },
            10000));
        return v;
    }();
    EXPECT_EQ(h.dlg->controls().text(ctl::StatusLine),
              QStringLiteral("STATUS: Verbunden (Firmware ") + version + ')');
}

}  // namespace
}  // namespace kelo::test
