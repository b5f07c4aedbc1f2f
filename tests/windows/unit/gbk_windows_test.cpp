// The Windows GBK table against the Linux one, code for code.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "build_service/gbk.h"
#include "platform/gbk_table.h"
#include "test_support.h"

namespace qh {
namespace {

TEST(WindowsGbk, EveryTwoByteCodeDecodesAsOnLinux) {
    // One line per code, "LLTT XXXX" or "LLTT -", written by the Linux table.
    std::istringstream reference(test::readFile(QH_GBK_REFERENCE));
    size_t compared = 0, mapped = 0, differing = 0;
    std::string code, want;
    while (reference >> code >> want) {
        unsigned lead = 0, trail = 0;
        ASSERT_EQ(std::sscanf(code.c_str(), "%2x%2x", &lead, &trail), 2) << code;
        auto got = gbkPairToCodePoint((unsigned char)lead, (unsigned char)trail);
        char gotText[16] = "-";
        if (got) std::snprintf(gotText, sizeof gotText, "%04X", unsigned(*got));
        if (want != gotText && ++differing <= 20)
            ADD_FAILURE() << code << ": Linux " << want << ", Windows " << gotText;
        ++compared;
        if (want != "-") ++mapped;
    }
    // Every code of the two-byte range, and the table is not empty.
    EXPECT_EQ(compared, size_t(0x7E * 190));
    EXPECT_GT(mapped, 21000u);
    EXPECT_EQ(differing, 0u);
}

TEST(WindowsGbk, MavenOutputInGbkAndInUtf8) {
    // "编译失败" in GBK and the same text in UTF-8.
    const std::string gbk = "\xB1\xE0\xD2\xEB\xCA\xA7\xB0\xDC";
    EXPECT_EQ(decodeGBK(gbk), "编译失败");
    EXPECT_FALSE(isValidUtf8(gbk));
    EXPECT_TRUE(isValidUtf8("编译失败"));
}

}  // namespace
}  // namespace qh
