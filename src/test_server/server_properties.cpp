#include "test_server/server_properties.h"

#include <cstdio>

#include "build_service/utf8.h"

namespace qh {
namespace {

// The key of a properties line, or "" for a comment, a blank line or a
// continuation-free line without one. Keys written by the server never hold
// escapes, so a key ends at the first blank, "=" or ":".
std::string_view keyOf(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\f')) ++i;
    if (i == line.size() || line[i] == '#' || line[i] == '!') return {};
    size_t j = i;
    while (j < line.size() && line[j] != '=' && line[j] != ':' && line[j] != ' ' &&
           line[j] != '\t' && line[j] != '\\')
        ++j;
    return line.substr(i, j - i);
}

}  // namespace

std::string escapePropertyValue(std::string_view text) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    bool first = true;
    while (p < end) {
        size_t n = utf8::sequenceLength(p, end);
        char32_t cp = n ? utf8::decode(p, n) : U'\uFFFD';
        p += n ? n : 1;
        switch (cp) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\f':
                out += "\\f";
                break;
            case '#':
            case '!':
            case '=':
            case ':':
                out += '\\';
                out += char(cp);
                break;
            case ' ':
                out += first ? "\\ " : " ";
                break;
            default:
                if (cp >= 0x20 && cp < 0x7F) {
                    out += char(cp);
                } else {
                    // Outside the basic plane: the UTF-16 surrogate pair, as Java writes it.
                    auto unit = [&out](unsigned u) {
                        char buf[16];
                        std::snprintf(buf, sizeof buf, "\\u%04X", u);
                        out += buf;
                    };
                    if (cp >= 0x10000) {
                        unit(0xD800 + ((cp - 0x10000) >> 10));
                        unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
                    } else {
                        unit(unsigned(cp));
                    }
                }
        }
        first = false;
    }
    return out;
}

std::string mergeProperties(std::string_view existing, const PropertyList& settings) {
    std::vector<bool> written(settings.size(), false);
    std::string out;
    size_t at = 0;
    while (at < existing.size()) {
        size_t nl = existing.find('\n', at);
        std::string_view line =
            existing.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
        at = nl == std::string_view::npos ? existing.size() : nl + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string_view key = keyOf(line);
        bool ours = false;
        for (size_t i = 0; i < settings.size() && !key.empty(); ++i) {
            if (settings[i].first != key) continue;
            ours = true;
            if (!written[i]) {
                out += settings[i].first + "=" + escapePropertyValue(settings[i].second) + "\n";
                written[i] = true;
            }
            break;
        }
        if (!ours) {
            out += line;
            out += '\n';
        }
    }
    for (size_t i = 0; i < settings.size(); ++i) {
        if (!written[i])
            out += settings[i].first + "=" + escapePropertyValue(settings[i].second) + "\n";
    }
    return out;
}

PropertyList testServerSettings(const TestServerProperties& p) {
    return {
        {"server-ip", "127.0.0.1"},
        {"server-port", std::to_string(p.port)},
        {"online-mode", p.onlineMode ? "true" : "false"},
        {"motd", p.motd},
        {"level-type", p.levelType},
        {"generate-structures", "false"},
        {"spawn-protection", "0"},
        {"enable-rcon", "false"},
        {"enable-query", "false"},
    };
}

std::string testServerMotd(std::string_view pluginName) {
    std::string motd = "Quillhaven 试运行: ";
    // Whole characters only, at most 59 of them in all.
    size_t chars = 16;
    const auto* p = reinterpret_cast<const unsigned char*>(pluginName.data());
    const auto* end = p + pluginName.size();
    while (p < end && chars < 59) {
        size_t n = utf8::sequenceLength(p, end);
        if (n == 0 || *p < 0x20 || *p == 0x7F) {
            p += n ? n : 1;
            continue;
        }
        motd.append(reinterpret_cast<const char*>(p), n);
        p += n;
        ++chars;
    }
    return motd;
}

std::string agreedEulaFile() {
    return std::string("#The user agreed to Minecraft's EULA (") + kMinecraftEulaLink +
           ") in Quillhaven before this test server was first started.\neula=true\n";
}

}  // namespace qh
