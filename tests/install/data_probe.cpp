// kelo-data-probe: copied beside an installed kelo-configuration and run from some folder, it
// prints, as key=value lines, what the program would take there: the texts.txt the text table
// reads, its languages and the current one, and the file Help would open.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

#include "reports/help.h"
#include "tests/support/fake_controls.h"
#include "texts/data_paths.h"
#include "texts/text_table.h"

namespace {

// Opens what exists, as the desktop would, and remembers the first request.
class RecordingShell : public kelo::IShell {
public:
    bool openPath(const QString& path) override {
        if (first.isNull())
            first = path;
        return QFile::exists(path);
    }
    QString first;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const kelo::TextTable& texts = kelo::TextTable::instance();
    kelo::test::FakeControls controls;
    RecordingShell shell;
    kelo::OnHelp(controls, texts, shell, QDir::currentPath(), kelo::installedDataDir());
    std::printf("texts=%s\n", qPrintable(QDir::fromNativeSeparators(texts.filePath())));
    std::printf("languages=%d\n", texts.languageCount());
    std::printf("language=%s\n", qPrintable(texts.languageCode(texts.currentLanguage())));
    std::printf("help=%s\n", qPrintable(shell.first));
    std::printf("warnings=%zu\n", controls.warnings.size());
    return 0;
}
