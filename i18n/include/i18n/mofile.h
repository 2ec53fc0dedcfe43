#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lv::i18n {

// The largest catalogue we agree to read. Ours are a few tens of kilobytes; the
// cap keeps a damaged or hostile file from costing memory or long hash walks.
inline constexpr std::size_t kMaxMoFileSize = 16u * 1024u * 1024u;

// Checks that the bytes are a GNU .mo catalogue whose every table, string and
// hash slot lies inside the file, so that a reader that trusts the offsets (as
// the gettext readers do) stays inside the buffer. Either byte order. Returns
// an empty string when the file is sound, else what is wrong with it.
std::string moFileProblem(std::string_view bytes);

} // namespace lv::i18n
