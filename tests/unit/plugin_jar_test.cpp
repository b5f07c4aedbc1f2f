// The plugin jar of a start request: a zip whose directory lists plugin.yml.
#include <gtest/gtest.h>

#include "archive_maker.h"
#include "test_server/plugin_jar.h"

namespace qh {
namespace {

using test::ArchiveEntry;

const std::vector<ArchiveEntry> kPlugin = {
    {"META-INF/MANIFEST.MF", ArchiveEntry::File, "Manifest-Version: 1.0\n"},
    {"com/example/Main.class", ArchiveEntry::File, std::string(300, '\xca')},
    {"plugin.yml", ArchiveEntry::File, "name: Demo\nmain: com.example.Main\nversion: 1\n"},
};

TEST(PluginJar, TellsPluginsFromOtherFiles) {
    struct Case {
        const char* what;
        std::string bytes;
        PluginJarCheck expected;
    };
    std::string commented = test::makeZip(kPlugin);
    // A comment after the end record: its length field names it.
    commented[commented.size() - 2] = 5;
    commented += "hello";
    std::string cut = test::makeZip(kPlugin);
    cut.resize(cut.size() - 30);
    std::string moved = test::makeZip(kPlugin);
    moved[moved.size() - 6] = char(0xff);  // the directory's offset points past the end
    const Case cases[] = {
        {"a plugin, deflated", test::makeZip(kPlugin), PluginJarCheck::Ok},
        {"a plugin, stored", test::makeZip(kPlugin, {.deflate = false}), PluginJarCheck::Ok},
        {"a plugin, zip64", test::makeZip(kPlugin, {.zip64 = true}), PluginJarCheck::Ok},
        {"a Paper plugin", test::makeZip({{"paper-plugin.yml", ArchiveEntry::File, "name: P\n"}}),
         PluginJarCheck::Ok},
        {"with an archive comment", commented, PluginJarCheck::Ok},
        {"a jar that is no plugin",
         test::makeZip({{"META-INF/MANIFEST.MF", ArchiveEntry::File, "x"},
                        {"lib/plugin.yml", ArchiveEntry::File, "name: nested\n"}}),
         PluginJarCheck::NoPluginYml},
        {"empty", "", PluginJarCheck::NotZip},
        {"text", "name: Demo\nmain: x\n", PluginJarCheck::NotZip},
        {"a class file", "\xca\xfe\xba\xbe" + std::string(100, '\0'), PluginJarCheck::NotZip},
        {"cut short", cut, PluginJarCheck::NotZip},
        {"directory out of place", moved, PluginJarCheck::NotZip},
        {"only the start of a zip", "PK\x03\x04" + std::string(40, '\0'), PluginJarCheck::NotZip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string detail;
        EXPECT_EQ(checkPluginJar(c.bytes, detail), c.expected) << detail;
        if (c.expected != PluginJarCheck::Ok) {
            EXPECT_FALSE(detail.empty());
        }
    }
}

}  // namespace
}  // namespace qh
