#include "i18n/translate.h"

#include "i18n/catalogue.h"
#include "i18n/mofile.h"
#include "i18n/translator.h"

#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

namespace lv {

namespace i18n {
namespace {

struct State {
    std::mutex mutex;
    // Replaced whole on a switch, never changed in place: a thread that got the
    // pointer keeps a valid catalogue for as long as it looks texts up in it.
    std::shared_ptr<const Catalogue> catalogue;
    std::string locale = "en";
    std::string dir;
    LogHandler log;
};

State& state()
{
    static State s;
    return s;
}

std::shared_ptr<const Catalogue> currentCatalogue()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.catalogue;
}

void logMessage(const std::string& message)
{
    LogHandler handler;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        handler = s.log;
    }
    if (handler)
        handler(message);
    else
        qWarning("%s", message.c_str());
}

std::string defaultCatalogueDir()
{
    std::filesystem::path exeDir;
    if (QCoreApplication::instance()) {
        exeDir = QCoreApplication::applicationDirPath().toStdString();
    } else {
        std::error_code ec;
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec)
            return "locale";
        exeDir = exe.parent_path();
    }
    // Beside the program (a build tree, an unpacked archive), or where an
    // installation keeps shared data (<prefix>/bin and <prefix>/share).
    std::error_code ec;
    const std::filesystem::path installed = exeDir.parent_path() / "share" / "lumivarta" / "locale";
    if (!std::filesystem::is_directory(exeDir / "locale", ec) && std::filesystem::is_directory(installed, ec))
        return installed.string();
    return (exeDir / "locale").string();
}

// Locale codes come from the language table; anything that could climb out of
// the catalogue folder is refused all the same.
bool plausibleLocale(std::string_view locale)
{
    if (locale.empty() || locale.size() > 32)
        return false;
    for (char c : locale) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
                        || c == '-' || c == '@';
        if (!ok)
            return false;
    }
    return true;
}

bool readFile(const std::filesystem::path& path, std::string& bytes, std::string& error)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        error = "cannot read it: " + ec.message();
        return false;
    }
    if (size > kMaxMoFileSize) {
        error = "file too large (" + std::to_string(size) + " bytes)";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    bytes.resize(size);
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(size))) {
        error = "cannot read it";
        return false;
    }
    return true;
}

void install(std::shared_ptr<const Catalogue> catalogue, std::string locale)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.catalogue = std::move(catalogue);
    s.locale = std::move(locale);
}

} // namespace

bool setLanguage(std::string_view locale)
{
    if (!plausibleLocale(locale)) {
        install(nullptr, "en");
        logMessage("Language \"" + std::string(locale) + "\" is not a locale code; showing the English texts");
        return false;
    }
    const auto path = std::filesystem::path(catalogueDir()) / std::string(locale) / "LC_MESSAGES" / "default.mo";
    std::string bytes, error;
    std::shared_ptr<const Catalogue> catalogue;
    if (readFile(path, bytes, error))
        catalogue = Catalogue::fromMoBytes(bytes, &error);
    if (!catalogue) {
        install(nullptr, "en");
        logMessage("Catalogue " + path.string() + " not used: " + error + "; showing the English texts");
        return false;
    }
    install(std::move(catalogue), std::string(locale));
    return true;
}

std::string currentLocale()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.locale;
}

std::string catalogueDir()
{
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        if (!s.dir.empty())
            return s.dir;
    }
    return defaultCatalogueDir();
}

void setCatalogueDir(std::string dir)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.dir = std::move(dir);
}

void setLogHandler(LogHandler handler)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.log = std::move(handler);
}

} // namespace i18n

std::string tr(const char* msgid)
{
    if (!msgid)
        return {};
    if (const auto catalogue = i18n::currentCatalogue()) {
        if (const char* text = catalogue->find(msgid))
            return text;
    }
    return msgid;
}

QString qtr(const char* msgid)
{
    return QString::fromStdString(tr(msgid));
}

std::string formatText(std::string text, std::initializer_list<std::string> args)
{
    // In a text written right to left, a path, a port name, a number or a time
    // put in keeps its own left-to-right order: each one is isolated (U+2068
    // FIRST STRONG ISOLATE ... U+2069 POP DIRECTIONAL ISOLATE), so its slashes,
    // colons and brackets stay where they belong instead of joining the
    // surrounding text.
    const bool isolate = i18n::isRightToLeft(i18n::currentLocale());
    int n = 1;
    for (const std::string& given : args) {
        const std::string arg = isolate && !given.empty() ? "\u2068" + given + "\u2069" : given;
        const std::string marker = "%" + std::to_string(n++);
        // Every place the marker stands, and never inside what was put in.
        for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + arg.size()))
            text.replace(at, marker.size(), arg);
    }
    return text;
}

} // namespace lv
