/*
 * Checks the byte-order helpers. The writers keep only the low bytes of wide values and write them
 * low first, names pad to four zero-filled bytes, and putFixed cuts to its width. The in-place
 * setters and loaders must agree, and appendCrc adds the CRC low byte first. The bounds-checked
 * readers return nothing when a field would pass the end.
 */
#include "protocol/byteorder.h"
#include "protocol/crc16.h"

#include <gtest/gtest.h>

using namespace lv::protocol;

TEST(ByteOrder, LowByteFirstAndWideValuesKeepTheirLowBytes)
{
    Bytes out;
    put8(out, 0x1FF);
    putLe16(out, 0x12345);
    putLe32(out, 0x1'8765'4321ull);
    // -2 as a uint64 ends in FF FE, so its low two bytes go out as FE FF.
    putLe16(out, static_cast<std::uint64_t>(-2)); // a negative stored value: its two's complement
    putName(out, "P1");
    putFixed(out, "ABCDEF", 3, '0');
    EXPECT_EQ(out, (Bytes{0xFF, 0x45, 0x23, 0x21, 0x43, 0x65, 0x87, 0xFE, 0xFF, 'P', '1', 0, 0, 'A', 'B', 'C'}));

    setLe16(out.data() + 1, 0xBEEF);
    setLe32(out.data() + 3, 0xCAFEF00D);
    EXPECT_EQ(loadLe16(out.data() + 1), 0xBEEFu);
    EXPECT_EQ(loadLe32(out.data() + 3), 0xCAFEF00Du);

    Bytes file = {0x01, 0x02, 0x03};
    appendCrc(file);
    ASSERT_EQ(file.size(), 5u);
    EXPECT_EQ(loadLe16(file.data() + 3), CalcCRC16(file.data(), 3));
}

TEST(ByteOrder, ReadsOnlyWhatIsThere)
{
    const Bytes data = {0x01, 0x02, 0x03, 0x04, 0x05};
    struct Case {
        std::size_t at;
        std::optional<std::uint32_t> le16, le32;
    };
    // An offset of 3 fits a 16-bit read but not a 32-bit one. The all-ones offset checks that
    // offset plus width cannot wrap back into range.
    const Case cases[] = {
        {0, 0x0201, 0x04030201}, {1, 0x0302, 0x05040302}, {3, 0x0504, std::nullopt},
        {4, std::nullopt, std::nullopt}, {5, std::nullopt, std::nullopt}, {~std::size_t{0}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readLe16(data, c.at), c.le16) << c.at;
        EXPECT_EQ(readLe32(data, c.at), c.le32) << c.at;
    }
    EXPECT_EQ(readLe16(ByteView{}, 0), std::nullopt);
}
