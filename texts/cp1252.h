#pragma once

#include <QByteArray>
#include <QString>

namespace kelo {

// Windows-1252, the 8-bit character set of texts.txt, the machine name on the wire and the
// files the program writes. Qt 6.4 has no codec for it, hence this small one.
QString fromCp1252(const QByteArray& bytes);
QString fromCp1252(const char* data, qsizetype size);
// Characters without a Windows-1252 byte become '?'.
QByteArray toCp1252(const QString& text);
char toCp1252Char(QChar c);

}  // namespace kelo
