#include "build_service/error_response.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "test_support.h"

namespace qh {
namespace {

using namespace std::string_literals;

// The wire bytes with the Date header's value, once checked for its form,
// replaced by "<date>".
std::string withoutDate(const std::string& wire) {
    static const std::regex date(
        "\r\nDate: [A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} [0-9]{4} "
        "[0-9]{2}:[0-9]{2}:[0-9]{2} GMT\r\n");
    return std::regex_replace(wire, date, "\r\nDate: <date>\r\n",
                              std::regex_constants::format_first_only);
}

struct ErrorCase {
    const char* name;
    HeaderList before;  // fields a handler puts before the error's own
    int status;
    std::string message;
    std::string wire;  // with the date as "<date>"
};

TEST(TextError, BytesOnTheWire) {
    const ErrorCase cases[] = {
        {"method refused",
         {},
         405,
         "Method not allowed",
         "HTTP/1.1 405 Method Not Allowed\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "X-Content-Type-Options: nosniff\r\n"
         "Content-Length: 19\r\n"
         "Date: <date>\r\n"
         "\r\n"
         "Method not allowed\n"},
        {"a field of the handler's first",
         {{"X-Other", "1"}},
         400,
         "Invalid JSON",
         "HTTP/1.1 400 Bad Request\r\n"
         "X-Other: 1\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "X-Content-Type-Options: nosniff\r\n"
         "Content-Length: 13\r\n"
         "Date: <date>\r\n"
         "\r\n"
         "Invalid JSON\n"},
        {"Chinese message with a line break, not escaped",
         {},
         500,
         "创建项目目录失败: permission denied\n<x>",
         "HTTP/1.1 500 Internal Server Error\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "X-Content-Type-Options: nosniff\r\n"
         "Content-Length: 48\r\n"
         "Date: <date>\r\n"
         "\r\n"
         "创建项目目录失败: permission denied\n<x>\n"},
        {"empty message",
         {},
         400,
         "",
         "HTTP/1.1 400 Bad Request\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "X-Content-Type-Options: nosniff\r\n"
         "Content-Length: 1\r\n"
         "Date: <date>\r\n"
         "\r\n"
         "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Response r = textError(c.status, c.message);
        r.headers.insert(r.headers.begin(), c.before.begin(), c.before.end());
        test::CapturedResponse out(std::move(r));
        EXPECT_EQ(withoutDate(out.wire), c.wire);
    }
}

TEST(JsonError, BytesOnTheWire) {
    const ErrorCase cases[] = {
        {"Maven failure with markup, quotes and Chinese",
         {},
         500,
         "Maven 编译失败: exit status 1\n<b>&\"x\"",
         "HTTP/1.1 500 Internal Server Error\r\n"
         "Content-Type: application/json\r\n"
         "Content-Length: 72\r\n"
         "Date: <date>\r\n"
         "\r\n"
         "{\"error\":\"Maven 编译失败: exit status 1\\n\\u003cb\\u003e\\u0026\\\"x\\\"\"}\n"},
        {"a field of the handler's first",
         {{"X-Other", "1"}},
         500,
         "no jar",
         "HTTP/1.1 500 Internal Server Error\r\n"
         "X-Other: 1\r\n"
         "Content-Type: application/json\r\n"
         "Content-Length: 19\r\n"
         "Date: <date>\r\n"
         "\r\n"
         "{\"error\":\"no jar\"}\n"},
        {"empty message",
         {},
         500,
         "",
         "HTTP/1.1 500 Internal Server Error\r\n"
         "Content-Type: application/json\r\n"
         "Content-Length: 13\r\n"
         "Date: <date>\r\n"
         "\r\n"
         "{\"error\":\"\"}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Response r = jsonError(c.status, c.message);
        r.headers.insert(r.headers.begin(), c.before.begin(), c.before.end());
        test::CapturedResponse out(std::move(r));
        EXPECT_EQ(withoutDate(out.wire), c.wire);
    }
}

TEST(JsonQuote, Escapes) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"plain text / with slash", R"("plain text / with slash")"},
        {"\"", R"("\"")"},
        {"\\", R"("\\")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {"\0"s, R"("\u0000")"},
        {"\x01\x0B\x1F", R"("\u0001\u000b\u001f")"},
        {"\x7F", "\"\x7F\""},
        {"<>&", R"("\u003c\u003e\u0026")"},
        {"a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
        {"\u2027\u202A", "\"\u2027\u202A\""},
        {"中文 Maven 输出", "\"中文 Maven 输出\""},
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
        {"\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},
        {"\xFF", R"("\ufffd")"},
        {"a\x80z", R"("a\ufffdz")"},
        {"\xE4\xB8", R"("\ufffd\ufffd")"},
        {"\xE4\xB8\xAD\xE4", "\"中\\ufffd\""},
        {"\xC0\xAF", R"("\ufffd\ufffd")"},
        {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
        {"\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
        {"\xE2\x80", R"("\ufffd\ufffd")"},
        {"01234567&01234567>01234567\"01234567\\01234567\x1F"
         "01234567\xFF"
         "01234567\xE2\x80\xA8",
         R"("01234567\u002601234567\u003e01234567\"01234567\\01234567\u001f01234567\ufffd01234567\u2028")"},
        {"0123456789abcdef<0123456789abcdef\n", R"("0123456789abcdef\u003c0123456789abcdef\n")"},
        {"0123456789abcdef中0123456789abcdef", "\"0123456789abcdef中0123456789abcdef\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quoted);
        EXPECT_EQ(jsonQuote(c.text), c.quoted);
    }
}

}  // namespace
}  // namespace qh
