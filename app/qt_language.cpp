#include "app/qt_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "texts/text_table.h"

namespace kelo {

QtLanguage::QtLanguage() = default;

QtLanguage::~QtLanguage() {
    drop();
}

void QtLanguage::drop() {
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
    m_translator.reset();
    m_language.clear();
}

bool QtLanguage::follow(const TextTable& texts) {
    const QString iso = isoLanguageForCode(texts.languageCode(texts.currentLanguage()));
    if (!iso.isEmpty() && iso == m_language)
        return true;
    drop();
    if (iso.isEmpty())
        return false;
    auto translator = std::make_unique<QTranslator>();
    // QLocale("pt") is Brazilian Portuguese, so Qt's pt_BR file serves Portuguese.
    if (!translator->load(QLocale(iso), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    // Installing sends every widget a LanguageChange event: Qt's dialogs retitle themselves.
    QCoreApplication::installTranslator(translator.get());
    m_translator = std::move(translator);
    m_language = iso;
    return true;
}

}  // namespace kelo
