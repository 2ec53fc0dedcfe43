#include "i18n/translate.h"

#include <QString>

namespace lv {

std::string tr(const char* msgid)
{
    return msgid ? std::string(msgid) : std::string();
}

QString qtr(const char* msgid)
{
    return QString::fromStdString(tr(msgid));
}

} // namespace lv
