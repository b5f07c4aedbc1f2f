#include "http/mime_sniff.h"

#include <gtest/gtest.h>

#include <string>

namespace qh {
namespace {

using namespace std::string_literals;

struct Case {
    const char* name;
    std::string data;
    const char* type;
};

std::string mp4(std::string_view majorBrand, std::string_view compatible) {
    std::string box = "ftyp"s + std::string(majorBrand) + "\0\0\0\0"s + std::string(compatible);
    std::uint32_t size = std::uint32_t(box.size() + 4);
    std::string out = {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
    return out + box;
}

std::string eot(std::string_view version) {
    std::string h(36, '\x01');
    h.replace(8, 4, version);
    h.replace(34, 2, "LP");
    return h;
}

TEST(MimeSniff, IdentifiesUnknownResources) {
    const Case cases[] = {
        {"doctype", "<!DOCTYPE html><p>hi", "text/html; charset=utf-8"},
        {"doctype after whitespace", " \t\r\n\f<!doctype HTML>", "text/html; charset=utf-8"},
        {"html tag", "<html lang=en>", "text/html; charset=utf-8"},
        {"head tag", "<HeAd>", "text/html; charset=utf-8"},
        {"script tag", "<script>x()</script>", "text/html; charset=utf-8"},
        {"iframe", "<iframe src=x>", "text/html; charset=utf-8"},
        {"h1", "<h1>t</h1>", "text/html; charset=utf-8"},
        {"div", "<div>", "text/html; charset=utf-8"},
        {"font", "<font>", "text/html; charset=utf-8"},
        {"table", "<table>", "text/html; charset=utf-8"},
        {"a", "<a href=x>", "text/html; charset=utf-8"},
        {"style", "<style>", "text/html; charset=utf-8"},
        {"title", "<title>", "text/html; charset=utf-8"},
        {"b", "<b>", "text/html; charset=utf-8"},
        {"body", "<body>", "text/html; charset=utf-8"},
        {"br", "<br>", "text/html; charset=utf-8"},
        {"p", "<p>", "text/html; charset=utf-8"},
        {"comment", "<!-- c -->", "text/html; charset=utf-8"},
        {"tag needs a terminating byte", "<abbr>", "text/plain; charset=utf-8"},
        {"tag cut off", "<html", "text/plain; charset=utf-8"},
        {"xml", "\n<?xml version=\"1.0\"?><r/>", "text/xml; charset=utf-8"},
        {"xml is case sensitive", "<?XML version=\"1.0\"?>", "text/plain; charset=utf-8"},
        {"pdf", "%PDF-1.7\n", "application/pdf"},
        {"pdf not after whitespace", " %PDF-1.7", "text/plain; charset=utf-8"},
        {"postscript", "%!PS-Adobe-3.0\n", "application/postscript"},
        {"utf-16be bom", "\xFE\xFF\0h"s, "text/plain; charset=utf-16be"},
        {"utf-16le bom", "\xFF\xFEh\0"s, "text/plain; charset=utf-16le"},
        {"utf-8 bom", "\xEF\xBB\xBFhello", "text/plain; charset=utf-8"},
        {"ico", "\0\0\1\0\1\0\x10\x10"s, "image/x-icon"},
        {"cursor", "\0\0\2\0\1\0"s, "image/x-icon"},
        {"bmp", "BM\x36\0\0\0"s, "image/bmp"},
        {"gif87", "GIF87a\1\0\1\0"s, "image/gif"},
        {"gif89", "GIF89a\1\0\1\0"s, "image/gif"},
        {"webp", "RIFF\x24\0\0\0WEBPVP8 "s, "image/webp"},
        {"png", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, "image/png"},
        {"jpeg", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, "image/jpeg"},
        {"aiff",
         "FORM\0\0\0\x10"
         "AIFFCOMM"s,
         "audio/aiff"},
        {"mp3 with id3", "ID3\x04\0\0\0\0\0\0"s, "audio/mpeg"},
        {"ogg", "OggS\0\x02"s, "application/ogg"},
        {"midi", "MThd\0\0\0\x06\0\x01"s, "audio/midi"},
        {"avi", "RIFF\0\0\0\0AVI LIST"s, "video/avi"},
        {"wave", "RIFF\0\0\0\0WAVEfmt "s, "audio/wave"},
        {"mp4 major brand", mp4("mp42", "isom"), "video/mp4"},
        {"mp4 compatible brand", mp4("isom", "avc1mp41"), "video/mp4"},
        {"ftyp without mp4 brand", mp4("qt  ", "qt  "), "application/octet-stream"},
        {"webm", "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm\x42\x87"s, "video/webm"},
        {"matroska", "\x1A\x45\xDF\xA3\x9F\x42\x82\x88matroska\x42\x87"s,
         "application/octet-stream"},
        {"eot", eot("\x00\x00\x01\x00"s), "application/vnd.ms-fontobject"},
        {"eot version 2.2", eot("\x02\x00\x02\x00"s), "application/vnd.ms-fontobject"},
        {"text with LP at offset 34", std::string(34, 'x') + "LP and more text",
         "text/plain; charset=utf-8"},
        {"ttf", "\0\1\0\0\0\x0A"s, "font/ttf"},
        {"otf", "OTTO\0\x0A"s, "font/otf"},
        {"ttc", "ttcf\0\1"s, "font/collection"},
        {"woff", "wOFF\0\1\0\0"s, "font/woff"},
        {"woff2", "wOF2\0\1\0\0"s, "font/woff2"},
        {"gzip", "\x1F\x8B\x08\0\0\0"s, "application/x-gzip"},
        {"zip", "PK\3\4\x14\0"s, "application/zip"},
        {"rar 4", "Rar!\x1A\x07\0\xCF"s, "application/x-rar-compressed"},
        {"rar 5", "Rar!\x1A\x07\1\0"s, "application/x-rar-compressed"},
        {"binary",
         "\x7F"
         "ELF\2\1\1\0"s,
         "application/octet-stream"},
        {"escape byte is text", "\x1B[1mbold\x1B[0m", "text/plain; charset=utf-8"},
        {"plain text", "hello, world\n", "text/plain; charset=utf-8"},
        {"utf-8 text", "\xE4\xBD\xA0\xE5\xA5\xBD", "text/plain; charset=utf-8"},
        {"empty", "", "text/plain; charset=utf-8"},
    };
    for (const Case& c : cases) EXPECT_EQ(sniffContentType(c.data), c.type) << c.name;
}

TEST(MimeSniff, LooksOnlyAtTheFirst512Bytes) {
    std::string text(kSniffLength, 'a');
    EXPECT_EQ(sniffContentType(text + "\0binary"s), "text/plain; charset=utf-8");
    text.back() = '\0';
    EXPECT_EQ(sniffContentType(text), "application/octet-stream");
}

}  // namespace
}  // namespace qh
