#include "build_service/java_release.h"

#include <charconv>
#include <string>

namespace qh {
namespace {

// The pom is read as text, not parsed as XML: the few elements looked at are
// simple ones, and a pom that is not well-formed is Maven's to refuse.

// Drops the comments, so that a commented-out setting does not count.
std::string withoutComments(std::string_view text) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t open = text.find("<!--", pos);
        if (open == std::string_view::npos) break;
        out.append(text.substr(pos, open - pos));
        size_t close = text.find("-->", open + 4);
        if (close == std::string_view::npos) return out;
        pos = close + 3;
    }
    out.append(text.substr(pos));
    return out;
}

// The text of the first <name>...</name> in scope, trimmed; empty when absent.
std::string_view element(std::string_view scope, std::string_view name) {
    const std::string open = "<" + std::string(name) + ">";
    const std::string close = "</" + std::string(name) + ">";
    size_t b = scope.find(open);
    if (b == std::string_view::npos) return {};
    b += open.size();
    size_t e = scope.find(close, b);
    if (e == std::string_view::npos) return {};
    std::string_view v = scope.substr(b, e - b);
    while (!v.empty() &&
           (v.front() == ' ' || v.front() == '\n' || v.front() == '\r' || v.front() == '\t'))
        v.remove_prefix(1);
    while (!v.empty() &&
           (v.back() == ' ' || v.back() == '\n' || v.back() == '\r' || v.back() == '\t'))
        v.remove_suffix(1);
    return v;
}

// The part of the pom inside the compiler plugin's <plugin> element.
std::string_view compilerPlugin(std::string_view pom) {
    size_t at = pom.find("<artifactId>maven-compiler-plugin</artifactId>");
    if (at == std::string_view::npos) return {};
    size_t open = pom.rfind("<plugin>", at);
    size_t close = pom.find("</plugin>", at);
    if (open == std::string_view::npos || close == std::string_view::npos) return {};
    return pom.substr(open, close - open);
}

// A release number from a value: "17", "1.8"; a "${name}" is looked up among
// the pom's properties (a few steps deep at most).
int releaseOf(std::string_view value, std::string_view properties, int depth = 0) {
    if (value.starts_with("${") && value.ends_with("}") && depth < 4)
        return releaseOf(element(properties, value.substr(2, value.size() - 3)), properties,
                         depth + 1);
    if (value.starts_with("1.")) value.remove_prefix(2);
    int n = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc() || end != value.data() + value.size() || n < 1 || n > 99) return 0;
    return n;
}

}  // namespace

int javaReleaseOfPom(std::string_view text) {
    const std::string pom = withoutComments(text);
    const std::string_view properties = element(pom, "properties");
    const std::string_view plugin = compilerPlugin(pom);
    const std::string_view configuration = element(plugin, "configuration");
    const std::string_view candidates[] = {
        element(configuration, "release"),
        element(properties, "maven.compiler.release"),
        element(properties, "maven.compiler.target"),
        element(properties, "maven.compiler.source"),
        element(configuration, "target"),
        element(configuration, "source"),
    };
    for (std::string_view value : candidates)
        if (!value.empty()) return releaseOf(value, properties);
    return 0;
}

}  // namespace qh
