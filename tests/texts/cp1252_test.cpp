#include <gtest/gtest.h>

#include "tests/texts/text_test_support.h"
#include "texts/cp1252.h"

namespace kelo {
namespace {

struct Pair {
    unsigned char byte;
    char16_t unicode;
};

// Literal pairs from the Windows-1252 table: ASCII, every defined byte of 0x80..0x9F that
// matters for us, the Latin-1 half and the five undefined bytes.
constexpr Pair kPairs[] = {
    {0x00, 0x0000},
    {0x0A, 0x000A},
    {0x41, 0x0041},
    {0x7F, 0x007F},
    {0x80, 0x20AC},
    {0x82, 0x201A},
    {0x83, 0x0192},
    {0x84, 0x201E},
    {0x85, 0x2026},
    {0x86, 0x2020},
    {0x87, 0x2021},
    {0x88, 0x02C6},
    {0x89, 0x2030},
    {0x8A, 0x0160},
    {0x8B, 0x2039},
    {0x8C, 0x0152},
    {0x8E, 0x017D},
    {0x91, 0x2018},
    {0x92, 0x2019},
    {0x93, 0x201C},
    {0x94, 0x201D},
    {0x95, 0x2022},
    {0x96, 0x2013},
    {0x97, 0x2014},
    {0x98, 0x02DC},
    {0x99, 0x2122},
    {0x9A, 0x0161},
    {0x9B, 0x203A},
    {0x9C, 0x0153},
    {0x9E, 0x017E},
    {0x9F, 0x0178},
    {0xA0, 0x00A0},
    {0xA4, 0x00A4},
    {0xC4, 0x00C4},
    {0xDF, 0x00DF},
    {0xE9, 0x00E9},
    {0xFF, 0x00FF},
    // Undefined in Windows-1252: passed through as the C1 control of the same value.
    {0x81, 0x0081},
    {0x8D, 0x008D},
    {0x8F, 0x008F},
    {0x90, 0x0090},
    {0x9D, 0x009D},
};

TEST(Cp1252, DecodesEachByteToItsCharacter) {
    for (const Pair& p : kPairs) {
        const char byte = static_cast<char>(p.byte);
        const QString decoded = fromCp1252(&byte, 1);
        ASSERT_EQ(decoded.size(), 1) << "byte " << int(p.byte);
        EXPECT_EQ(decoded.at(0).unicode(), p.unicode) << "byte " << int(p.byte);
    }
}

TEST(Cp1252, EncodesEachCharacterToItsByte) {
    for (const Pair& p : kPairs) {
        EXPECT_EQ(static_cast<unsigned char>(toCp1252Char(QChar(p.unicode))), p.byte)
            << "U+" << std::hex << unsigned(p.unicode);
    }
}

TEST(Cp1252, EveryByteSurvivesDecodeAndEncode) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString decoded = fromCp1252(all);
    EXPECT_EQ(decoded.size(), 256);
    EXPECT_EQ(toCp1252(decoded), all);
}

TEST(Cp1252, CharactersWithoutAByteBecomeQuestionMarks) {
    const struct {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {QStringLiteral("a\u4E2Db"), QByteArray("a?b")},  // CJK
        {QStringLiteral("\u0100"), QByteArray("?")},      // just above Latin-1
        {QStringLiteral("\u20AD"), QByteArray("?")},      // next to the euro sign
        // C1 controls whose byte is taken by a printable character (0x80 is the euro sign).
        {QString(QChar(0x0080)), QByteArray("?")},
        {QString(QChar(0x009F)), QByteArray("?")},
        // A character outside the basic plane is one '?', not two.
        {QStringLiteral("x") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("y"),
         QByteArray("x?y")},
        // A lone surrogate has no byte either.
        {QString(QChar(0xD800)), QByteArray("?")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toCp1252(c.text), c.bytes) << c.text.toStdString();
}

TEST(Cp1252, CurrencySignAndEuroInText) {
    const char raw[] = "Auto\xA4Manuell \x80 5";
    const QByteArray bytes(raw, sizeof raw - 1);
    const QString text = fromCp1252(bytes);
    EXPECT_EQ(text, QStringLiteral("Auto\u00A4Manuell \u20AC 5"));
    EXPECT_EQ(toCp1252(text), bytes);
}

TEST(Cp1252, EmptyAndEmbeddedNul) {
    EXPECT_TRUE(fromCp1252(QByteArray()).isEmpty());
    EXPECT_TRUE(toCp1252(QString()).isEmpty());
    const QByteArray withNul("a\0b", 3);
    EXPECT_EQ(fromCp1252(withNul).size(), 3);
    EXPECT_EQ(toCp1252(fromCp1252(withNul)), withNul);
}

}  // namespace
}  // namespace kelo
