#include "paths.h"

#include <vector>

namespace qh {
namespace {

bool isSep(char c, PathStyle style) {
    return c == '/' || (style == PathStyle::Windows && c == '\\');
}

char sepOf(PathStyle style) {
    return style == PathStyle::Windows ? '\\' : '/';
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Length of the volume name at the front: "C:" or "\\host\share" on Windows.
size_t volumeLength(std::string_view p, PathStyle style) {
    if (style != PathStyle::Windows) return 0;
    if (p.size() >= 2 && p[1] == ':' && isLetter(p[0])) return 2;
    if (p.size() >= 5 && isSep(p[0], style) && isSep(p[1], style) && !isSep(p[2], style) &&
        p[2] != '.') {
        // \\host\share: host, then a separator, then the share name.
        size_t i = 3;
        while (i < p.size() && !isSep(p[i], style)) ++i;
        if (i < p.size()) {
            ++i;
            if (i < p.size() && !isSep(p[i], style)) {
                while (i < p.size() && !isSep(p[i], style)) ++i;
                return i;
            }
        }
    }
    return 0;
}

}  // namespace

std::string cleanPath(std::string_view path, PathStyle style) {
    const char sep = sepOf(style);
    size_t volLen = volumeLength(path, style);
    std::string volume(path.substr(0, volLen));
    for (char& c : volume)
        if (isSep(c, style)) c = sep;
    std::string_view rest = path.substr(volLen);
    if (rest.empty()) {
        if (volLen > 1 && style == PathStyle::Windows && volume[1] != ':') return volume;  // share
        return volume + ".";
    }
    bool rooted = isSep(rest[0], style);

    std::vector<std::string_view> elems;
    size_t dotdots = 0;  // leading ".." kept in a relative path
    size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && isSep(rest[i], style)) ++i;
        size_t start = i;
        while (i < rest.size() && !isSep(rest[i], style)) ++i;
        std::string_view elem = rest.substr(start, i - start);
        if (elem.empty() || elem == ".") continue;
        if (elem == "..") {
            if (elems.size() > dotdots) {
                elems.pop_back();
            } else if (!rooted) {
                elems.push_back(elem);
                ++dotdots;
            }
            continue;
        }
        elems.push_back(elem);
    }

    std::string out = volume;
    if (rooted) out.push_back(sep);
    for (size_t k = 0; k < elems.size(); ++k) {
        if (k) out.push_back(sep);
        out.append(elems[k]);
    }
    if (out == volume) out.push_back('.');
    return out;
}

std::string joinPath(std::initializer_list<std::string_view> parts, PathStyle style) {
    std::string joined;
    for (std::string_view part : parts) {
        if (part.empty()) continue;
        if (!joined.empty()) joined.push_back(sepOf(style));
        joined.append(part);
    }
    if (joined.empty()) return joined;
    return cleanPath(joined, style);
}

std::string dirPart(std::string_view path, PathStyle style) {
    size_t volLen = volumeLength(path, style);
    size_t i = path.size();
    while (i > volLen && !isSep(path[i - 1], style)) --i;
    std::string dir = cleanPath(path.substr(volLen, i - volLen), style);
    if (dir == "." && volLen > 0 && volLen == path.size()) dir.clear();
    return std::string(path.substr(0, volLen)) + dir;
}

std::string_view baseName(std::string_view path, PathStyle style) {
    size_t i = path.size();
    while (i > 0 && !isSep(path[i - 1], style)) --i;
    return path.substr(i);
}

}  // namespace qh
