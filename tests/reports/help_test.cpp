/*
 * Tests the Help action, OnHelp, which asks a shell to open the manual, its file name taken from
 * text 203 in the current language or "kelo manual.pdf" when the table has none. When the manual
 * cannot be opened, one warning shows (text 202 or its built-in wording) and then the folder that
 * should hold it is opened. FakeShell records every open request with the number of warnings shown
 * at that moment, so a test can check the order. Scripted answers let a test make an open fail
 * even when the file exists.
 */
#include "reports/help.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <deque>

#include "tests/support/fake_controls.h"
#include "tests/support/qt_printers.h"
#include "texts/text_table.h"

namespace kelo {
namespace {

// The desktop shell: opens what exists, unless told to fail. Records each request together
// with the number of warnings shown before it, so that the order can be checked.
class FakeShell : public IShell {
public:
    explicit FakeShell(const test::FakeControls& controls) : m_controls(controls) {}
    // The request is recorded before the answer is chosen, so failed opens appear in requests too.
    bool openPath(const QString& path) override {
        requests.push_back({path, m_controls.warnings.size()});
        // Queued answers are used first, one per call in order. Once the queue is empty, an open
        // succeeds exactly when the path exists on disk.
        if (!answers.empty()) {
            const bool answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return QFile::exists(path);
    }

    struct Request {
        QString path;
        // This is the warning count at the moment of the request. A value of 1 on the folder
        // request proves the message came first.
        size_t warningsBefore;
    };
    std::vector<Request> requests;
    std::deque<bool> answers;

private:
    // Only a reference is held, so the shell must not outlive the controls it reads.
    const test::FakeControls& m_controls;
};

class Help : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    void writeTable(const QByteArray& lines) {
        QFile file(dir.filePath("texts.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The two header lines declare English with code 09 and Deutsch with code 07, in that
        // column order. The rows passed in follow them.
        file.write("Languages:English 09;Deutsch 07;\nNames:English;Deutsch;\n" + lines);
    }
    void touch(const QString& name) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir dir;
    test::FakeControls controls;
    // The shell is declared after controls, so the reference it takes binds to controls that are
    // already constructed.
    FakeShell shell{controls};
};

TEST_F(Help, ManualPresentIsOpenedAndNothingElse) {
    touch("kelo manual.pdf");
    const TextTable texts(dir.filePath("texts.txt"));  // no table
    OnHelp(controls, texts, shell, dir.path());
    ASSERT_EQ(shell.requests.size(), 1u);
    EXPECT_EQ(shell.requests[0].path, dir.path() + "/kelo manual.pdf");
    EXPECT_TRUE(controls.warnings.empty());
}

TEST_F(Help, Text203NamesTheManualOfTheCurrentLanguage) {
    // The table holds ä as the single byte 0xE4, while the file on disk is named in UTF-8. The
    // match shows that the table's text is decoded to the same character.
    writeTable("203;manual;kelo manual.pdf;Kelo Handbuch \xe4.pdf;\n");
    touch(QString::fromUtf8("Kelo Handbuch \u00e4.pdf"));
    TextTable texts(dir.filePath("texts.txt"));
    // System language 0407 selects the Deutsch column, so the German file name is the one opened.
    texts.setSystemLanguageSource([] { return QStringLiteral("0407"); });
    texts.matchSystemLanguage();
    OnHelp(controls, texts, shell, dir.path());
    ASSERT_EQ(shell.requests.size(), 1u);
    EXPECT_EQ(shell.requests[0].path, dir.path() + QString::fromUtf8("/Kelo Handbuch \u00e4.pdf"));
    EXPECT_TRUE(controls.warnings.empty());
}

TEST_F(Help, ManualMissingWarnsThenOpensTheFolder) {
    const TextTable texts(dir.filePath("texts.txt"));
    OnHelp(controls, texts, shell, dir.path());
    ASSERT_EQ(controls.warnings.size(), 1u);
    EXPECT_EQ(controls.warnings[0], "Help files not found !\n Navigate to find");
    ASSERT_EQ(shell.requests.size(), 2u);
    EXPECT_EQ(shell.requests[0].path, dir.path() + "/kelo manual.pdf");
    EXPECT_EQ(shell.requests[0].warningsBefore, 0u);
    EXPECT_EQ(shell.requests[1].path, dir.path());
    EXPECT_EQ(shell.requests[1].warningsBefore, 1u);  // the folder only after the message
}

TEST_F(Help, NoViewerAndNoFolderWindowShowsTheMessageOnce) {
    touch("kelo manual.pdf");
    // Both the manual and the folder fail to open, yet the message must appear only once.
    shell.answers = {false, false};
    // The backslash-n in the file becomes a real newline. Language 0409 picks the first, English,
    // column.
    writeTable("202;;Kein Handbuch\\n Bitte suchen;Handbuch fehlt;\n");
    TextTable texts(dir.filePath("texts.txt"));
    texts.setSystemLanguageSource([] { return QStringLiteral("0409"); });
    texts.matchSystemLanguage();
    OnHelp(controls, texts, shell, dir.path());
    ASSERT_EQ(controls.warnings.size(), 1u);
    EXPECT_EQ(controls.warnings[0], "Kein Handbuch\n Bitte suchen");
    EXPECT_EQ(shell.requests.size(), 2u);
}

TEST_F(Help, LongFolderPath) {
    // Far beyond the 79 characters of the old fixed buffer.
    QString deep = dir.path();
    for (int i = 0; i < 12; ++i)
        deep += QStringLiteral("/a folder with a long name %1").arg(i);
    ASSERT_TRUE(QDir().mkpath(deep));
    // This guards that the path really is long, since the name of each of the 12 levels already
    // runs past 25 characters.
    ASSERT_GT(deep.size(), 300);
    const TextTable texts(dir.filePath("texts.txt"));
    OnHelp(controls, texts, shell, deep);
    ASSERT_EQ(shell.requests.size(), 2u);
    EXPECT_EQ(shell.requests[0].path, deep + "/kelo manual.pdf");
    EXPECT_EQ(shell.requests[1].path, deep);
}

// The installed manual stands in for a missing one in the current directory; when it cannot
// be shown, the folder that holds it is opened, where it can be found by hand.
TEST_F(Help, InstalledManualWhenTheCurrentDirectoryHasNone) {
    struct Case {
        const char* what;
        bool inCurrent;
        bool inInstalled;
        bool viewer;
        // The current directory is searched first. The installed folder is used only when the
        // current one lacks the manual.
        std::vector<QString> expectedRequests;  // relative to dir; "." is dir itself
        bool expectWarning;
    };
    const QString manual = "kelo manual.pdf";
    const Case cases[] = {
        {"only installed", false, true, true, {"share/" + manual}, false},
        {"in both: the current directory's", true, true, true, {"work/" + manual}, false},
        {"installed, no viewer", false, true, false, {"share/" + manual, "share"}, true},
        {"in neither", false, false, false, {"work/" + manual, "work"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeControls fakeControls;
        FakeShell fakeShell{fakeControls};
        QTemporaryDir root;
        ASSERT_TRUE(QDir(root.path()).mkpath("work"));
        ASSERT_TRUE(QDir(root.path()).mkpath("share"));
        const auto touch = [&](const QString& path) {
            QFile file(root.filePath(path));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        };
        if (c.inCurrent)
            touch("work/" + manual);
        if (c.inInstalled)
            touch("share/" + manual);
        // Both queued failures are needed: one for the manual and one for the folder opened after
        // the warning.
        if (!c.viewer)
            fakeShell.answers = {false, false};

        const TextTable texts(root.filePath("work/texts.txt"));
        OnHelp(fakeControls, texts, fakeShell, root.filePath("work"), root.filePath("share"));

        std::vector<QString> requested;
        for (const auto& request : fakeShell.requests)
            requested.push_back(QDir(root.path()).relativeFilePath(request.path));
        EXPECT_EQ(requested, c.expectedRequests);
        EXPECT_EQ(fakeControls.warnings.size(), c.expectWarning ? 1u : 0u);
    }
}

TEST(ManualPath, JoinsWithOneSeparator) {
    EXPECT_EQ(manualPath("/home/eng", "kelo manual.pdf"), "/home/eng/kelo manual.pdf");
    EXPECT_EQ(manualPath("/", "kelo manual.pdf"), "/kelo manual.pdf");
    // With an empty folder, the bare name comes back without a leading slash.
    EXPECT_EQ(manualPath("", "kelo manual.pdf"), "kelo manual.pdf");
}

}  // namespace
}  // namespace kelo
