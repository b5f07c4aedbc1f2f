#include "http/http_preconditions.h"

#include <gtest/gtest.h>

namespace qh {
namespace {

// The file of these cases was last modified at 1700000000.
constexpr std::time_t kModified = 1700000000;
constexpr const char* kAtModified = "Tue, 14 Nov 2023 22:13:20 GMT";
constexpr const char* kBefore = "Tue, 14 Nov 2023 22:13:19 GMT";
constexpr const char* kAfter = "Tue, 14 Nov 2023 22:13:21 GMT";

struct Case {
    const char* name;
    const char* method;
    HeaderList headers;
    Precondition want;
};

TEST(Preconditions, FollowTheOrderOfEvaluation) {
    const Case cases[] = {
        {"no conditions", "GET", {}, Precondition::Proceed},
        {"If-Match star", "GET", {{"If-Match", "*"}}, Precondition::Proceed},
        {"If-Match star in a list", "GET", {{"If-Match", "\"a\", *"}}, Precondition::Proceed},
        {"If-Match tag", "GET", {{"If-Match", "\"abc\""}}, Precondition::Failed},
        {"If-Match weak tag", "GET", {{"If-Match", "W/\"abc\""}}, Precondition::Failed},
        {"If-Match tag holding a comma and star",
         "GET",
         {{"If-Match", "\"a,*\""}},
         Precondition::Failed},
        {"If-Match empty counts as absent", "GET", {{"If-Match", " "}}, Precondition::Proceed},
        {"If-Unmodified-Since before",
         "GET",
         {{"If-Unmodified-Since", kBefore}},
         Precondition::Failed},
        {"If-Unmodified-Since equal",
         "GET",
         {{"If-Unmodified-Since", kAtModified}},
         Precondition::Proceed},
        {"If-Unmodified-Since after",
         "GET",
         {{"If-Unmodified-Since", kAfter}},
         Precondition::Proceed},
        {"If-Unmodified-Since invalid is ignored",
         "GET",
         {{"If-Unmodified-Since", "soon"}},
         Precondition::Proceed},
        {"If-Match decides, If-Unmodified-Since ignored",
         "GET",
         {{"If-Match", "*"}, {"If-Unmodified-Since", kBefore}},
         Precondition::Proceed},
        {"If-None-Match star on GET", "GET", {{"If-None-Match", "*"}}, Precondition::NotModified},
        {"If-None-Match star on HEAD", "HEAD", {{"If-None-Match", "*"}}, Precondition::NotModified},
        {"If-None-Match star on POST", "POST", {{"If-None-Match", "*"}}, Precondition::Failed},
        {"If-None-Match tag never matches",
         "GET",
         {{"If-None-Match", "\"x\", W/\"y\""}},
         Precondition::Proceed},
        {"If-None-Match present, If-Modified-Since ignored",
         "GET",
         {{"If-None-Match", "\"x\""}, {"If-Modified-Since", kAtModified}},
         Precondition::Proceed},
        {"If-Modified-Since equal",
         "GET",
         {{"If-Modified-Since", kAtModified}},
         Precondition::NotModified},
        {"If-Modified-Since after",
         "HEAD",
         {{"If-Modified-Since", kAfter}},
         Precondition::NotModified},
        {"If-Modified-Since before",
         "GET",
         {{"If-Modified-Since", kBefore}},
         Precondition::Proceed},
        {"If-Modified-Since in the obsolete form",
         "GET",
         {{"If-Modified-Since", "Tuesday, 14-Nov-23 22:13:20 GMT"}},
         Precondition::NotModified},
        {"If-Modified-Since invalid is ignored",
         "GET",
         {{"If-Modified-Since", "2023-11-14"}},
         Precondition::Proceed},
        {"If-Modified-Since only for GET and HEAD",
         "POST",
         {{"If-Modified-Since", kAfter}},
         Precondition::Proceed},
        {"header names without regard to case",
         "GET",
         {{"if-none-match", "*"}},
         Precondition::NotModified},
        {"412 before 304",
         "GET",
         {{"If-Match", "\"a\""}, {"If-None-Match", "*"}},
         Precondition::Failed},
        {"If-Unmodified-Since fails before If-Modified-Since",
         "GET",
         {{"If-Unmodified-Since", kBefore}, {"If-Modified-Since", kAfter}},
         Precondition::Failed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(evaluatePreconditions(c.method, c.headers, kModified), c.want) << c.name;
    }
}

TEST(Preconditions, IfRangeNeedsTheExactDate) {
    struct RangeCase {
        HeaderList headers;
        bool want;
    } cases[] = {
        {{}, true},
        {{{"If-Range", kAtModified}}, true},
        {{{"If-Range", kBefore}}, false},
        {{{"If-Range", kAfter}}, false},
        {{{"If-Range", "\"tag\""}}, false},
        {{{"If-Range", "W/\"tag\""}}, false},
        {{{"If-Range", "not a date"}}, false},
        {{{"If-Range", ""}}, false},
    };
    for (const auto& c : cases) {
        std::string shown = c.headers.empty() ? "(none)" : c.headers[0].second;
        EXPECT_EQ(ifRangeAllowsRange(c.headers, kModified), c.want) << shown;
    }
}

TEST(Preconditions, EntityTagListsAreReadTagByTag) {
    struct TagCase {
        const char* value;
        bool star;
    } cases[] = {
        {"*", true},      {" * ", true},      {"\"a\",*", true}, {"\"a\" , W/\"b\"", false},
        {"\"*\"", false}, {"\"a,*\"", false}, {"bad, *", false}, {"\"open", false},
        {"", false},      {",,*", true},
    };
    for (const auto& c : cases) EXPECT_EQ(entityTagListHasStar(c.value), c.star) << c.value;
}

}  // namespace
}  // namespace qh
