/*
 * Builds the header for request frames: a template read from the system setup, then adapted per
 * screen. FrameHeadForScreen copies the template and overwrites only the destination address and
 * device type, so every other field keeps the value from the settings.
 */
#include "protocol/framehead.h"

namespace lv::protocol {

tagFrameHead FrameHeadFromSettings(const doc::SysSetupMain& s)
{
    tagFrameHead head;
    head.DstAddr = s.DstAddr;
    head.SrcAddr = s.SrcAddr;
    head.ProtocolVer = s.ProtocolVer;
    head.ProtecolType = s.ProtecolType;
    head.DeviceType = s.DeviceType;
    head.PHYType = s.PHYType;
    head.Reserved1 = s.Reserved1;
    head.MsgSeq = s.MsgSeq;
    head.Reserved2 = s.Reserved2;
    head.DataLen = s.DataLen;
    return head;
}

tagFrameHead LoadFrameHeadTemplate(const std::filesystem::path& sysSetupIni)
{
    return FrameHeadFromSettings(doc::readSysSetupMain(sysSetupIni));
}

tagFrameHead FrameHeadForScreen(const tagFrameHead& templ, const doc::Json& screen, bool directMode)
{
    tagFrameHead head = templ;
    // In direct mode both fields become the broadcast address, and the screen record is not read
    // at all.
    if (directMode) {
        head.DstAddr = kBroadcastAddress;
        head.DeviceType = kBroadcastAddress;
        return head;
    }
    // Network screens are reached through their own link, which answers to
    // the broadcast address rather than a line address.
    head.DstAddr = doc::readInt(screen, "Screen_SendMode") == 2 ? kBroadcastAddress : doc::readInt(screen, "Com_address");
    head.DeviceType = doc::readInt(screen, "Screen_control");
    return head;
}

} // namespace lv::protocol
