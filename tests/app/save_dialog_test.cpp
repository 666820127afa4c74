// The save-file dialog of Save and Save All, the real one: it starts in the current directory
// when that can be written, else in the user's documents folder. An installed program may run
// in a folder that is gone or read-only, where the first Save failed with "Permission denied".

#include <QDir>
#include <QFileDialog>
#include <QPushButton>

#include "tests/app/app_test_support.h"
#include "tests/support/qt_printers.h"

namespace kelo::test {
namespace {

// Notes the folder of every file dialog shown and cancels it, as a user would.
class FileDialogWatcher : public QObject {
public:
    FileDialogWatcher() { QApplication::instance()->installEventFilter(this); }
    ~FileDialogWatcher() override { QApplication::instance()->removeEventFilter(this); }
    QStringList folders;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QFileDialog*>(watched);
        if (dialog != nullptr && event->type() == QEvent::Show) {
            folders << dialog->directory().absolutePath();
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        }
        return false;
    }
};

class SaveDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        home = root.filePath("home");
        ASSERT_TRUE(QDir().mkpath(home + "/Documents"));
        oldHome = qgetenv("HOME");
        qputenv("HOME", home.toLocal8Bit());
        oldCurrent = QDir::currentPath();
        h.start("0409", [](CKeloConfigurationDlg::Environment& env) { env.askSavePath = {}; });
    }
    void TearDown() override {
        h.destroy();
        QDir::setCurrent(oldCurrent);
        qputenv("HOME", oldHome);
    }

    // Presses each save button and returns the folders its dialog started in.
    QStringList pressBoth() {
        FileDialogWatcher watcher;
        h.widget<QPushButton>(ctl::SaveEventsButton)->click();
        h.widget<QPushButton>(ctl::SaveAllButton)->click();
        return watcher.folders;
    }

    QTemporaryDir root;
    QString home;
    QByteArray oldHome;
    QString oldCurrent;
    WindowHarness h;
};

TEST_F(SaveDialogTest, StartsInAWritableCurrentDirectory) {
    const QString work = root.filePath("work");
    ASSERT_TRUE(QDir().mkpath(work));
    ASSERT_TRUE(QDir::setCurrent(work));
    EXPECT_EQ(pressBoth(), QStringList({work, work}));
}

// A current directory that was deleted under the program cannot take a file: the dialog
// starts in the documents folder.
TEST_F(SaveDialogTest, StartsInTheDocumentsFolderWhenTheCurrentOneIsGone) {
    const QString gone = root.filePath("gone");
    ASSERT_TRUE(QDir().mkpath(gone));
    ASSERT_TRUE(QDir::setCurrent(gone));
    ASSERT_TRUE(QDir().rmdir(gone));
    const QString documents = home + "/Documents";
    EXPECT_EQ(pressBoth(), QStringList({documents, documents}));
}

}  // namespace
}  // namespace kelo::test
