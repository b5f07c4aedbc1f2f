#pragma once
// Minecraft versions as the test server meets them: the version a project
// targets ("1.20.4", "1.21.11", "26.1", a pre-release "1.21.5-rc1"), the Java
// its server needs, and how its server.properties names a flat world.
#include <string>
#include <string_view>

namespace qh {

struct MinecraftVersion {
    int major = 0;  // 1 for 1.x, 26 for 26.x
    int minor = 0;
    int patch = 0;
    std::string suffix;  // "-rc1", "-pre2", or ""
};

// Parses "MAJOR.MINOR[.PATCH][-SUFFIX]": numbers of at most 3 digits without a
// leading zero, a suffix of a-z 0-9 "-" (at most 16); at most 32 characters in
// all. Such a text is also safe as a folder name and in an address's path.
bool parseMinecraftVersion(std::string_view text, MinecraftVersion& out);

// The Java feature version a Paper server of that Minecraft version needs when
// the download service does not say: 8 up to 1.16.5, 16 for 1.17, 17 for
// 1.18 to 1.20.4, 21 for 1.20.5 to 1.21.x, 25 from 26.x on.
int javaForMinecraft(const MinecraftVersion& v);

// The level-type value of a flat world: "flat" up to 1.18.x, the namespaced
// "minecraft:flat" from 1.19 on (escaped for a properties file by the writer).
std::string flatLevelType(const MinecraftVersion& v);

}  // namespace qh
