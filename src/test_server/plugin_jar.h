#pragma once
// The plugin jar a start request carries, checked before it goes into the
// server's plugins folder: a zip archive whose directory lists a plugin.yml
// (or paper-plugin.yml) at its top.
#include <cstdint>
#include <string>
#include <string_view>

namespace qh {

// The largest plugin jar accepted.
inline constexpr std::uint64_t kMaxPluginJar = std::uint64_t(64) << 20;

enum class PluginJarCheck {
    Ok,
    NotZip,       // no zip archive, or its directory is damaged
    NoPluginYml,  // a zip, but not a plugin
};

// detail says what is wrong, in English, for the log.
PluginJarCheck checkPluginJar(std::string_view bytes, std::string& detail);

}  // namespace qh
