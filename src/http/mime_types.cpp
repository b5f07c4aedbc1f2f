#include "http/mime_types.h"

#include <array>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>

namespace qh {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kBuiltin = {{
    {".avif", "image/avif"},
    {".css", "text/css; charset=utf-8"},
    {".gif", "image/gif"},
    {".htm", "text/html; charset=utf-8"},
    {".html", "text/html; charset=utf-8"},
    {".jpeg", "image/jpeg"},
    {".jpg", "image/jpeg"},
    {".js", "text/javascript; charset=utf-8"},
    {".json", "application/json"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".pdf", "application/pdf"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".wasm", "application/wasm"},
    {".webp", "image/webp"},
    {".xml", "text/xml; charset=utf-8"},
}};

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The type without parameters, lower-cased: "text/plain" for "Text/Plain; x=y".
std::string essence(std::string_view type) {
    std::string_view e = type.substr(0, type.find(';'));
    while (!e.empty() && isSpace(e.back())) e.remove_suffix(1);
    return lowered(e);
}

bool hasCharset(std::string_view type) {
    return lowered(type).find("charset=") != std::string::npos;
}

// A recorded type as it will be served.
std::string servedType(std::string_view type) {
    std::string out(type);
    if (lowered(type).starts_with("text/") && !hasCharset(type)) out += "; charset=utf-8";
    return out;
}

void addLine(MimeTable& table, std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isSpace(line[i])) ++i;
        size_t start = i;
        while (i < line.size() && !isSpace(line[i])) ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    if (fields.size() < 2 || fields[0].starts_with('#')) return;
    std::string_view type = fields[0];
    size_t slash = type.find('/');
    if (slash == 0 || slash == std::string_view::npos || slash + 1 == type.size()) return;
    bool plainText = essence(type) == "text/plain";
    for (size_t k = 1; k < fields.size(); ++k) {
        if (fields[k].starts_with('#')) break;
        std::string ext(1, '.');
        ext += lowered(fields[k]);
        // Some systems record ".js" as plain text, which browsers refuse to run.
        if (ext == ".js" && plainText) continue;
        table[ext] = servedType(type);
    }
}

}  // namespace

std::string_view extensionOf(std::string_view name) {
    size_t slash = name.rfind('/');
    std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    size_t dot = last.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : last.substr(dot);
}

std::string_view builtinType(std::string_view ext) {
    for (const auto& [e, type] : kBuiltin)
        if (e == ext) return type;
    return {};
}

void addMimeTypes(MimeTable& table, std::string_view content) {
    while (!content.empty()) {
        size_t nl = content.find('\n');
        addLine(table, content.substr(0, nl));
        content = nl == std::string_view::npos ? std::string_view() : content.substr(nl + 1);
    }
}

MimeTable readMimeTypeFiles(const std::vector<std::string>& files) {
    MimeTable table;
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) continue;
        std::ostringstream text;
        text << in.rdbuf();
        addMimeTypes(table, text.str());
    }
    return table;
}

const std::vector<std::string>& systemMimeTypeFiles() {
    static const std::vector<std::string> files = {
        "/etc/mime.types",
        "/etc/apache2/mime.types",
        "/etc/apache/mime.types",
        "/etc/httpd/conf/mime.types",
    };
    return files;
}

const MimeTable& systemMimeTypes() {
    static std::once_flag once;
    static MimeTable table;
    std::call_once(once, [] { table = readMimeTypeFiles(systemMimeTypeFiles()); });
    return table;
}

std::string typeByExtension(std::string_view ext, const MimeTable& recorded) {
    if (ext.empty()) return {};
    std::string lower = lowered(ext);
    for (const std::string& key : {std::string(ext), lower}) {
        if (auto it = recorded.find(key); it != recorded.end()) return it->second;
        if (auto type = builtinType(key); !type.empty()) return std::string(type);
    }
    return {};
}

std::string typeByExtension(std::string_view ext) {
    return typeByExtension(ext, systemMimeTypes());
}

}  // namespace qh
