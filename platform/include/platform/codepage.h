#pragma once

#include <string>
#include <string_view>

namespace lv::platform {

// The "system ANSI code page": the single- or double-byte encoding that the
// controllers, plain-text files and password bytes use. Windows takes it from
// the system locale; here it is a setting (SysSetup.ini, section "Platform",
// key "AnsiCodePage"), CP936 unless set, since the controllers' built-in fonts
// and the texts operators send are Simplified Chinese.
inline constexpr std::string_view kDefaultAnsiCodePage = "CP936";

// Sets the code page for the whole process. Accepts iconv names ("CP1252",
// "GB18030") and bare Windows numbers ("936"). Returns false, and keeps the
// previous code page, when the name is unknown.
bool setAnsiCodePage(std::string_view name);
std::string ansiCodePage();

// UTF-8 to the ANSI code page. A character the code page cannot hold becomes
// '?', as Windows does.
std::string utf8ToAnsi(std::string_view utf8);

// ANSI code page bytes to UTF-8. A byte sequence that is not valid in the code
// page becomes U+FFFD.
std::string ansiToUtf8(std::string_view ansi);

// The same between any two encodings by name; used for files whose encoding is
// fixed (GB2312 text areas) rather than the system's.
std::string convertEncoding(std::string_view bytes, std::string_view from, std::string_view to,
                            std::string_view replacement);

} // namespace lv::platform
