// The user's language from the POSIX locale, and the process-wide table that starts with it.

#include <QDir>
#include <optional>

#include "tests/texts/text_test_support.h"
#include "texts/text_table.h"

namespace kelo {
namespace {

using test::TextsFile;

TEST(SystemLanguage, LocaleNamesGiveWindowsIdentifiers) {
    const struct {
        const char* locale;
        const char* id;
    } cases[] = {
        // Only the last two digits are ever compared; they are the primary language.
        {"en_US.UTF-8", "0409"},
        {"en_GB", "0409"},
        {"de_DE.UTF-8", "0407"},
        {"de_AT@euro", "0407"},
        {"fr_FR.ISO-8859-1", "040C"},  // upper-case hex digits
        {"fr", "040C"},
        {"nl_BE.UTF-8", "0413"},
        {"it_IT", "0410"},
        {"es_ES", "040A"},
        {"pt_BR", "0416"},
        {"pl_PL", "0415"},
        {"cs_CZ", "0405"},
        {"sk_SK", "041B"},
        {"hu_HU", "040E"},
        {"ro_RO", "0418"},
        {"bg_BG", "0402"},
        {"el_GR", "0408"},
        {"sv_SE", "041D"},
        {"da_DK", "0406"},
        {"fi_FI", "040B"},
        {"et_EE", "0425"},
        {"lv_LV", "0426"},
        {"lt_LT", "0427"},
        {"sl_SI", "0424"},
        {"hr_HR", "041A"},
        {"mt_MT", "043A"},
        {"ga_IE", "043C"},
        {"ru_RU.KOI8-R", "0419"},
        {"uk_UA", "0422"},
        {"tr_TR", "041F"},
        {"nb_NO", "0414"},
        {"zh_CN.GB18030", "0404"},
        {"ja_JP", "0411"},
        {"ar_EG", "0401"},
        {"hi_IN", "0439"},
        {"fil_PH", "0464"},
        {"DE_de", "0407"},  // case of the language part does not matter
        // No language set: the C locale's English.
        {"C", "0409"},
        {"C.UTF-8", "0409"},
        {"POSIX", "0409"},
        {"", "0409"},
        // A language without an identifier matches no column.
        {"eo", "0000"},
        {"xx_YY", "0000"},
        {"_DE", "0409"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(languageIdForLocale(QString::fromLatin1(c.locale)), QString::fromLatin1(c.id))
            << c.locale;
}

// Sets the locale variables for one test and puts the old values back.
class LocaleEnvironment {
public:
    // Only variables that are set are saved; the rest stay nullopt so the destructor unsets them
    // instead of setting them empty. That matters because an empty value and an unset one are
    // distinct cases below.
    LocaleEnvironment() {
        for (int i = 0; i < 3; ++i)
            if (qEnvironmentVariableIsSet(kNames[i]))
                m_saved[i] = qgetenv(kNames[i]);
    }
    ~LocaleEnvironment() {
        for (int i = 0; i < 3; ++i) {
            if (m_saved[i])
                qputenv(kNames[i], *m_saved[i]);
            else
                qunsetenv(kNames[i]);
        }
    }
    // nullptr unsets a variable, while "" sets it to an empty value. All three are written on
    // every call, so no value carries over from the previous case.
    void set(const char* all, const char* messages, const char* lang) {
        const char* values[] = {all, messages, lang};
        for (int i = 0; i < 3; ++i) {
            if (values[i])
                qputenv(kNames[i], values[i]);
            else
                qunsetenv(kNames[i]);
        }
    }

private:
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::optional<QByteArray> m_saved[3];
};

TEST(SystemLanguage, FirstNonEmptyLocaleVariableWins) {
    const struct {
        const char* all;
        const char* messages;
        const char* lang;
        const char* id;
    } cases[] = {
        {"fr_FR", "de_DE", "it_IT", "040C"}, {"", "de_DE", "it_IT", "0407"},
        {nullptr, nullptr, "it_IT", "0410"}, {"", "", "", "0409"},
        {nullptr, nullptr, nullptr, "0409"},
    };
    LocaleEnvironment environment;
    for (const auto& c : cases) {
        environment.set(c.all, c.messages, c.lang);
        EXPECT_EQ(systemLanguageId(), QString::fromLatin1(c.id))
            << (c.all ? c.all : "-") << ' ' << (c.messages ? c.messages : "-") << ' '
            << (c.lang ? c.lang : "-");
    }
}

TEST(SystemLanguage, TableWithoutSourceUsesTheLocale) {
    LocaleEnvironment environment;
    environment.set(nullptr, nullptr, "de_DE.UTF-8");
    TextsFile file;
    // "Deutsch 07" is the second language in the header, so a de_DE locale selects index 1.
    file.write("L:English 09;Deutsch 07;\nN:English;Deutsch;\n201;;Confirm Exit;Beenden?;\n");
    TextTable table(file.path());
    EXPECT_EQ(table.currentLanguage(), 1);

    // An empty source falls back to the locale. After LANG changes to en_US, matchSystemLanguage()
    // reads it again and selects index 0.
    table.setSystemLanguageSource({});  // back to the locale: still German
    environment.set(nullptr, nullptr, "en_US");
    table.matchSystemLanguage();
    EXPECT_EQ(table.currentLanguage(), 0);
}

TEST(TextTableInstance, StartsInTheCurrentDirectoryAndCanBeRestartedForTests) {
    LocaleEnvironment environment;
    environment.set(nullptr, nullptr, "de_DE.UTF-8");
    TextsFile start;
    start.write("L:English 09;Deutsch 07;\nN:English;Deutsch;\n201;;Confirm Exit;Beenden?;\n");
    const QString previous = QDir::currentPath();
    // The singleton is created while the current directory holds texts.txt, and then the old
    // directory is restored; the table keeps the path it found at creation.
    ASSERT_TRUE(QDir::setCurrent(start.dir()));
    TextTable& table = TextTable::instance();
    ASSERT_TRUE(QDir::setCurrent(previous));

    // Both sides are normalised, so two spellings of the same temporary folder still compare
    // equal.
    EXPECT_EQ(QDir::cleanPath(table.filePath()), QDir(start.dir()).canonicalPath() + "/texts.txt");
    EXPECT_EQ(&TextTable::instance(), &table);
    EXPECT_EQ(table.currentLanguage(), 1);  // the system language was matched at creation
    QString text;
    ASSERT_TRUE(table.getText(201, text));
    EXPECT_EQ(text, QStringLiteral("Beenden?"));

    // Restarting for another directory keeps the object, so earlier references stay valid.
    TextsFile other;
    other.write("L:English 09;Deutsch 07;\nN:English;Deutsch;\n201;;Quit?;Ende?;\n");
    // The reset rebinds the same object to another folder. The fixed "0409" source forces English
    // regardless of the German locale set above.
    TextTable::resetInstanceForTesting(other.dir(), test::systemLanguage("0409"));
    EXPECT_EQ(&TextTable::instance(), &table);
    EXPECT_EQ(table.filePath(), other.dir() + "/texts.txt");
    EXPECT_EQ(table.currentLanguage(), 0);
    ASSERT_TRUE(table.getText(201, text));
    EXPECT_EQ(text, QStringLiteral("Quit?"));

    // A directory without texts.txt: every fallback stands.
    TextsFile empty;
    // No source is given here. With no texts.txt, languageCount() is 0 and getText() returns false
    // while leaving the caller's fallback text unchanged.
    TextTable::resetInstanceForTesting(empty.dir());
    EXPECT_EQ(table.languageCount(), 0);
    text = QStringLiteral("Confirm Exit");
    EXPECT_FALSE(table.getText(201, text));
    EXPECT_EQ(text, QStringLiteral("Confirm Exit"));
}

}  // namespace
}  // namespace kelo
