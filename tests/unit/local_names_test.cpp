#include "http/local_names.h"

#include <gtest/gtest.h>

#include <string>

namespace qh {
namespace {

using namespace std::string_literals;

TEST(LocalNames, PlainNames) {
    for (std::string name : {"index.html"s, "a b"s, "CONSOLE.txt"s, "com10"s, "LPT"s, "nulls"s,
                             "x.con"s, ".hidden"s, "\xE4\xB8\xAD.js"s, "COM"s, "a?b"s, "#x"s}) {
        EXPECT_TRUE(isPlainLocalName(name)) << name;
    }
}

TEST(LocalNames, NamesThatCannotBeLocalFiles) {
    for (std::string name : {""s,
                             "."s,
                             ".."s,
                             "a/b"s,
                             "..\\x"s,
                             "a\\b"s,
                             "C:"s,
                             "c:x"s,
                             "file.txt::$DATA"s,
                             "a\0b"s,
                             "CON"s,
                             "con"s,
                             "Con.txt"s,
                             "NUL"s,
                             "nul.tar.gz"s,
                             "PRN"s,
                             "AUX"s,
                             "COM1"s,
                             "com9.log"s,
                             "COM0"s,
                             "LPT1"s,
                             "lpt5"s,
                             "CON "s,
                             "CON .txt"s,
                             "COM\xC2\xB9"s,
                             "CONIN$"s,
                             "conout$"s}) {
        EXPECT_FALSE(isPlainLocalName(name)) << name;
    }
}

TEST(LocalNames, PathsAreCheckedElementByElement) {
    EXPECT_TRUE(isPlainLocalPath("/"));
    EXPECT_TRUE(isPlainLocalPath("/a/b.css"));
    EXPECT_TRUE(isPlainLocalPath("/sub/"));
    EXPECT_TRUE(isPlainLocalPath(""));
    EXPECT_FALSE(isPlainLocalPath("/../x"));
    EXPECT_FALSE(isPlainLocalPath("/a/./b"));
    EXPECT_FALSE(isPlainLocalPath("/C:/x"));
    EXPECT_FALSE(isPlainLocalPath("/ok/CON/x"));
    EXPECT_FALSE(isPlainLocalPath("/ok/a\\..\\..\\x"));
}

}  // namespace
}  // namespace qh
