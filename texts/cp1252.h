#pragma once

#include <QByteArray>
#include <QString>

namespace kelo {

// Windows-1252, the 8-bit character set of texts.txt, the machine name on the wire and the
// files the program writes. Qt 6.4 has no codec for it, hence this small one.
QString fromCp1252(const QByteArray& bytes);
QString fromCp1252(const char* data, qsizetype size);
// Text the machine sends (its name, its version), decoded like fromCp1252, with every control
// character (below 0x20, 0x7F, and the C1 controls the five undefined bytes stand for) shown
// as '?': a line feed or a tab from the machine must not break out of its field in the window,
// the settings report or any other output.
QString machineTextFromCp1252(const char* data, qsizetype size);
// The same rule for a text already decoded.
QString withoutControlCharacters(QString text);
// Characters without a Windows-1252 byte become '?'.
QByteArray toCp1252(const QString& text);
char toCp1252Char(QChar c);

}  // namespace kelo
