/*
 * Derives the values new records need: creation stamps, free program and area ids, free group
 * indexes, a generated MAC text, default border and area sizes, and a file style from a name. The
 * id search works on the two-digit text of stored ids, not on their numbers.
 */
#include "document/identifiers.h"

#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <vector>

namespace lv::doc {

std::string creationStamp(const QDateTime& now)
{
    // Shared by every caller and guarded by the mutex, so stamps from any thread keep rising: two
    // calls in one millisecond give t and t+1.
    static std::mutex mutex;
    static qint64 last = 0;
    qint64 ms = now.toMSecsSinceEpoch();
    {
        std::lock_guard lock(mutex);
        // Within the same millisecond, or a clock set back a little, the next
        // stamp moves on; a clock set far back (or a test's fixed clock) is taken as it is.
        if (ms <= last && last - ms < 1000)
            ms = last + 1;
        last = ms;
    }
    const QDateTime stamp = QDateTime::fromMSecsSinceEpoch(ms, now.timeZone());
    // Month, day, hour, minute, second and milliseconds in now's time zone, with no year.
    return stamp.toString(QStringLiteral("MMddhhmmsszzz")).toStdString();
}

namespace {

std::string twoDigits(std::int64_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(value));
    return text;
}

int firstFreeId(const std::vector<std::string>& used, int last)
{
    if (used.empty())
        return 0;
    // A candidate is free only when its padded text occurs inside no used id. With used {"100"}, 0
    // ("00") is taken, so 1 is returned; no used ids, or none free, gives 0.
    for (int candidate = 0; candidate <= last; ++candidate) {
        const std::string text = twoDigits(candidate);
        const bool occurs = std::any_of(used.begin(), used.end(),
                                        [&](const std::string& id) { return id.find(text) != std::string::npos; });
        if (!occurs)
            return candidate;
    }
    return 0;
}

} // namespace

int allocateProgramId(const Json& projectArray)
{
    std::vector<std::string> used;
    if (projectArray.is_array())
        for (const Json& program : projectArray)
            used.push_back(twoDigits(readInt64(program, "Pro_id")));
    return firstFreeId(used, 998);
}

int allocateAreaId(const Json& projectArray, int programIndex, int areaType)
{
    std::vector<std::string> used;
    // Only areas of the same type in that program count; a program index out of range leaves the
    // list empty and gives 0.
    if (projectArray.is_array() && programIndex >= 0 && static_cast<size_t>(programIndex) < projectArray.size()) {
        if (const Json* areas = readArray(projectArray[static_cast<size_t>(programIndex)], "Pro_lstArea"))
            for (const Json& area : *areas)
                if (readInt(area, "Area_type") == areaType)
                    used.push_back(twoDigits(readInt64(area, "Area_Id")));
    }
    return firstFreeId(used, 99);
}

int allocateGroupIndex(const Json& groupArray)
{
    std::vector<std::int64_t> used;
    if (groupArray.is_array())
        for (const Json& group : groupArray)
            used.push_back(readInt64(group, "AbsoluteIndex"));
    std::sort(used.begin(), used.end());
    std::int64_t candidate = 1;
    // Finds the smallest positive index not yet used; duplicates and values below 1 are passed
    // over, so {1, 1, 2, 4} gives 3.
    for (std::int64_t value : used) {
        if (value == candidate)
            ++candidate;
        else if (value > candidate)
            break;
    }
    return static_cast<int>(candidate);
}

std::string generatedMac(const QDateTime& now)
{
    const QDateTime epoch(QDate(2010, 1, 1), QTime(0, 0), now.timeZone());
    // Counts five-second steps from the fixed start in now's zone, then XORs each of the low three
    // bytes with 0xAA, so a count of 0 gives 00-FF-FE-AA-AA-AA.
    const qint64 s = epoch.secsTo(now) / 5;
    char text[32];
    std::snprintf(text, sizeof text, "00-FF-FE-%02X-%02X-%02X",
                  static_cast<unsigned>(((s >> 16) ^ 0xAA) & 0xFF),
                  static_cast<unsigned>(((s >> 8) ^ 0xAA) & 0xFF),
                  static_cast<unsigned>((s ^ 0xAA) & 0xFF));
    return text;
}

DefaultBorder defaultBorder(int screenColor, int screenHeight)
{
    // Heights up to 16, up to 32 and above pick the first, second or third entry: colour 2 at
    // height 24 gives {2, 1}, and any other colour gives {0, 0}.
    const int band = screenHeight <= 16 ? 0 : screenHeight <= 32 ? 1 : 2;
    switch (screenColor) {
    case 1: return {std::array{0, 2, 11}[band], 0};
    case 2: return {std::array{0, 2, 12}[band], 1};
    case 3: return {std::array{24, 25, 35}[band], 1};
    default: return {0, 0};
    }
}

AreaSize defaultAreaSize(int screenWidth, int screenHeight, int borderWidth, bool sensorArea)
{
    const int innerWidth = screenWidth - 2 * borderWidth;
    const int innerHeight = screenHeight - 2 * borderWidth;
    const int maxHeight = sensorArea ? 16 : 64;
    // Caps the inner size at 64 wide and 16 (sensor) or 64 high: a 128x32 screen with border 2
    // gives 64x16 for a sensor area and 64x28 otherwise.
    return {innerWidth < 64 ? innerWidth : 64, innerHeight < maxHeight ? innerHeight : maxHeight};
}

int fileStyleFromName(std::string_view fileName)
{
    const auto dot = fileName.rfind('.');
    const auto slash = fileName.find_last_of("\\/");
    // A dot before the last slash or backslash belongs to a folder, so "C:\a.b\file" has no
    // extension and gives 0.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return 0;
    std::string extension(fileName.substr(dot));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    struct Style {
        std::string_view extension;
        int style;
    };
    static constexpr Style kStyles[] = {
        {".BMP", 7}, {".JPG", 8}, {".JPEG", 10}, {".GIF", 9}, {".TXT", 5}, {".RTF", 6}, {".TXTF", 2}, {".TXTS", 3},
    };
    // Matching ignores case, so "pic.JpG" gives 8; an extension not in the table gives 0.
    for (const Style& s : kStyles)
        if (s.extension == extension)
            return s.style;
    return 0;
}

} // namespace lv::doc
