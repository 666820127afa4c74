#include "reports/desktop_handler.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <map>

namespace kelo {
namespace {

// The desktop's idea of applications, in a temporary folder: no application at all unless a
// test adds one. The variables are put back afterwards.
class DesktopHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        for (const char* dir : {"data/applications", "config", "system"})
            ASSERT_TRUE(QDir(root.path()).mkpath(dir));
        setEnv("XDG_DATA_HOME", root.filePath("data"));
        setEnv("XDG_CONFIG_HOME", root.filePath("config"));
        setEnv("XDG_DATA_DIRS", root.filePath("system"));
        setEnv("XDG_CONFIG_DIRS", root.filePath("system"));
        // The generic lookup, whatever desktop the tests run under.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "XDG_MENU_PREFIX"})
            setEnv(name, QString());
    }
    void TearDown() override {
        for (const auto& [name, value] : saved) {
            if (value.isNull())
                qunsetenv(name.c_str());
            else
                qputenv(name.c_str(), value);
        }
    }

    void setEnv(const char* name, const QString& value) {
        if (saved.count(name) == 0)
            saved[name] = qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray();
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    }

    void writeFile(const QString& relative, const QByteArray& content,
                   QFile::Permissions extra = {}) {
        QFile file(root.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        if (extra) {
            ASSERT_TRUE(file.setPermissions(file.permissions() | extra));
        }
    }

    QTemporaryDir root;
    std::map<std::string, QByteArray> saved;
};

TEST_F(DesktopHandlerTest, AsksTheDesktopThroughXdgMime) {
    if (QStandardPaths::findExecutable("xdg-mime").isEmpty())
        GTEST_SKIP() << "xdg-mime is not installed (Debian package xdg-utils)";
    EXPECT_EQ(desktopHandlerFor("application/pdf"), DesktopHandler::Missing);

    writeFile("data/applications/kelo-test-viewer.desktop",
              "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true %f\n"
              "MimeType=application/pdf;\n");
    EXPECT_EQ(desktopHandlerFor("application/pdf"), DesktopHandler::Present);
    // A viewer of PDF files is no handler of pictures.
    EXPECT_EQ(desktopHandlerFor("image/png"), DesktopHandler::Missing);
}

// When the desktop cannot be asked, nobody knows: the document is handed to the desktop as
// before rather than reported missing.
TEST_F(DesktopHandlerTest, UnknownWhenXdgMimeIsMissingFailsOrHangs) {
    struct Case {
        const char* what;
        const char* script;  // the xdg-mime found first on PATH; null: none at all
    };
    const Case cases[] = {
        {"not installed", nullptr},
        {"fails", "#!/bin/sh\necho 'xdg-mime: broken' >&2\nexit 4\n"},
        {"never answers", "#!/bin/sh\nexec /bin/sleep 30\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString bin = root.filePath(QStringLiteral("bin-%1").arg(c.what));
        ASSERT_TRUE(QDir().mkpath(bin));
        if (c.script != nullptr)
            writeFile(QDir(root.path()).relativeFilePath(bin + "/xdg-mime"), c.script,
                      QFile::ExeOwner);
        setEnv("PATH", bin);
        EXPECT_EQ(desktopHandlerFor("application/pdf", 300), DesktopHandler::Unknown);
    }
}

}  // namespace
}  // namespace kelo
