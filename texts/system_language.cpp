#include <QtGlobal>
#include <string_view>

#include "texts/text_table.h"

namespace kelo {

namespace {

// ISO 639 language code -> primary language of the Windows language identifier (its low byte).
// Only the low byte is ever compared with texts.txt, so the high byte is always that of the
// default sublanguage (0x04xx).
struct LanguageEntry {
    std::string_view iso;
    unsigned primary;
};

constexpr LanguageEntry kLanguages[] = {
    // The languages of the European Union.
    {"bg", 0x02},  // Bulgarian
    {"cs", 0x05},  // Czech
    {"da", 0x06},  // Danish
    {"de", 0x07},  // German
    {"el", 0x08},  // Greek
    {"en", 0x09},  // English
    {"es", 0x0A},  // Spanish
    {"et", 0x25},  // Estonian
    {"fi", 0x0B},  // Finnish
    {"fr", 0x0C},  // French
    {"ga", 0x3C},  // Irish
    {"hr", 0x1A},  // Croatian
    {"hu", 0x0E},  // Hungarian
    {"it", 0x10},  // Italian
    {"lt", 0x27},  // Lithuanian
    {"lv", 0x26},  // Latvian
    {"mt", 0x3A},  // Maltese
    {"nl", 0x13},  // Dutch
    {"pl", 0x15},  // Polish
    {"pt", 0x16},  // Portuguese
    {"ro", 0x18},  // Romanian
    {"sk", 0x1B},  // Slovak
    {"sl", 0x24},  // Slovenian
    {"sv", 0x1D},  // Swedish
    // Other European and regional languages.
    {"be", 0x23},   // Belarusian
    {"br", 0x7E},   // Breton
    {"bs", 0x1A},   // Bosnian
    {"ca", 0x03},   // Catalan
    {"co", 0x83},   // Corsican
    {"cy", 0x52},   // Welsh
    {"eu", 0x2D},   // Basque
    {"fo", 0x38},   // Faroese
    {"fy", 0x62},   // Frisian
    {"gd", 0x91},   // Scottish Gaelic
    {"gl", 0x56},   // Galician
    {"hsb", 0x2E},  // Upper Sorbian
    {"is", 0x0F},   // Icelandic
    {"kl", 0x6F},   // Greenlandic
    {"lb", 0x6E},   // Luxembourgish
    {"mk", 0x2F},   // Macedonian
    {"nb", 0x14},   // Norwegian Bokmal
    {"nn", 0x14},   // Norwegian Nynorsk
    {"no", 0x14},   // Norwegian
    {"oc", 0x82},   // Occitan
    {"rm", 0x17},   // Romansh
    {"ru", 0x19},   // Russian
    {"se", 0x3B},   // Sami
    {"sq", 0x1C},   // Albanian
    {"sr", 0x1A},   // Serbian
    {"uk", 0x22},   // Ukrainian
    // Other large languages.
    {"af", 0x36},   // Afrikaans
    {"am", 0x5E},   // Amharic
    {"ar", 0x01},   // Arabic
    {"as", 0x4D},   // Assamese
    {"az", 0x2C},   // Azerbaijani
    {"bn", 0x45},   // Bengali
    {"fa", 0x29},   // Persian
    {"fil", 0x64},  // Filipino
    {"gu", 0x47},   // Gujarati
    {"ha", 0x68},   // Hausa
    {"he", 0x0D},   // Hebrew
    {"iw", 0x0D},   // Hebrew, old code
    {"hi", 0x39},   // Hindi
    {"hy", 0x2B},   // Armenian
    {"id", 0x21},   // Indonesian
    {"in", 0x21},   // Indonesian, old code
    {"ig", 0x70},   // Igbo
    {"ja", 0x11},   // Japanese
    {"ka", 0x37},   // Georgian
    {"kk", 0x3F},   // Kazakh
    {"km", 0x53},   // Khmer
    {"kn", 0x4B},   // Kannada
    {"ko", 0x12},   // Korean
    {"ku", 0x92},   // Kurdish
    {"ky", 0x40},   // Kyrgyz
    {"lo", 0x54},   // Lao
    {"ml", 0x4C},   // Malayalam
    {"mn", 0x50},   // Mongolian
    {"mr", 0x4E},   // Marathi
    {"ms", 0x3E},   // Malay
    {"my", 0x55},   // Burmese
    {"ne", 0x61},   // Nepali
    {"or", 0x48},   // Odia
    {"pa", 0x46},   // Punjabi
    {"ps", 0x63},   // Pashto
    {"rw", 0x87},   // Kinyarwanda
    {"sd", 0x59},   // Sindhi
    {"si", 0x5B},   // Sinhala
    {"sw", 0x41},   // Swahili
    {"ta", 0x49},   // Tamil
    {"te", 0x4A},   // Telugu
    {"tg", 0x28},   // Tajik
    {"th", 0x1E},   // Thai
    {"tk", 0x42},   // Turkmen
    {"tl", 0x64},   // Tagalog
    {"tr", 0x1F},   // Turkish
    {"tt", 0x44},   // Tatar
    {"ug", 0x80},   // Uyghur
    {"ur", 0x20},   // Urdu
    {"uz", 0x43},   // Uzbek
    {"vi", 0x2A},   // Vietnamese
    {"wo", 0x88},   // Wolof
    {"xh", 0x34},   // Xhosa
    {"yo", 0x6A},   // Yoruba
    {"zh", 0x04},   // Chinese
    {"zu", 0x35},   // Zulu
};

constexpr unsigned kSublangDefault = 0x01;  // identifier = sublanguage << 10 | primary
constexpr unsigned kEnglish = 0x09;
constexpr unsigned kNeutral = 0x00;  // a language we cannot name: matches no language column

QString formatId(unsigned primary) {
    // Upper-case hex digits, as Windows writes identifiers ("040C", not "040c"): texts.txt
    // headers end in the codes spelled that way, and they are compared case-sensitively.
    const unsigned id = primary == kNeutral ? 0u : (kSublangDefault << 10) | primary;
    return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

QString languageIdForLocale(const QString& localeName) {
    // "ll_CC.codeset@modifier": the language is everything before the first '_', '.' or '@'.
    qsizetype end = 0;
    while (end < localeName.size() && localeName[end] != u'_' && localeName[end] != u'.' &&
           localeName[end] != u'@')
        ++end;
    const QString language = localeName.left(end).toLower();
    // The C locale speaks English; so does a system with no locale set at all.
    if (language.isEmpty() || language == u"c" || language == u"posix")
        return formatId(kEnglish);
    const QByteArray latin = language.toLatin1();
    const std::string_view iso(latin.constData(), size_t(latin.size()));
    for (const LanguageEntry& entry : kLanguages)
        if (entry.iso == iso)
            return formatId(entry.primary);
    return formatId(kNeutral);
}

QString isoLanguageForCode(const QString& code) {
    bool ok = false;
    const unsigned primary = code.right(2).toUInt(&ok, 16);
    if (!ok || code.size() < 2 || primary == kNeutral)
        return {};
    // Several ISO codes share a primary language (Norwegian, Serbo-Croatian, old codes): the
    // first in the table is the one spoken today.
    for (const LanguageEntry& entry : kLanguages)
        if (entry.primary == primary)
            return QString::fromLatin1(entry.iso.data(), qsizetype(entry.iso.size()));
    return {};
}

QString systemLanguageId() {
    // The locale of messages, in the order the C library consults the variables.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return languageIdForLocale(value);
    }
    return languageIdForLocale(QString());
}

}  // namespace kelo
