#pragma once

// Shared by the main-window test programs: the QApplication, a stand-in for the user in
// front of message boxes, and the main window on fakes in a temporary folder.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <deque>
#include <memory>

#include "app/kelo_configuration_dlg.h"
#include "controls/control_ids.h"
#include "link/profile.h"
#include "protocol/machine_session.h"
#include "tests/support/fake_port_enumerator.h"
#include "tests/support/fake_serial_port.h"
#include "texts/text_table.h"

namespace kelo::test {

// The QApplication for the whole program, created before the first test. The per-user
// profile location points into a temporary folder so no test touches the real one.
class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (QApplication::instance() == nullptr)
            m_app = std::make_unique<QApplication>(m_argc, m_argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    QTemporaryDir m_config;
    int m_argc = 1;
    char m_name[16] = "kelo-app-tests";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

inline ::testing::Environment* const kQtAppEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

// Answers every modal window that opens (message boxes, the About box, the main window run
// modally) like a user would, and remembers what it saw. Message boxes get the next queued
// answer, OK by default; other dialogs are accepted. The answer is posted to the window's
// own event loop when it is shown, so it also works for boxes opened from inside a timer.
class ModalAnswerer : public QObject {
public:
    struct Seen {
        QString className;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        Qt::TextFormat format = Qt::AutoText;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    };

    ModalAnswerer() { QApplication::instance()->installEventFilter(this); }
    ~ModalAnswerer() override { QApplication::instance()->removeEventFilter(this); }

    std::deque<QMessageBox::StandardButton> answers;
    std::vector<Seen> seen;

    QStringList texts() const {
        QStringList list;
        for (const Seen& s : seen)
            list << s.text;
        return list;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show)
            return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog == nullptr || dialog->windowModality() == Qt::NonModal)
            return false;
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            QAbstractButton* def = box->defaultButton();
            seen.push_back({QStringLiteral("QMessageBox"), box->windowTitle(), box->text(),
                            box->standardButtons(), box->icon(), box->textFormat(),
                            def != nullptr ? box->standardButton(def) : QMessageBox::NoButton});
            QMessageBox::StandardButton answer = QMessageBox::Ok;
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            QPointer<QMessageBox> target(box);
            QMetaObject::invokeMethod(
                box,
                [target, answer] {
                    if (target != nullptr && target->button(answer) != nullptr) {
                        target->button(answer)->click();
                    }
                },
                Qt::QueuedConnection);
        } else {
            seen.push_back({QString::fromLatin1(dialog->metaObject()->className()),
                            dialog->windowTitle(),
                            {},
                            {},
                            QMessageBox::NoIcon});
            QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
        }
        return false;
    }
};

// A desktop shell that opens nothing and remembers what it was asked.
class FakeShell : public IShell {
public:
    bool openPath(const QString& path) override {
        opened << path;
        return succeeds;
    }
    QStringList opened;
    bool succeeds = true;
};

// The main window on a fake port, a profile and a text table in a temporary folder, with a
// fixed wall clock and canned save paths.
class WindowHarness {
public:
    WindowHarness() : profile(dir.filePath(QStringLiteral("profile.ini"))) {}

    QString path(const QString& name) const { return dir.filePath(name); }

    // texts.txt in the folder; must be written before start() to be seen at start-up.
    void writeTexts(const QByteArray& bytes) {
        QFile file(path(QStringLiteral("texts.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The folder holds a real (if tiny) PDF manual and becomes the current folder, where Help
    // looks at the click, until the returned guard ends.
    struct CurrentFolder {
        QString before = QDir::currentPath();
        CurrentFolder() = default;
        CurrentFolder(const CurrentFolder&) = delete;
        CurrentFolder& operator=(const CurrentFolder&) = delete;
        ~CurrentFolder() { QDir::setCurrent(before); }
    };
    [[nodiscard]] std::unique_ptr<CurrentFolder> enterWithManual() {
        QFile manual(path(QStringLiteral("kelo manual.pdf")));
        EXPECT_TRUE(manual.open(QIODevice::WriteOnly));
        manual.write("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
        manual.close();
        auto guard = std::make_unique<CurrentFolder>();
        EXPECT_TRUE(QDir::setCurrent(dir.path()));
        return guard;
    }

    // Makes the window. `systemLanguage` stands for the user's locale ("0409": US English).
    void start(const QString& systemLanguage = QStringLiteral("0409"),
               std::function<void(CKeloConfigurationDlg::Environment&)> adjust = {}) {
        texts = std::make_unique<TextTable>(path(QStringLiteral("texts.txt")),
                                            [systemLanguage] { return systemLanguage; });
        CKeloConfigurationDlg::Environment env;
        auto fake = std::make_unique<FakeSerialPort>(&millis);
        port = fake.get();
        env.port = std::move(fake);
        env.clock = &millis;
        env.shell = &shell;
        env.profile = &profile;
        env.ports = &ports;
        env.texts = texts.get();
        env.now = [this] { return now; };
        env.askSavePath = [this](QWidget*) {
            ++saveDialogs;
            return savePath;
        };
        if (adjust)
            adjust(env);
        dlg = std::make_unique<CKeloConfigurationDlg>(std::move(env));
    }

    // Ends the window as the application does after its modal run: destroys it.
    void destroy() {
        dlg.reset();
        port = nullptr;
    }

    template <class T = QWidget>
    T* widget(int id) const {
        auto* w = qobject_cast<T*>(dlg->control(id));
        EXPECT_NE(w, nullptr) << "control " << id;
        return w;
    }

    QTemporaryDir dir;
    Profile profile;
    std::unique_ptr<TextTable> texts;
    FakeClock millis;
    FakeShell shell;
    FakePortEnumerator ports{path(QStringLiteral("by-id"))};  // no serial device present
    FakeSerialPort* port = nullptr;                           // owned by the window
    int64_t now = 1267798029;                                 // 2010-03-05 14:07:09 UTC
    QString savePath;
    int saveDialogs = 0;
    std::unique_ptr<CKeloConfigurationDlg> dlg;
};

// A texts.txt line in Windows-1252 with CR LF.
inline QByteArray line(const char* text) {
    return QByteArray(text) + "\r\n";
}

}  // namespace kelo::test
