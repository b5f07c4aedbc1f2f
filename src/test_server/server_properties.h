#pragma once
// server.properties and eula.txt of a test server's folder. The settings of a
// private test are merged into the file the server keeps: those lines are
// replaced or added, every other line stays as the server wrote it.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qh {

using PropertyList = std::vector<std::pair<std::string, std::string>>;

// A value in the properties file's escaping: "\\", "\n", "\r", "\t", "\f",
// a leading blank, "#", "!", "=" and ":" escaped, and every character outside
// printable ASCII as \uXXXX (the server reads the file as ISO 8859-1).
// Invalid UTF-8 becomes U+FFFD.
std::string escapePropertyValue(std::string_view utf8);

// existing with each key of settings set to its value: a line of that key is
// replaced (the first; later ones are dropped), a missing key is appended.
// Comments and other keys stay as they were.
std::string mergeProperties(std::string_view existing, const PropertyList& settings);

struct TestServerProperties {
    std::uint16_t port = 25565;
    bool onlineMode = true;
    std::string motd;       // UTF-8
    std::string levelType;  // see flatLevelType
};

// The settings of a private test: only this computer can join (server-ip
// 127.0.0.1), on port, in a flat world without structures, with no spawn
// protection, and neither RCON nor the query port open.
PropertyList testServerSettings(const TestServerProperties& p);

// The motd naming the plugin, at most 59 characters (what a client shows on one line).
std::string testServerMotd(std::string_view pluginName);

// eula.txt saying that the user agreed to Minecraft's EULA.
std::string agreedEulaFile();

inline constexpr char kMinecraftEulaLink[] = "https://aka.ms/MinecraftEULA";

}  // namespace qh
