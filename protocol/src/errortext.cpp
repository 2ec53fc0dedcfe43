#include "protocol/errortext.h"

#include "i18n/translate.h"

namespace lv::protocol {

std::string GetErrorText(int code)
{
    std::string text = tr("Error:") + std::to_string(code);
    // 1-23 are the link results and the statuses the controller documents;
    // anything else gets a hint that the number is not one of them.
    if (code < 1 || code > 23)
        text += tr(" Other unknown error");
    return text;
}

} // namespace lv::protocol
