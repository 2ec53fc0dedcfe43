#pragma once

#include <string>

namespace lv::platform {

// Screens name their serial port the Windows way, COM and a number. On Windows
// that is the system's own name; elsewhere each kind of serial device has a
// fixed range of numbers: /dev/ttyS<n> is COM<n+1>, /dev/ttyUSB<n> COM<n+33>
// and /dev/ttyACM<n> COM<n+65>, 32 of each.

// The system's device for COM<number>; empty when there is none.
std::string serialDeviceOfCom(int number);

// The COM number of a system serial device; 0 when it has none.
int comNumberOfSerialDevice(const std::string& device);

} // namespace lv::platform
