// kelo-make-manual <source.html|source.md> <output.pdf>
// Prints the user manual to an A4 PDF with Qt's own text layout; the build runs it to make
// "kelo manual.pdf", so the repository holds only the source.
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QUrl>
#include <cstdio>

namespace {

int fail(const QString& text) {
    std::fprintf(stderr, "kelo-make-manual: %s\n", qPrintable(text));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The manual is printed, never shown: no display is needed, also on a build machine.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: kelo-make-manual <source.html|source.md> <output.pdf>\n");
        return 2;
    }
    const QString sourcePath = QFile::decodeName(argv[1]);
    const QString outputPath = QFile::decodeName(argv[2]);

    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(sourcePath, source.errorString()));
    const QString text = QString::fromUtf8(source.readAll());

    QTextDocument document;
    // Pictures named in the source are found beside it.
    document.setBaseUrl(QUrl::fromLocalFile(QFileInfo(sourcePath).absolutePath() + '/'));
    QFont font = document.defaultFont();
    font.setPointSizeF(10);
    document.setDefaultFont(font);
    if (sourcePath.endsWith(QLatin1String(".md"), Qt::CaseInsensitive))
        document.setMarkdown(text);
    else
        document.setHtml(text);
    if (document.isEmpty())
        return fail(QStringLiteral("%1 holds no text").arg(sourcePath));

    // Written beside the target and renamed when complete: a failed run leaves no half PDF.
    QSaveFile output(outputPath);
    if (!output.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot create %1: %2").arg(outputPath, output.errorString()));
    {
        QPdfWriter writer(&output);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // QTextDocument::print adds 2 cm of its own inside these margins, and the page number
        // below the text.
        writer.setPageMargins(QMarginsF(2, 2, 2, 2), QPageLayout::Millimeter);
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("kelo-make-manual"));
        writer.setTitle(document.metaInformation(QTextDocument::DocumentTitle));
        document.print(&writer);
    }
    // flush() first: commit() alone does not notice a last write that came up short.
    if (!output.flush() || output.error() != QFileDevice::NoError) {
        output.cancelWriting();
        return fail(QStringLiteral("cannot write %1: %2").arg(outputPath, output.errorString()));
    }
    if (!output.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(outputPath, output.errorString()));
    return 0;
}
