/*
 * Keeps one stored form of an access code per level. Each starts as a built-in default, and any
 * non-empty key of SysSetup.ini section AccessCodes replaces it; matches() checks a typed code
 * against the level's stored form, whether hashed or plain.
 */
#include "document/accesscodes.h"

#include "document/settings.h"

#include <QByteArray>
#include <QCryptographicHash>

namespace lv::doc {

namespace {

constexpr std::string_view kPrefix = "sha256:";
constexpr const char* kKeys[] = {"Service", "Parameters", "Factory"};
constexpr const char* kDefaults[] = {
    "sha256:f809c8e4e5861cb6d93fda8ce3b84154c0c31058125560debffc1bd96ccbe92b",
    "sha256:87efa0e0adb0ec05e26a8dbb05842b3575f5692496fdb4927f29600afe79cb00",
    "sha256:69e1e97adbba8ed331fa71b83637c434f7a8cf0a492071336f35ead32f0efd61",
};

} // namespace

AccessCodes::AccessCodes()
{
    for (int i = 0; i < 3; ++i)
        m_stored[i] = kDefaults[i];
}

AccessCodes AccessCodes::fromSettings(const std::filesystem::path& sysSetupIni)
{
    AccessCodes codes;
    // Slots follow kKeys order; an absent or empty key keeps that slot's default.
    for (int i = 0; i < 3; ++i)
        if (const auto value = readIniValue(sysSetupIni, "AccessCodes", kKeys[i]); value && !value->empty())
            codes.m_stored[i] = *value;
    return codes;
}

std::string AccessCodes::hashed(std::string_view code)
{
    // The fixed text is put before the code, and the result is "sha256:" plus lowercase hex, the
    // same form the defaults have.
    QByteArray input("lumivarta-access-code:");
    input.append(code.data(), static_cast<qsizetype>(code.size()));
    return std::string(kPrefix) + QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex().toStdString();
}

bool AccessCodes::matches(AccessLevel level, std::string_view typed) const
{
    // The level's numeric value picks the slot, so it must be 0, 1 or 2.
    const std::string& stored = m_stored[static_cast<int>(level)];
    // Codes are compared exactly: case and length count.
    if (stored.compare(0, kPrefix.size(), kPrefix) == 0)
        return hashed(typed) == stored;
    return stored == typed;
}

} // namespace lv::doc
