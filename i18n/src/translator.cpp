/*
 * Connects the catalogue lookup to Qt: Translator answers Qt's translation requests through
 * lv::tr, isRightToLeft picks out right-to-left languages by their language code, and
 * applyLanguage switches the catalogue and makes the open windows retranslate.
 */
#include "i18n/translator.h"

#include "i18n/translate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <cstring>
#include <initializer_list>

namespace lv::i18n {

QString Translator::translate(const char*, const char* sourceText, const char*, int) const
{
    if (!sourceText || !*sourceText)
        return {};
    const std::string text = lv::tr(sourceText);
    // A null answer lets Qt try the next translator and then show the source text.
    if (text == sourceText)
        return {};
    return QString::fromStdString(text);
}

bool isRightToLeft(std::string_view locale)
{
    // "ar_EG", "he-IL" and "fa@latin" all reduce to the code before the first separator, while
    // "arn" matches none.
    const std::string_view language = locale.substr(0, locale.find_first_of("_-@."));
    for (std::string_view rtl : {"ar", "fa", "he", "ur"})
        if (language == rtl)
            return true;
    return false;
}

bool applyLanguage(std::string_view locale)
{
    const bool loaded = setLanguage(locale);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return loaded;

    // The application owns the Translator as its parent; if the application destroys it, the
    // QPointer becomes null and the next call installs a new one.
    static QPointer<Translator> translator;
    if (!translator) {
        translator = new Translator(app);
        QCoreApplication::installTranslator(translator); // sends LanguageChange itself
    } else {
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(app, &change);
    }
    return loaded;
}

} // namespace lv::i18n
