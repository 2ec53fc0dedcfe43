#pragma once

#include <QTranslator>

#include <string_view>

namespace lv::i18n {

// Puts the program's catalogue behind Qt's own translation hook, so that
// QObject::tr(), QCoreApplication::translate() and the widgets' retranslation
// on QEvent::LanguageChange all see the language set with applyLanguage().
// Contexts are ignored: the catalogues hold one translation per English text.
class Translator : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};

// Switches the language (setLanguage() in translate.h) and, when an application
// object exists, installs the Translator once and sends QEvent::LanguageChange
// so that every window retranslates itself. Call it on the UI thread. Returns
// false when the catalogue could not be used and the English texts are shown.
bool applyLanguage(std::string_view locale);

// Whether the language of the locale is written right to left (Arabic, Hebrew,
// Persian, Urdu): the catalogues do not say, and the interface mirrors for them.
bool isRightToLeft(std::string_view locale);

} // namespace lv::i18n
