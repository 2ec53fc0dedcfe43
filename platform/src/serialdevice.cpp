/*
 * Converts between COM port numbers and serial device names. On Windows COMn maps straight
 * through. Elsewhere each device family takes 32 consecutive numbers: COM1–32 are ttyS0–31,
 * COM33–64 are ttyUSB0–31 and COM65–96 are ttyACM0–31.
 */
#include "platform/serialdevice.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace lv::platform {

namespace {

// Marked maybe_unused because the Windows build does not use the table.
[[maybe_unused]] constexpr int kFamilySize = 32;

struct DeviceFamily {
    const char* prefix; // under /dev
    int firstCom;
};
[[maybe_unused]] constexpr DeviceFamily kFamilies[] = {{"ttyS", 1}, {"ttyUSB", 33}, {"ttyACM", 65}};

bool allDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

} // namespace

std::string serialDeviceOfCom(int number)
{
    if (number <= 0)
        return {};
#ifdef _WIN32
    return "COM" + std::to_string(number);
#else
    // For example COM34 lies in ttyUSB's range 33–64 and gives /dev/ttyUSB1; any number past 96
    // gives empty text.
    for (const DeviceFamily& family : kFamilies)
        if (number >= family.firstCom && number < family.firstCom + kFamilySize)
            return "/dev/" + std::string(family.prefix) + std::to_string(number - family.firstCom);
    return {};
#endif
}

int comNumberOfSerialDevice(const std::string& device)
{
#ifdef _WIN32
    // COMn, also as \\.\COMn.
    std::string name = device.rfind("\\\\.\\", 0) == 0 ? device.substr(4) : device;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    // At most three digits may follow COM, as in "COM999", and "COM" alone fails the digit test.
    // Anything that is not a COM name returns 0.
    if (name.rfind("COM", 0) != 0 || !allDigits(name.substr(3)) || name.size() > 6)
        return 0;
    return std::stoi(name.substr(3));
#else
    // Only the file name counts, so "/dev/ttyUSB5" and "ttyUSB5" both give 38.
    const std::string name = std::filesystem::path(device).filename().string();
    for (const DeviceFamily& family : kFamilies) {
        const std::string prefix = family.prefix;
        if (name.rfind(prefix, 0) != 0)
            continue;
        const std::string digits = name.substr(prefix.size());
        // One or two digits pass here; "ttyS40" passes this test but fails the index check below
        // and gives 0.
        if (!allDigits(digits) || digits.size() > 2)
            continue;
        const int index = std::stoi(digits);
        if (index < kFamilySize)
            return family.firstCom + index;
    }
    return 0;
#endif
}

} // namespace lv::platform
