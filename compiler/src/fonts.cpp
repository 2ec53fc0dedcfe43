/*
 * Sets up the fonts that pages are drawn with. installFontAliases loads the bundled fontconfig
 * configuration once per process and makes it current. ledFont builds a font sized as Windows
 * sizes points at 96 dpi, drawn without anti-aliasing.
 */
#include "compiler/fonts.h"

#include <QFile>

#include <algorithm>
#include <mutex>

#if LV_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

static void initFontResources()
{
    Q_INIT_RESOURCE(lv_compiler_fonts);
}

namespace lv::compiler {

bool installFontAliases()
{
    static std::once_flag once;
    static bool installed = false;
    // Runs once even when it fails; later calls return that first outcome, and without fontconfig
    // the outcome is always false.
    std::call_once(once, [] {
        initFontResources();
#if LV_HAVE_FONTCONFIG
        QFile file(QStringLiteral(":/lumivarta/fonts.conf"));
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray text = file.readAll();
        FcConfig* config = FcInitLoadConfig();
        if (!config)
            return;
        if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(text.constData()),
                                           FcTrue)
            && FcConfigBuildFonts(config) && FcConfigSetCurrent(config))
            installed = true;
        FcConfigDestroy(config); // the current configuration keeps its own reference
#endif
    });
    return installed;
}

QFont ledFont(const QString& family, int pointSize, bool bold, bool italic, bool underline)
{
    QFont font(family);
    // Windows sizes a font of n points at 96 dpi as n * 96 / 72 pixels, rounded.
    font.setPixelSize(std::max(1, (pointSize * 96 + 36) / 72));
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

} // namespace lv::compiler
