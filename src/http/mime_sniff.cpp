#include "http/mime_sniff.h"

#include <cstdint>

namespace qh {
namespace {

using Bytes = std::string_view;

bool isWhitespaceByte(unsigned char c) {
    return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

bool isBinaryDataByte(unsigned char c) {
    return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F);
}

// Pattern matching: (data & mask) == pattern over the pattern's length, after
// an optional run of leading whitespace bytes. An empty mask means all 0xFF.
bool matches(Bytes data, Bytes pattern, Bytes mask = {}, bool skipWhitespace = false) {
    size_t s = 0;
    if (skipWhitespace)
        while (s < data.size() && isWhitespaceByte(data[s])) ++s;
    if (data.size() - s < pattern.size()) return false;
    for (size_t p = 0; p < pattern.size(); ++p) {
        unsigned char m = mask.empty() ? 0xFF : (unsigned char)mask[p];
        if (((unsigned char)data[s + p] & m) != (unsigned char)pattern[p]) return false;
    }
    return true;
}

// An HTML tag name at the start (after whitespace), letters compared without
// regard to case, followed by a tag-terminating byte (space or ">").
bool matchesHtmlTag(Bytes data, Bytes upperTag) {
    size_t s = 0;
    while (s < data.size() && isWhitespaceByte(data[s])) ++s;
    if (data.size() - s < upperTag.size() + 1) return false;
    for (size_t p = 0; p < upperTag.size(); ++p) {
        unsigned char c = (unsigned char)data[s + p];
        unsigned char want = (unsigned char)upperTag[p];
        if (want >= 'A' && want <= 'Z') c &= 0xDF;
        if (c != want) return false;
    }
    unsigned char tt = (unsigned char)data[s + upperTag.size()];
    return tt == 0x20 || tt == 0x3E;
}

using namespace std::string_view_literals;

struct Signature {
    Bytes pattern;
    Bytes mask;  // empty: all bytes compared exactly
    std::string_view type;
};

// Documents that may hold script: recognised here as a server would label them.
constexpr std::string_view kHtmlTags[] = {
    "<!DOCTYPE HTML", "<HTML", "<HEAD",  "<SCRIPT", "<IFRAME", "<H1",   "<DIV", "<FONT",
    "<TABLE",         "<A",    "<STYLE", "<TITLE",  "<B",      "<BODY", "<BR",  "<P",
    "<!--",
};

constexpr Signature kTextAndDocuments[] = {
    {"%!PS-Adobe-"sv, {}, "application/postscript"},
    {"\xFE\xFF\x00\x00"sv, "\xFF\xFF\x00\x00"sv, "text/plain; charset=utf-16be"},
    {"\xFF\xFE\x00\x00"sv, "\xFF\xFF\x00\x00"sv, "text/plain; charset=utf-16le"},
    {"\xEF\xBB\xBF\x00"sv, "\xFF\xFF\xFF\x00"sv, "text/plain; charset=utf-8"},
};

constexpr Signature kImages[] = {
    {"\x00\x00\x01\x00"sv, {}, "image/x-icon"},
    {"\x00\x00\x02\x00"sv, {}, "image/x-icon"},
    {"BM"sv, {}, "image/bmp"},
    {"GIF87a"sv, {}, "image/gif"},
    {"GIF89a"sv, {}, "image/gif"},
    {"RIFF\x00\x00\x00\x00WEBPVP"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv,
     "image/webp"},
    {"\x89PNG\x0D\x0A\x1A\x0A"sv, {}, "image/png"},
    {"\xFF\xD8\xFF"sv, {}, "image/jpeg"},
};

constexpr Signature kAudioVideo[] = {
    {"FORM\x00\x00\x00\x00"
     "AIFF"sv,
     "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "audio/aiff"},
    {"ID3"sv, {}, "audio/mpeg"},
    {"OggS\x00"sv, {}, "application/ogg"},
    {"MThd\x00\x00\x00\x06"sv, {}, "audio/midi"},
    {"RIFF\x00\x00\x00\x00"
     "AVI "sv,
     "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "video/avi"},
    {"RIFF\x00\x00\x00\x00WAVE"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv,
     "audio/wave"},
};

constexpr Signature kFonts[] = {
    {"\x00\x01\x00\x00"sv, {}, "font/ttf"}, {"OTTO"sv, {}, "font/otf"},
    {"ttcf"sv, {}, "font/collection"},      {"wOFF"sv, {}, "font/woff"},
    {"wOF2"sv, {}, "font/woff2"},
};

constexpr Signature kArchives[] = {
    {"\x1F\x8B\x08"sv, {}, "application/x-gzip"},
    {"PK\x03\x04"sv, {}, "application/zip"},
    // RAR 1.5 to 4 and RAR 5. (The standard's table writes a blank where the
    // format has "!", which would match no real archive.)
    {"Rar!\x1A\x07\x00"sv, {}, "application/x-rar-compressed"},
    {"Rar!\x1A\x07\x01\x00"sv, {}, "application/x-rar-compressed"},
};

// Embedded OpenType: the magic "LP" after 34 header bytes. The header's
// version field (one of the three published ones) is checked as well, so that
// a text that merely has "LP" at that place is not taken for a font.
bool isEmbeddedOpenType(Bytes data) {
    if (data.size() < 36 || data.substr(34, 2) != "LP") return false;
    Bytes version = data.substr(8, 4);
    return version == "\x00\x00\x01\x00"sv || version == "\x01\x00\x02\x00"sv ||
           version == "\x02\x00\x02\x00"sv;
}

std::string_view firstMatch(Bytes data, const auto& table) {
    for (const Signature& sig : table)
        if (matches(data, sig.pattern, sig.mask)) return sig.type;
    return {};
}

std::uint32_t bigEndian32(Bytes data, size_t at) {
    return (std::uint32_t((unsigned char)data[at]) << 24) |
           (std::uint32_t((unsigned char)data[at + 1]) << 16) |
           (std::uint32_t((unsigned char)data[at + 2]) << 8) |
           std::uint32_t((unsigned char)data[at + 3]);
}

// An ISO base media file whose "ftyp" box names an "mp4" brand.
bool isMp4(Bytes data) {
    if (data.size() < 12) return false;
    std::uint32_t boxSize = bigEndian32(data, 0);
    if (data.size() < boxSize || boxSize % 4 != 0) return false;
    if (data.substr(4, 4) != "ftyp") return false;
    if (data.substr(8, 3) == "mp4") return true;   // the major brand
    for (size_t at = 16; at < boxSize; at += 4) {  // the compatible brands
        if (at + 3 <= data.size() && data.substr(at, 3) == "mp4") return true;
    }
    return false;
}

// Length in bytes of the EBML variable-size integer at data[at]: the count of
// leading zero bits of its first byte plus one, at most 8.
size_t vintLength(Bytes data, size_t at) {
    unsigned mask = 0x80;
    size_t length = 1;
    while (length < 8 && at < data.size() && ((unsigned char)data[at] & mask) == 0) {
        mask >>= 1;
        ++length;
    }
    return length;
}

// "webm" at data[at], possibly after padding zero bytes, before end.
bool matchesPaddedWebm(Bytes data, size_t at, size_t end) {
    while (at < end && data[at] == '\0') ++at;
    return end - at >= 4 && data.substr(at, 4) == "webm";
}

// A Matroska (EBML) header whose DocType element says "webm".
bool isWebm(Bytes data) {
    if (!matches(data, "\x1A\x45\xDF\xA3"sv)) return false;
    const size_t length = data.size();
    for (size_t at = 4; at < length && at < 38; ++at) {
        if (at + 1 < length && data.substr(at, 2) == "\x42\x82"sv) {
            size_t pos = at + 2;
            if (pos >= length) return false;
            pos += vintLength(data, pos);
            if (pos + 4 >= length) return false;
            if (matchesPaddedWebm(data, pos, length)) return true;
        }
    }
    return false;
}

}  // namespace

std::string_view sniffContentType(std::string_view data) {
    if (data.size() > kSniffLength) data = data.substr(0, kSniffLength);

    for (std::string_view tag : kHtmlTags)
        if (matchesHtmlTag(data, tag)) return "text/html; charset=utf-8";
    if (matches(data, "<?xml", {}, true)) return "text/xml; charset=utf-8";
    if (matches(data, "%PDF-")) return "application/pdf";

    if (auto t = firstMatch(data, kTextAndDocuments); !t.empty()) return t;
    if (auto t = firstMatch(data, kImages); !t.empty()) return t;
    if (auto t = firstMatch(data, kAudioVideo); !t.empty()) return t;
    if (isMp4(data)) return "video/mp4";
    if (isWebm(data)) return "video/webm";
    if (isEmbeddedOpenType(data)) return "application/vnd.ms-fontobject";
    if (auto t = firstMatch(data, kFonts); !t.empty()) return t;
    if (auto t = firstMatch(data, kArchives); !t.empty()) return t;

    for (char c : data)
        if (isBinaryDataByte((unsigned char)c)) return "application/octet-stream";
    return "text/plain; charset=utf-8";
}

}  // namespace qh
