/*
 * Checks a program before it is shared: overlapping areas produce a refusal text with details, and
 * a name containing the translated default prefix is detected.
 */
#include "session/sharing.h"

#include "session/programrules.h"

#include "i18n/translate.h"

namespace lv::session {

std::string shareRefusal(const doc::Json& program)
{
    if (AreasOverlap(program))
        return tr("The selected area within the overlap on this program,please re-edit!") + "\n" + OverlapDetail(program);
    return {};
}

bool hasDefaultProgramName(const doc::Json& program)
{
    return doc::readString(program, "Pro_name").find(tr("Program-")) != std::string::npos;
}

} // namespace lv::session
