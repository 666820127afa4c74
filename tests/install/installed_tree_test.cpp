// An installation (cmake --install into a temporary prefix), as a user meets it: the program
// started from a folder without texts.txt or manual takes the installed ones; the program's
// data lives in share/kelo-configuration, only documentation in share/doc; the desktop entry
// starts the program without setting a folder of its own.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <map>

#include "tests/support/qt_printers.h"

namespace {

class InstalledTree : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(prefix.isValid());
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(KELO_CMAKE_COMMAND, {"--install", KELO_BUILD_DIR, "--prefix", prefix.path()});
        ASSERT_TRUE(install.waitForFinished(120000));
        ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

        data = prefix.filePath("share/kelo-configuration");
        // The probe stands in for the program: the same lookups, from the same folder.
        probe = prefix.filePath("bin/kelo-data-probe");
        ASSERT_TRUE(QFile::copy(KELO_DATA_PROBE, probe));

        // Until a texts.txt ships with the sources, a small one stands in for it.
        if (!QFile::exists(QStringLiteral(KELO_SOURCE_DIR "/texts/texts.txt"))) {
            QFile texts(data + "/texts.txt");
            ASSERT_TRUE(texts.open(QIODevice::WriteOnly));
            texts.write(
                "Languages:English 09;Deutsch 07;\nNames:English;Deutsch;\n"
                "203;manual;kelo manual.pdf;kelo handbuch.pdf;\n");
        }
    }

    // Runs the probe in `folder` with the locale `lang`; its key=value lines.
    std::map<QString, QString> runProbe(const QString& folder, const QString& lang) {
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("LC_ALL");
        env.remove("LC_MESSAGES");
        env.insert("LANG", lang);
        run.setProcessEnvironment(env);
        run.setWorkingDirectory(folder);
        run.start(probe, {});
        EXPECT_TRUE(run.waitForFinished(30000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        std::map<QString, QString> values;
        for (const QString& line :
             QString::fromLocal8Bit(run.readAllStandardOutput()).split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                values[line.left(eq)] = line.mid(eq + 1);
        }
        return values;
    }

    QTemporaryDir prefix;
    QString data;
    QString probe;
};

TEST_F(InstalledTree, FromAnEmptyFolderTheInstalledTextsAndManualAreTaken) {
    // The shipped texts.txt must have been installed, not stood in for.
    ASSERT_TRUE(QFile::exists(data + "/texts.txt"));
    struct Case {
        const char* lang;
        const char* code;
        const char* manual;
    };
    const Case cases[] = {
        {"en_US.UTF-8", "09", "kelo manual.pdf"},
        {"de_DE.UTF-8", "07", "kelo handbuch.pdf"},
    };
    QTemporaryDir empty;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        auto values = runProbe(empty.path(), c.lang);
        EXPECT_EQ(values["texts"], data + "/texts.txt");
        EXPECT_GE(values["languages"].toInt(), 2);
        EXPECT_EQ(values["language"], c.code);
        EXPECT_EQ(values["help"], data + "/" + c.manual);
        EXPECT_EQ(values["warnings"], "0");  // the manual was there to open
    }
}

TEST_F(InstalledTree, TheCurrentFoldersOwnFilesComeFirst) {
    QTemporaryDir work;
    QFile texts(work.filePath("texts.txt"));
    ASSERT_TRUE(texts.open(QIODevice::WriteOnly));
    texts.write("Languages:English 09;\nNames:English;\n");
    texts.close();
    QFile manual(work.filePath("kelo manual.pdf"));
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
    manual.close();

    auto values = runProbe(work.path(), "en_US.UTF-8");
    EXPECT_EQ(values["texts"], work.filePath("texts.txt"));
    EXPECT_EQ(values["languages"], "1");
    EXPECT_EQ(values["help"], work.filePath("kelo manual.pdf"));
}

TEST_F(InstalledTree, DataInShareDocumentationInShareDoc) {
    QStringList programData = QDir(data).entryList(QDir::Files, QDir::Name);
    EXPECT_TRUE(programData.contains("kelo manual.pdf")) << programData.join(", ").toStdString();
    EXPECT_TRUE(programData.contains("kelo handbuch.pdf")) << programData.join(", ").toStdString();
    EXPECT_TRUE(programData.contains("texts.txt")) << programData.join(", ").toStdString();

    const QDir doc(prefix.filePath("share/doc/kelo-configuration"));
    EXPECT_EQ(doc.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"README.md", "changelog.gz", "copyright"}));

    for (const char* page : {"kelo-configuration.1.gz", "kelo-machine-sim.1.gz"})
        EXPECT_TRUE(QFile::exists(prefix.filePath(QStringLiteral("share/man/man1/") + page)))
            << page;
}

TEST_F(InstalledTree, DesktopEntryStartsTheProgramWithoutAFolderOfItsOwn) {
    QFile entry(prefix.filePath("share/applications/kelo-configuration.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(entry.readAll()).split('\n');
    EXPECT_TRUE(lines.contains("Exec=kelo-configuration"));
    for (const QString& line : lines)
        EXPECT_FALSE(line.startsWith("Path=")) << line.toStdString();
}

}  // namespace
