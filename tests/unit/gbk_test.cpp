#include "build_service/gbk.h"

#include <gtest/gtest.h>

#include <string>

namespace qh {
namespace {

using namespace std::string_literals;

const std::string kFffd = "\xEF\xBF\xBD";

struct GbkCase {
    const char* name;
    std::string gbk;
    std::string utf8;
};

TEST(DecodeGBK, Table) {
    const GbkCase cases[] = {
        {"empty", "", ""},
        {"ASCII with controls and NUL", "[INFO] BUILD\r\n\t\0\x7F"s, "[INFO] BUILD\r\n\t\0\x7F"s},
        {"Chinese", "\xD6\xD0\xCE\xC4", "中文"},
        {"Chinese between long ASCII runs",
         "0123456789abcdef\xB1\xE0\xD2\xEB"
         "0123456789abcdef",
         "0123456789abcdef编译0123456789abcdef"},
        {"ideographic space", "\xA1\xA1", "\u3000"},
        {"first code of the extension area", "\x81\x40", "\u4E02"},
        {"0x80 is the euro sign", "a\x80z", "a€z"},
        {"0xFF alone", "a\xFFz", "a" + kFffd + "z"},
        {"lone lead byte at the end", "ab\xD6", "ab" + kFffd},
        {"lead byte before a byte that cannot trail", "\xD6\x30", kFffd + "0"},
        {"lead byte before 0x7F", "\xD6\x7F", kFffd + "\x7F"},
        {"lead byte before 0xFF", "\xD6\xFF", kFffd + kFffd},
        {"lead byte before a line break", "\xD6\n\xD0", kFffd + "\n" + kFffd},
        {"lead byte before 0x80: both bytes form one code", "\x81\x80", "\u4E90"},
        {"well-formed but unmapped code: one U+FFFD for both",
         "\xD7\xFA"
         "A",
         kFffd + "A"},
        {"user-defined area gives no private-use character", "\xAA\xA1", kFffd},
        {"user-defined area below A1", "\xA1\x40", kFffd},
        {"four-byte GB 18030 sequence is decoded byte by byte", "\x81\x30\x81\x30",
         kFffd + "0" + kFffd + "0"},
        {"UTF-8 input keeps only its ASCII", "中 ok", "\u6D93" + kFffd + " ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeGBK(c.gbk), c.utf8);
    }
}

// Every well-formed two-byte code decodes to exactly one character, never one
// of the Private Use Area, and the result is valid UTF-8.
TEST(DecodeGBK, EveryTwoByteCode) {
    int mapped = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const std::string in{char(lead), char(trail)};
            const std::string out = decodeGBK(in);
            SCOPED_TRACE(testing::Message() << std::hex << lead << " " << trail);
            ASSERT_TRUE(isValidUtf8(out));
            ASSERT_GE(out.size(), 2u);
            ASSERT_LE(out.size(), 3u);  // one character of the basic plane
            const auto b0 = static_cast<unsigned char>(out[0]);
            ASSERT_FALSE(out.size() == 3 && b0 >= 0xEE && b0 <= 0xEF &&
                         (b0 == 0xEE || static_cast<unsigned char>(out[1]) < 0xA4))
                << "private-use character";
            if (out != kFffd) ++mapped;
        }
    }
    // The GBK table maps more than twenty thousand codes.
    EXPECT_GT(mapped, 20000);
}

TEST(IsValidUtf8, Table) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"empty", "", true},
        {"ASCII with NUL", "abc\0def"s, true},
        {"two-byte", "\xC3\xA9", true},
        {"three-byte Chinese", "中文", true},
        {"four-byte", "\xF0\x9F\x98\x80", true},
        {"last code point", "\xF4\x8F\xBF\xBF", true},
        {"last before the surrogates", "\xED\x9F\xBF", true},
        {"first after the surrogates", "\xEE\x80\x80", true},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"lead byte F5", "\xF5\x80\x80\x80", false},
        {"overlong two-byte C0", "\xC0\x80", false},
        {"overlong two-byte C1", "\xC1\xBF", false},
        {"overlong three-byte", "\xE0\x80\x80", false},
        {"overlong three-byte at the limit", "\xE0\x9F\xBF", false},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", false},
        {"high surrogate encoded", "\xED\xA0\x80", false},
        {"low surrogate encoded", "\xED\xBF\xBF", false},
        {"lone continuation byte", "\x80", false},
        {"0xFF", "\xFF", false},
        {"truncated two-byte", "\xC3", false},
        {"truncated three-byte", "\xE4\xB8", false},
        {"truncated four-byte", "\xF0\x9F\x98", false},
        {"three-byte cut by ASCII", "\xE4\xB8x", false},
        {"invalid byte after a long ASCII run", "0123456789abcdef0\xFF", false},
        {"valid text after a long ASCII run", "0123456789abcdef0中", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid);
    }
}

}  // namespace
}  // namespace qh
