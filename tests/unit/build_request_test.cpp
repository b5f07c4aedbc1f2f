#include "build_service/build_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "build_service/error_response.h"

namespace qh {
namespace {

using namespace std::string_literals;
using Field = std::string BuildRequest::*;

struct NamedField {
    const char* name;
    Field field;
};

constexpr NamedField kFields[] = {
    {"PluginName", &BuildRequest::PluginName}, {"PackageName", &BuildRequest::PackageName},
    {"MainClass", &BuildRequest::MainClass},   {"FullMain", &BuildRequest::FullMain},
    {"Version", &BuildRequest::Version},       {"Author", &BuildRequest::Author},
    {"Website", &BuildRequest::Website},       {"GroupId", &BuildRequest::GroupId},
    {"ArtifactId", &BuildRequest::ArtifactId}, {"JavaCode", &BuildRequest::JavaCode},
    {"PluginYaml", &BuildRequest::PluginYaml}, {"ConfigYaml", &BuildRequest::ConfigYaml},
    {"PomXml", &BuildRequest::PomXml},
};

struct Want {
    Field field;
    std::string value;
};

// Every field equals its wanted value, and every field not named is empty.
void expectFields(const BuildRequest& got, const std::vector<Want>& want) {
    for (const auto& f : kFields) {
        std::string expected;
        for (const auto& w : want)
            if (w.field == f.field) expected = w.value;
        EXPECT_EQ(got.*(f.field), expected) << "field " << f.name;
    }
}

struct GoodCase {
    const char* name;
    std::string body;
    std::vector<Want> want;
};

const std::string kSmile = "\xF0\x9F\x98\x80";  // U+1F600
const std::string kFffd = "\xEF\xBF\xBD";       // U+FFFD

TEST(DecodeBuildRequest, AcceptedBodies) {
    const GoodCase cases[] = {
        {"all thirteen keys",
         R"({"pluginName":"P","packageName":"com.x","mainClass":"M","fullMain":"com.x.M",)"
         R"("version":"1.0","author":"A","website":"W","groupId":"g","artifactId":"a",)"
         R"("javaCode":"class M {}","pluginYml":"name: P","configYml":"k: v","pomXml":"<p/>"})",
         {{&BuildRequest::PluginName, "P"},
          {&BuildRequest::PackageName, "com.x"},
          {&BuildRequest::MainClass, "M"},
          {&BuildRequest::FullMain, "com.x.M"},
          {&BuildRequest::Version, "1.0"},
          {&BuildRequest::Author, "A"},
          {&BuildRequest::Website, "W"},
          {&BuildRequest::GroupId, "g"},
          {&BuildRequest::ArtifactId, "a"},
          {&BuildRequest::JavaCode, "class M {}"},
          {&BuildRequest::PluginYaml, "name: P"},
          {&BuildRequest::ConfigYaml, "k: v"},
          {&BuildRequest::PomXml, "<p/>"}}},
        {"empty object", "{}", {}},
        {"empty object with inner space", "{ \t\r\n}", {}},
        {"literal null at the top", "null", {}},
        {"null after whitespace, text after it", " \t\r\nnull, {\"pluginName\":\"x\"}", {}},
        {"whitespace of all four kinds around tokens",
         " \t\r\n{ \t\r\n\"pluginName\" \t\r\n: \t\r\n\"P\" \t\r\n, \"mainClass\":\"M\"\n}",
         {{&BuildRequest::PluginName, "P"}, {&BuildRequest::MainClass, "M"}}},
        {"text after the object is not examined",
         R"({"pluginName":"P"} garbage [ { "\x)",
         {{&BuildRequest::PluginName, "P"}}},
        {"a second object is ignored",
         R"({"pluginName":"P"}{"pluginName":"Q","mainClass":1})",
         {{&BuildRequest::PluginName, "P"}}},
        {"keys in other letter case",
         R"({"PLUGINNAME":"P","MainClass":"M","pomxml":"x","JAVAcODE":"j"})",
         {{&BuildRequest::PluginName, "P"},
          {&BuildRequest::MainClass, "M"},
          {&BuildRequest::PomXml, "x"},
          {&BuildRequest::JavaCode, "j"}}},
        {"Kelvin sign folds to k",
         "{\"pac\xE2\x84\xAA"
         "ageName\":\"com.x\"}",
         {{&BuildRequest::PackageName, "com.x"}}},
        {"escaped Kelvin sign folds to k",
         R"({"PAC\u212aAGENAME":"com.x"})",
         {{&BuildRequest::PackageName, "com.x"}}},
        {"long s folds to s",
         "{\"webſite\":\"W\",\"mainClaſſ\":\"M\",\"VERſION\":\"1\"}",
         {{&BuildRequest::Website, "W"},
          {&BuildRequest::MainClass, "M"},
          {&BuildRequest::Version, "1"}}},
        {"dotted capital I does not fold to i",
         "{\"pluginName\":\"P\",\"plug\u0130nName\":\"X\"}",
         {{&BuildRequest::PluginName, "P"}}},
        {"dotless i does not fold to i", "{\"plug\u0131nName\":\"X\"}", {}},
        {"key written with escapes",
         R"({"pluginN\u0061me":"P","\u006dainClass":"M"})",
         {{&BuildRequest::PluginName, "P"}, {&BuildRequest::MainClass, "M"}}},
        {"keys spelled after the field names are unknown",
         R"({"pluginYaml":"a","PLUGINYAML":"b","configYaml":"c","PluginName":"P"})",
         {{&BuildRequest::PluginName, "P"}}},
        {"keys that only begin or end like a known key are unknown",
         R"({"pluginName":"P","pluginNameX":"a","PLUGINNAMEX":"a","pluginNam":"b",)"
         R"("xpluginName":"c","":"d","pluginName ":"e","pluginName\u0000":"f"})",
         {{&BuildRequest::PluginName, "P"}}},
        {"unknown keys with values of every kind",
         R"({"n":-0.5e+10,"i":0,"e":1E-2,"t":true,"f":false,"z":null,"s":"\"\\\/\b\f\n\r\t\u00e9",)"
         R"("o":{"pluginName":1,"a":[{},[],{"b":[null]}]},"a":[1,"x",[true,false],{"k":{}}],)"
         R"("pluginName":"P"})",
         {{&BuildRequest::PluginName, "P"}}},
        {"unknown key with invalid UTF-8 in its value",
         "{\"x\":\"\xFF\xC0\",\"mainClass\":\"M\"}",
         {{&BuildRequest::MainClass, "M"}}},
        {"unknown key holding invalid UTF-8", "{\"plugin\xFFName\":\"X\"}", {}},
        {"later duplicate wins",
         R"({"pluginName":"a","pluginName":"b"})",
         {{&BuildRequest::PluginName, "b"}}},
        {"later duplicate in other case wins",
         R"({"pluginName":"a","PLUGINNAME":"b"})",
         {{&BuildRequest::PluginName, "b"}}},
        {"exact key after a case-folded one wins",
         R"({"PLUGINNAME":"a","pluginName":"b"})",
         {{&BuildRequest::PluginName, "b"}}},
        {"later empty string replaces", R"({"pluginName":"a","pluginName":""})", {}},
        {"null under a known key keeps the earlier value",
         R"({"pluginName":"a","PluginName":null,"mainClass":null})",
         {{&BuildRequest::PluginName, "a"}}},
        {"simple escapes",
         R"({"javaCode":"\"\\\/\b\f\n\r\t"})",
         {{&BuildRequest::JavaCode, "\"\\/\b\f\n\r\t"}}},
        {"\\u escapes of one, two and three bytes, in both letter cases",
         R"({"javaCode":"\u0041\u00e9\u00E9\u4e2d\uFFFF"})",
         {{&BuildRequest::JavaCode, "A\xC3\xA9\xC3\xA9\xE4\xB8\xAD\xEF\xBF\xBF"}}},
        {"escaped NUL", R"({"javaCode":"a\u0000b"})", {{&BuildRequest::JavaCode, "a\0b"s}}},
        {"surrogate pair",
         R"({"javaCode":"\ud83d\ude00\uD83D\uDE00"})",
         {{&BuildRequest::JavaCode, kSmile + kSmile}}},
        {"lone high surrogate at the end",
         R"({"javaCode":"x\ud83d"})",
         {{&BuildRequest::JavaCode, "x" + kFffd}}},
        {"lone high surrogate before text",
         R"({"javaCode":"\ud83dabc"})",
         {{&BuildRequest::JavaCode, kFffd + "abc"}}},
        {"lone high surrogate before another escape",
         R"({"javaCode":"\ud83d\n"})",
         {{&BuildRequest::JavaCode, kFffd + "\n"}}},
        {"high surrogate before a non-surrogate \\u",
         R"({"javaCode":"\ud83d\u0041"})",
         {{&BuildRequest::JavaCode, kFffd + "A"}}},
        {"high surrogate before a character above the low surrogates",
         R"({"javaCode":"\ud83d\ue000"})",
         {{&BuildRequest::JavaCode, kFffd + "\xEE\x80\x80"}}},
        {"two high surrogates then a low one",
         R"({"javaCode":"\ud83d\ud83d\ude00"})",
         {{&BuildRequest::JavaCode, kFffd + kSmile}}},
        {"lone low surrogate",
         R"({"javaCode":"\ude00x"})",
         {{&BuildRequest::JavaCode, kFffd + "x"}}},
        {"low surrogate before high surrogate",
         R"({"javaCode":"\ude00\ud83d"})",
         {{&BuildRequest::JavaCode, kFffd + kFffd}}},
        {"raw UTF-8 kept",
         "{\"javaCode\":\"// 中文注释 " + kSmile + "\"}",
         {{&BuildRequest::JavaCode, "// 中文注释 " + kSmile}}},
        {"raw DEL allowed", "{\"javaCode\":\"a\x7F\"}", {{&BuildRequest::JavaCode, "a\x7F"}}},
        {"invalid byte",
         "{\"javaCode\":\"a\xFF"
         "b\"}",
         {{&BuildRequest::JavaCode, "a" + kFffd + "b"}}},
        {"lone continuation byte", "{\"javaCode\":\"\x80\"}", {{&BuildRequest::JavaCode, kFffd}}},
        {"cut-off sequence gives one U+FFFD per byte",
         "{\"javaCode\":\"\xE4\xB8x\"}",
         {{&BuildRequest::JavaCode, kFffd + kFffd + "x"}}},
        {"cut-off sequence before the closing quote",
         "{\"javaCode\":\"\xF0\x9F\x98\"}",
         {{&BuildRequest::JavaCode, kFffd + kFffd + kFffd}}},
        {"overlong encoding",
         "{\"javaCode\":\"\xC0\xAF\"}",
         {{&BuildRequest::JavaCode, kFffd + kFffd}}},
        {"encoded surrogate",
         "{\"javaCode\":\"\xED\xA0\x80\"}",
         {{&BuildRequest::JavaCode, kFffd + kFffd + kFffd}}},
        {"above U+10FFFF",
         "{\"javaCode\":\"\xF4\x90\x80\x80\"}",
         {{&BuildRequest::JavaCode, kFffd + kFffd + kFffd + kFffd}}},
        {"invalid byte between escapes in a long run",
         "{\"javaCode\":\"0123456789\\n0123456789\xFE"
         "0123456789\\t\"}",
         {{&BuildRequest::JavaCode, "0123456789\n0123456789" + kFffd + "0123456789\t"}}},
        {"many invalid bytes outgrow the reserved space",
         "{\"javaCode\":\"" + std::string(1000, '\xFF') + "\"}",
         [] {
             std::string s;
             for (int i = 0; i < 1000; ++i) s += "\xEF\xBF\xBD";
             return std::vector<Want>{{&BuildRequest::JavaCode, s}};
         }()},
        {"string ending in escaped backslashes",
         R"({"javaCode":"a\\\\","mainClass":"M"})",
         {{&BuildRequest::JavaCode, "a\\\\"}, {&BuildRequest::MainClass, "M"}}},
        {"escaped quotes inside",
         R"({"javaCode":"say \"hi\" \\\"","mainClass":"M"})",
         {{&BuildRequest::JavaCode, "say \"hi\" \\\""}, {&BuildRequest::MainClass, "M"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuildRequest req;
        MaybeError err = decodeBuildRequest(c.body, req);
        ASSERT_FALSE(err) << err->message;
        expectFields(req, c.want);
    }
}

struct BadCase {
    const char* name;
    std::string body;
};

TEST(DecodeBuildRequest, RefusedBodies) {
    const BadCase cases[] = {
        {"empty body", ""},
        {"only whitespace", " \t\r\n "},
        {"cut off after the brace", "{"},
        {"cut off after a key", R"({"pluginName")"},
        {"cut off after the colon", R"({"pluginName":)"},
        {"cut off inside a string", R"({"pluginName":"abc)"},
        {"cut off inside an escape", R"({"pluginName":"a\)"},
        {"cut off inside a \\u escape", R"({"pluginName":"\u00)"},
        {"cut off inside a key", R"({"plugin)"},
        {"cut off after a value", R"({"pluginName":"abc")"},
        {"cut off after a comma", R"({"pluginName":"abc",)"},
        {"cut off inside null", "nul"},
        {"cut off inside a known key's null", R"({"pluginName":nu)"},
        {"cut off inside a skipped array", R"({"x":[1,2)"},
        {"cut off inside a skipped object", R"({"x":{"y":)"},
        {"cut off inside a skipped literal", R"({"x":tr)"},
        {"cut off inside a skipped number", R"({"x":-)"},
        {"cut off after a number's point", R"({"x":1.)"},
        {"cut off after a number", R"({"x":12)"},
        {"array at the top", R"([{"pluginName":"P"}])"},
        {"string at the top", R"("pluginName")"},
        {"number at the top", "1"},
        {"true at the top", "true"},
        {"false at the top", "false"},
        {"byte-order mark before the object", "\xEF\xBB\xBF{}"},
        {"text before the object", "x{}"},
        {"form feed is not whitespace here", "\f{}"},
        {"vertical tab is not whitespace here", "\v{}"},
        {"no-break space is not whitespace here", "\xC2\xA0{}"},
        {"number under a known key", R"({"pluginName":1})"},
        {"true under a known key", R"({"pluginName":true})"},
        {"false under a known key", R"({"mainClass":false})"},
        {"object under a known key", R"({"javaCode":{}})"},
        {"array under a known key", R"({"pomXml":["a"]})"},
        {"number under a case-folded key", R"({"PLUGINNAME":1})"},
        {"wrong type after valid members", R"({"pluginName":"P","mainClass":"M","version":1.0})"},
        {"missing colon", R"({"pluginName" "P"})"},
        {"missing comma", R"({"pluginName":"P" "mainClass":"M"})"},
        {"trailing comma", R"({"pluginName":"P",})"},
        {"leading comma", R"({,"pluginName":"P"})"},
        {"unquoted key", R"({pluginName:"P"})"},
        {"single-quoted key", R"({'pluginName':"P"})"},
        {"wrong closing bracket", R"({"pluginName":"P"])"},
        {"unknown escape", R"({"pluginName":"\x41"})"},
        {"capital U escape", R"({"pluginName":"\U0041"})"},
        {"short \\u escape", R"({"pluginName":"\u41"})"},
        {"non-hex \\u escape", R"({"pluginName":"\u12G4"})"},
        {"invalid escape in a key", R"({"plugin\qName":"P"})"},
        {"invalid escape in a skipped value", R"({"x":["ok","\a"]})"},
        {"short \\u escape in a skipped value", R"({"x":"\u12"})"},
        {"raw line feed in a string", "{\"javaCode\":\"a\nb\"}"},
        {"raw tab in a string", "{\"javaCode\":\"a\tb\"}"},
        {"raw control character in a key", "{\"plugin\x01Name\":\"P\"}"},
        {"raw control character in a skipped string", "{\"x\":\"\x1F\"}"},
        {"raw NUL in a string", "{\"javaCode\":\"a\0b\"}"s},
        {"leading zero", R"({"x":01})"},
        {"negative leading zero", R"({"x":-01})"},
        {"point without digits", R"({"x":1.})"},
        {"point without integer part", R"({"x":.5})"},
        {"plus sign", R"({"x":+1})"},
        {"exponent without digits", R"({"x":1e})"},
        {"signed exponent without digits", R"({"x":1e+})"},
        {"hexadecimal number", R"({"x":0x10})"},
        {"NaN", R"({"x":NaN})"},
        {"Infinity", R"({"x":-Infinity})"},
        {"misspelled true", R"({"x":tru})"},
        {"capitalised true", R"({"x":True})"},
        {"literal with extra letters", R"({"x":nulll})"},
        {"capitalised null at the top", "Null"},
        {"misspelled null under a known key", R"({"pluginName":nil})"},
        {"trailing comma in a skipped array", R"({"x":[1,]})"},
        {"leading comma in a skipped array", R"({"x":[,1]})"},
        {"member without value in a skipped object", R"({"x":{"a"}})"},
        {"number as key in a skipped object", R"({"x":{1:2}})"},
        {"mismatched brackets in a skipped value", R"({"x":[}})"},
        {"trailing comma in a skipped object", R"({"x":{"a":1,}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuildRequest req;
        EXPECT_TRUE(decodeBuildRequest(c.body, req));
    }
}

// Every proper prefix of a complete body ends inside the value. Each prefix is
// decoded twice: as a view into the whole body, so that a decoder looking past
// the end of its input would find a valid continuation there, and as a copy
// in a buffer of exactly its size, so that sanitizer builds catch such reads.
TEST(DecodeBuildRequest, EveryPrefixIsCutOff) {
    const std::string bodies[] = {
        R"({"pluginName":"P\u00e9\ud83d\ude00\n","x":[1,-2.5e+3,true,false,null,{"a":"b"},[]],)"
        R"("y":{"z":{}},"mainClass":null,"javaCode":"0123456789abcdef\"q\\"})",
        "{\"javaCode\":\"中文0123456789\xFF\"}",
        "{\"javaCode\":\"\xC3\xA9\"}",
        "{\"javaCode\":\"\xF0\x9F\x98\x80\"}",
        "null",
        "{}",
        R"({"a":[],"b":{},"c":"","d":0})",
    };
    for (const auto& body : bodies) {
        for (size_t n = 0; n < body.size(); ++n) {
            SCOPED_TRACE(body.substr(0, n));
            BuildRequest req;
            EXPECT_TRUE(decodeBuildRequest(std::string_view(body).substr(0, n), req));
            const auto exact = std::make_unique<char[]>(n);
            std::copy_n(body.data(), n, exact.get());
            EXPECT_TRUE(decodeBuildRequest(std::string_view(exact.get(), n), req));
        }
        BuildRequest req;
        EXPECT_FALSE(decodeBuildRequest(body, req));
    }
}

TEST(DecodeBuildRequest, FieldsNotInTheBodyKeepTheirValues) {
    const std::string bodies[] = {"null", "{}", R"({"pluginName":null})", R"({"mainClass":"M"})"};
    for (const auto& body : bodies) {
        SCOPED_TRACE(body);
        BuildRequest req;
        req.PluginName = "kept";
        ASSERT_FALSE(decodeBuildRequest(body, req));
        EXPECT_EQ(req.PluginName, "kept");
    }
}

TEST(DecodeBuildRequest, DeepNestingUnderAnUnknownKey) {
    constexpr size_t kDepth = 1'000'000;
    struct Nesting {
        const char* name;
        std::string body;
        bool ok;
    };
    const Nesting cases[] = {
        {"unclosed arrays", "{\"x\":" + std::string(kDepth, '['), false},
        {"closed arrays",
         "{\"x\":" + std::string(kDepth, '[') + std::string(kDepth, ']') + ",\"pluginName\":\"P\"}",
         true},
        {"arrays closed wrongly", "{\"x\":" + std::string(kDepth, '[') + "}", false},
        {"nested objects",
         [] {
             std::string s = "{\"x\":";
             for (size_t i = 0; i < kDepth / 10; ++i) s += "{\"a\":";
             s += "1";
             s += std::string(kDepth / 10, '}');
             return s + ",\"pluginName\":\"P\"}";
         }(),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuildRequest req;
        MaybeError err = decodeBuildRequest(c.body, req);
        EXPECT_EQ(!err, c.ok);
        if (c.ok) {
            EXPECT_EQ(req.PluginName, "P");
        }
    }
}

// Text made of pieces that test the escape, UTF-8 and word-at-a-time paths at
// every alignment survives jsonQuote followed by decoding unchanged.
TEST(DecodeBuildRequest, QuotedTextDecodesToItself) {
    const std::string pieces[] = {
        "a",      "0123456789abcdef",
        "\"",     "\\",
        "\n",     "\t",
        "\x01",   "\x1F",
        "/",      "<",
        "&",      "é",
        "中文",   kSmile,
        "\x7F",   "\0"s,
        " ",      "\r",
        "\b",     "\f",
        "}",      "\u2028",
        "\u2029", "'",
        "\\u",    "{\"",
    };
    constexpr size_t kCount = sizeof pieces / sizeof pieces[0];
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const size_t n = next() % 24;
        for (size_t i = 0; i < n; ++i) text += pieces[next() % kCount];
        SCOPED_TRACE(jsonQuote(text));
        BuildRequest req;
        MaybeError err = decodeBuildRequest("{\"javaCode\":" + jsonQuote(text) + "}", req);
        ASSERT_FALSE(err) << err->message;
        ASSERT_EQ(req.JavaCode, text);
    }
}

}  // namespace
}  // namespace qh
