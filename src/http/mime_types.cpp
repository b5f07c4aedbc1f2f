#include "http/mime_types.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>

#include "ascii.h"
#include "platform/recorded_types.h"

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

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The type without parameters, lower-cased: "text/plain" for "Text/Plain; x=y".
std::string essence(std::string_view type) {
    std::string_view e = type.substr(0, type.find(';'));
    while (!e.empty() && isSpace(e.back())) e.remove_suffix(1);
    return asciiLower(e);
}

bool hasCharset(std::string_view type) {
    return asciiLower(type).find("charset=") != std::string::npos;
}

// A recorded type as it will be served.
std::string servedType(std::string_view type) {
    std::string out(type);
    if (asciiLower(type).starts_with("text/") && !hasCharset(type)) out += "; charset=utf-8";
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
        ext += asciiLower(fields[k]);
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

namespace {

// The texts of the given files one after another, each ending in a line feed
// so that a file's last line never runs into the next file's first.
std::string readTexts(const std::vector<std::string>& files) {
    std::string all;
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) continue;
        std::ostringstream text;
        text << in.rdbuf();
        all += text.str();
        all += '\n';
    }
    return all;
}

}  // namespace

MimeTable readMimeTypeFiles(const std::vector<std::string>& files) {
    MimeTable table;
    addMimeTypes(table, readTexts(files));
    return table;
}

const MimeTable& systemMimeTypes() {
    static std::once_flag once;
    static MimeTable* table = new MimeTable;  // never destroyed: read from any thread
    std::call_once(once, [] { addMimeTypes(*table, recordedTypesText()); });
    return *table;
}

namespace {

// The system's mime.types texts, kept as read, and the types found in them so
// far. Serving looks up one extension at a time and parses only the lines that
// mention it, so the first request does not wait for the whole table.
struct RecordedTypes {
    std::once_flag loaded;
    std::string text;
    std::mutex mutex;
    std::unordered_map<std::string, std::string> found;  // "" when none is recorded
};

RecordedTypes& recordedTypes() {
    static RecordedTypes* r = new RecordedTypes;  // never destroyed: read from any thread
    return *r;
}

// The type the system records for a lower-case extension, or "".
std::string recordedType(const std::string& ext) {
    RecordedTypes& r = recordedTypes();
    std::call_once(r.loaded, [&r] { r.text = recordedTypesText(); });
    {
        std::lock_guard lock(r.mutex);
        if (auto it = r.found.find(ext); it != r.found.end()) return it->second;
    }
    MimeTable lines;
    std::string_view text = r.text, word = std::string_view(ext).substr(1);
    auto sameLetter = [](char a, char b) { return asciiLower(a) == asciiLower(b); };
    size_t done = 0;  // the lines before this offset have been parsed
    for (auto it = text.begin();; ++it) {
        it = std::search(it, text.end(), word.begin(), word.end(), sameLetter);
        if (it == text.end()) break;
        size_t at = size_t(it - text.begin());
        if (at < done) continue;
        size_t start = text.rfind('\n', at);
        start = start == std::string_view::npos ? 0 : start + 1;
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        addMimeTypes(lines, text.substr(start, end - start));
        done = end;
    }
    auto hit = lines.find(ext);
    std::string type = hit == lines.end() ? std::string() : hit->second;
    std::lock_guard lock(r.mutex);
    r.found.emplace(ext, type);
    return type;
}

}  // namespace

std::string typeByExtension(std::string_view ext, const MimeTable& recorded) {
    if (ext.empty()) return {};
    // Recorded keys are lower case, as are the built-in ones.
    std::string lower = asciiLower(ext);
    if (auto it = recorded.find(lower); it != recorded.end()) return it->second;
    return std::string(builtinType(lower));
}

std::string typeByExtension(std::string_view ext) {
    if (ext.empty()) return {};
    // Recorded keys are lower case, as are the built-in ones.
    std::string lower = asciiLower(ext);
    std::string type = recordedType(lower);
    if (type.empty()) type = std::string(builtinType(lower));
    return type;
}

}  // namespace qh
