#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <ostream>

// Readable QString values in failure messages (found by argument-dependent lookup).
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace kelo::test {

// A temporary directory holding texts.txt; tests write the file's raw bytes.
class TextsFile {
public:
    TextsFile() { EXPECT_TRUE(m_dir.isValid()); }

    QString dir() const { return m_dir.path(); }
    QString path() const { return m_dir.filePath(QStringLiteral("texts.txt")); }

    void write(const QByteArray& bytes) const {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

private:
    QTemporaryDir m_dir;
};

// A system language source for TextTable that answers `id`.
inline auto systemLanguage(const char* id) {
    return [id] { return QString::fromLatin1(id); };
}

}  // namespace kelo::test
