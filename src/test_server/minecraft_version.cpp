#include "test_server/minecraft_version.h"

#include <charconv>

namespace qh {
namespace {

bool number(std::string_view& text, int& out) {
    size_t n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
    if (n == 0 || n > 3 || (n > 1 && text[0] == '0')) return false;
    std::from_chars(text.data(), text.data() + n, out);
    text.remove_prefix(n);
    return true;
}

}  // namespace

bool parseMinecraftVersion(std::string_view text, MinecraftVersion& out) {
    if (text.empty() || text.size() > 32) return false;
    MinecraftVersion v;
    std::string_view rest = text;
    if (!number(rest, v.major) || rest.empty() || rest[0] != '.') return false;
    rest.remove_prefix(1);
    if (!number(rest, v.minor)) return false;
    if (!rest.empty() && rest[0] == '.') {
        rest.remove_prefix(1);
        if (!number(rest, v.patch)) return false;
    }
    if (!rest.empty()) {
        if (rest[0] != '-' || rest.size() < 2 || rest.size() > 16) return false;
        for (char c : rest.substr(1)) {
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
        }
        v.suffix = std::string(rest);
    }
    if (v.major == 0) return false;
    out = v;
    return true;
}

int javaForMinecraft(const MinecraftVersion& v) {
    if (v.major >= 26) return 25;
    if (v.major > 1) return 25;  // no such line yet; the newest rule holds
    if (v.minor <= 16) return 8;
    if (v.minor == 17) return 16;
    if (v.minor <= 19 || (v.minor == 20 && v.patch <= 4)) return 17;
    return 21;
}

std::string flatLevelType(const MinecraftVersion& v) {
    return v.major == 1 && v.minor <= 18 ? "flat" : "minecraft:flat";
}

}  // namespace qh
