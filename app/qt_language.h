#pragma once

#include <QString>
#include <memory>

class QTranslator;

namespace kelo {

class TextTable;

// Qt's own texts (standard buttons of message boxes, the file dialog) in the language of the
// text table: Qt's translation qtbase_<language> is installed into the application while this
// object holds it.
class QtLanguage {
public:
    QtLanguage();
    ~QtLanguage();
    QtLanguage(const QtLanguage&) = delete;
    QtLanguage& operator=(const QtLanguage&) = delete;

    // Follows the text table's current language. Without a language (no texts.txt), or when Qt
    // has no translation for it, Qt speaks its own English. True when a translation is in use.
    bool follow(const TextTable& texts);
    // The ISO 639 code of the translation in use; empty when none is.
    const QString& language() const { return m_language; }

private:
    void drop();

    std::unique_ptr<QTranslator> m_translator;
    QString m_language;
};

}  // namespace kelo
