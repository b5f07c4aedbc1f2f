// Minecraft versions: which texts are versions, the Java each one's server
// needs, and the flat world's name.
#include <gtest/gtest.h>

#include "test_server/minecraft_version.h"

namespace qh {
namespace {

TEST(MinecraftVersion, ParsesReleasesAndPreReleasesAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool ok;
        int major, minor, patch;
        const char* suffix;
    };
    const Case cases[] = {
        {"1.20.4", true, 1, 20, 4, ""},
        {"1.8.8", true, 1, 8, 8, ""},
        {"1.21", true, 1, 21, 0, ""},
        {"1.21.11", true, 1, 21, 11, ""},
        {"26.1", true, 26, 1, 0, ""},
        {"26.1.2", true, 26, 1, 2, ""},
        {"1.21.5-rc1", true, 1, 21, 5, "-rc1"},
        {"26.3-rc-3", true, 26, 3, 0, "-rc-3"},
        {"", false, 0, 0, 0, ""},
        {"1", false, 0, 0, 0, ""},
        {"1.", false, 0, 0, 0, ""},
        {"1.20.", false, 0, 0, 0, ""},
        {"01.20", false, 0, 0, 0, ""},
        {"1.020", false, 0, 0, 0, ""},
        {"0.1", false, 0, 0, 0, ""},
        {"1.20.4.1", false, 0, 0, 0, ""},
        {"1.20-", false, 0, 0, 0, ""},
        {"1.20-RC1", false, 0, 0, 0, ""},
        {"1.20/../x", false, 0, 0, 0, ""},
        {"..", false, 0, 0, 0, ""},
        {"1.20 ", false, 0, 0, 0, ""},
        {"1.20-aaaaaaaaaaaaaaaaaaaa", false, 0, 0, 0, ""},
        {"1000.1", false, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MinecraftVersion v;
        ASSERT_EQ(parseMinecraftVersion(c.text, v), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(v.major, c.major);
        EXPECT_EQ(v.minor, c.minor);
        EXPECT_EQ(v.patch, c.patch);
        EXPECT_EQ(v.suffix, c.suffix);
    }
}

TEST(MinecraftVersion, JavaOfEachLineAndTheFlatWorld) {
    struct Case {
        const char* version;
        int java;
        const char* flat;
    };
    const Case cases[] = {
        {"1.8.8", 8, "flat"},
        {"1.12.2", 8, "flat"},
        {"1.16.5", 8, "flat"},
        {"1.17.1", 16, "flat"},
        {"1.18.2", 17, "flat"},
        {"1.19.4", 17, "minecraft:flat"},
        {"1.20.4", 17, "minecraft:flat"},
        {"1.20.5", 21, "minecraft:flat"},
        {"1.20.6", 21, "minecraft:flat"},
        {"1.21.11", 21, "minecraft:flat"},
        {"26.1", 25, "minecraft:flat"},
        {"26.2-rc-1", 25, "minecraft:flat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        MinecraftVersion v;
        ASSERT_TRUE(parseMinecraftVersion(c.version, v));
        EXPECT_EQ(javaForMinecraft(v), c.java);
        EXPECT_EQ(flatLevelType(v), c.flat);
    }
}

}  // namespace
}  // namespace qh
