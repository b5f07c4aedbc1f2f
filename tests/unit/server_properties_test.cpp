// server.properties of a test server: values in the file's escaping, the
// settings of a private test merged into what the server wrote, the motd.
#include <gtest/gtest.h>

#include "test_server/server_properties.h"

namespace qh {
namespace {

TEST(ServerProperties, ValuesAreEscapedAsJavaReadsThem) {
    struct Case {
        const char* value;
        const char* escaped;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"minecraft:flat", "minecraft\\:flat"},
        {"a=b #c !d", "a\\=b \\#c \\!d"},
        {" leading blank", "\\ leading blank"},
        {"back\\slash", "back\\\\slash"},
        {"two\nlines\r\t", "two\\nlines\\r\\t"},
        {"治疗插件", "\\u6CBB\\u7597\\u63D2\\u4EF6"},
        {"é", "\\u00E9"},
        {"\xF0\x9F\x98\x80", "\\uD83D\\uDE00"},  // outside the basic plane: a surrogate pair
        {"bad\xFF"
         "byte",
         "bad\\uFFFDbyte"},
        {"\x01", "\\u0001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(escapePropertyValue(c.value), c.escaped);
    }
}

TEST(ServerProperties, SettingsAreMergedIntoTheServersFile) {
    const std::string existing =
        "#Minecraft server properties\r\n"
        "#Mon Jan 01 00:00:00 UTC 2024\r\n"
        "difficulty=easy\r\n"
        "server-port=25565\r\n"
        "motd=A Minecraft Server\r\n"
        "  online-mode = true\r\n"
        "server-port=1\r\n"
        "view-distance=10\r\n";
    const std::string merged = mergeProperties(existing, {{"server-port", "25570"},
                                                          {"online-mode", "false"},
                                                          {"motd", "试运行"},
                                                          {"server-ip", "127.0.0.1"}});
    EXPECT_EQ(merged,
              "#Minecraft server properties\n"
              "#Mon Jan 01 00:00:00 UTC 2024\n"
              "difficulty=easy\n"
              "server-port=25570\n"
              "motd=\\u8BD5\\u8FD0\\u884C\n"
              "online-mode=false\n"
              "view-distance=10\n"
              "server-ip=127.0.0.1\n");
    // Merging again changes nothing.
    EXPECT_EQ(mergeProperties(merged, {{"server-port", "25570"},
                                       {"online-mode", "false"},
                                       {"motd", "试运行"},
                                       {"server-ip", "127.0.0.1"}}),
              merged);
    EXPECT_EQ(mergeProperties("", {{"a", "1"}}), "a=1\n");
}

TEST(ServerProperties, APrivateTestsSettings) {
    TestServerProperties p;
    p.port = 25566;
    p.onlineMode = false;
    p.motd = "Quillhaven 试运行: Heal";
    p.levelType = "minecraft:flat";
    const PropertyList settings = testServerSettings(p);
    auto value = [&](const std::string& key) {
        for (const auto& [k, v] : settings)
            if (k == key) return v;
        return std::string("<missing>");
    };
    EXPECT_EQ(value("server-ip"), "127.0.0.1");
    EXPECT_EQ(value("server-port"), "25566");
    EXPECT_EQ(value("online-mode"), "false");
    EXPECT_EQ(value("level-type"), "minecraft:flat");
    EXPECT_EQ(value("motd"), "Quillhaven 试运行: Heal");
    EXPECT_EQ(value("enable-rcon"), "false");
    EXPECT_EQ(value("enable-query"), "false");
}

TEST(ServerProperties, TheMotdNamesThePluginOnOneLine) {
    EXPECT_EQ(testServerMotd("HealPlugin"), "Quillhaven 试运行: HealPlugin");
    EXPECT_EQ(testServerMotd("治疗"), "Quillhaven 试运行: 治疗");
    EXPECT_EQ(testServerMotd("a\nb\x1b[31m"), "Quillhaven 试运行: ab[31m");
    // 59 characters at most, cut between characters.
    auto repeat = [](std::string_view piece, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += piece;
        return out;
    };
    EXPECT_EQ(testServerMotd(repeat("x", 30) + repeat("字", 30)),
              "Quillhaven 试运行: " + repeat("x", 30) + repeat("字", 13));
    EXPECT_NE(agreedEulaFile().find("\neula=true\n"), std::string::npos);
    EXPECT_NE(agreedEulaFile().find(kMinecraftEulaLink), std::string::npos);
}

}  // namespace
}  // namespace qh
