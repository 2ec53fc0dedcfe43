#include "i18n/mofile.h"

#include <cstdint>
#include <cstring>

namespace lv::i18n {

namespace {

constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint32_t kMagicSwapped = 0xde120495;
constexpr std::size_t kHeaderSize = 28;

// Longest plural expression we pass on: real ones stay under 200 characters,
// and the reader compiles it with a recursive parser.
constexpr std::size_t kMaxPluralExpression = 256;

std::string at(const char* what, std::uint64_t where)
{
    return std::string(what) + " (entry " + std::to_string(where) + ")";
}

class MoBytes {
public:
    MoBytes(std::string_view bytes, bool swapped) : m_bytes(bytes), m_swapped(swapped) {}

    // Callers check the range first.
    std::uint32_t word(std::uint64_t offset) const
    {
        std::uint32_t v;
        std::memcpy(&v, m_bytes.data() + offset, 4);
        if (m_swapped)
            v = (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
        return v;
    }

    bool holds(std::uint64_t offset, std::uint64_t length) const
    {
        return offset <= m_bytes.size() && length <= m_bytes.size() - offset;
    }

    // A string descriptor (length, offset) must point at length bytes followed
    // by the terminating NUL the readers rely on.
    bool stringSound(std::uint64_t descriptor) const
    {
        const std::uint64_t length = word(descriptor);
        const std::uint64_t offset = word(descriptor + 4);
        return holds(offset, length + 1) && m_bytes[offset + length] == '\0';
    }

    std::string_view string(std::uint64_t descriptor) const
    {
        return m_bytes.substr(word(descriptor + 4), word(descriptor));
    }

private:
    std::string_view m_bytes;
    bool m_swapped;
};

std::string headerProblem(std::string_view header)
{
    // The header is read as a C string: only the part before the first NUL counts.
    header = header.substr(0, header.find('\0'));
    const auto plural = header.find("plural=");
    if (plural == std::string_view::npos)
        return {};
    const auto end = header.find_first_of("\r\n;", plural);
    const auto length = (end == std::string_view::npos ? header.size() : end) - plural;
    if (length > kMaxPluralExpression)
        return "plural expression in the header is too long";
    return {};
}

} // namespace

std::string moFileProblem(std::string_view bytes)
{
    if (bytes.size() < kHeaderSize)
        return "file too short for a catalogue header (" + std::to_string(bytes.size()) + " bytes)";
    if (bytes.size() > kMaxMoFileSize)
        return "file too large (" + std::to_string(bytes.size()) + " bytes)";

    std::uint32_t magic;
    std::memcpy(&magic, bytes.data(), 4);
    if (magic != kMagic && magic != kMagicSwapped)
        return "not a GNU message catalogue (wrong magic number)";
    const MoBytes mo(bytes, magic == kMagicSwapped);

    const std::uint32_t revision = mo.word(4);
    if ((revision >> 16) != 0)
        return "unsupported catalogue revision " + std::to_string(revision >> 16);

    const std::uint64_t count = mo.word(8);
    const std::uint64_t originals = mo.word(12);
    const std::uint64_t translations = mo.word(16);
    const std::uint64_t hashSize = mo.word(20);
    const std::uint64_t hashOffset = mo.word(24);

    // Every reader takes the header entry (entry 0) for the character set.
    if (count == 0)
        return "catalogue has no entries, not even the header";
    if (!mo.holds(originals, count * 8))
        return "table of identifiers lies past the end of the file";
    if (!mo.holds(translations, count * 8))
        return "table of translations lies past the end of the file";
    // Hash probing steps by 1 + h % (size - 2): sizes 1 and 2 are not usable
    // hash tables (msgfmt never writes them), 2 would divide by zero.
    if (hashSize != 0 && hashSize < 3)
        return "hash table of size " + std::to_string(hashSize);
    if (!mo.holds(hashOffset, hashSize * 4))
        return "hash table lies past the end of the file";

    for (std::uint64_t i = 0; i < count; ++i) {
        if (!mo.stringSound(originals + i * 8))
            return at("identifier string outside the file or not terminated", i);
        if (!mo.stringSound(translations + i * 8))
            return at("translation string outside the file or not terminated", i);
    }
    for (std::uint64_t i = 0; i < hashSize; ++i) {
        if (mo.word(hashOffset + i * 4) > count)
            return at("hash slot names an entry that does not exist", i);
    }
    return headerProblem(mo.string(translations));
}

} // namespace lv::i18n
