#include "http/http_preconditions.h"
#include "http/header_text.h"

#include "http/http_date.h"

namespace qh {
namespace {

// A header that is present with a non-blank value; an empty one counts as absent.
std::string_view headerValue(const HeaderList& headers, std::string_view name) {
    auto v = findHeader(headers, name);
    return v ? trimBlanks(*v) : std::string_view();
}

bool isGetOrHead(std::string_view method) {
    return method == "GET" || method == "HEAD";
}

}  // namespace

bool entityTagListHasStar(std::string_view value) {
    size_t i = 0;
    while (i < value.size()) {
        char c = value[i];
        if (isBlank(c) || c == ',') {
            ++i;
            continue;
        }
        if (c == '*') return true;
        // An entity tag: optional "W/", then a quoted opaque tag (which may hold commas).
        if (value.substr(i, 2) == "W/") i += 2;
        if (i >= value.size() || value[i] != '"') return false;
        size_t close = value.find('"', i + 1);
        if (close == std::string_view::npos) return false;
        i = close + 1;
    }
    return false;
}

Precondition evaluatePreconditions(std::string_view method, const HeaderList& headers,
                                   std::time_t lastModified) {
    std::string_view ifMatch = headerValue(headers, "If-Match");
    if (!ifMatch.empty()) {
        if (!entityTagListHasStar(ifMatch)) return Precondition::Failed;
    } else if (auto since = parseHttpDate(headerValue(headers, "If-Unmodified-Since"))) {
        if (lastModified > *since) return Precondition::Failed;
    }

    std::string_view ifNoneMatch = headerValue(headers, "If-None-Match");
    if (!ifNoneMatch.empty()) {
        if (entityTagListHasStar(ifNoneMatch))
            return isGetOrHead(method) ? Precondition::NotModified : Precondition::Failed;
    } else if (isGetOrHead(method)) {
        if (auto since = parseHttpDate(headerValue(headers, "If-Modified-Since"))) {
            if (lastModified <= *since) return Precondition::NotModified;
        }
    }
    return Precondition::Proceed;
}

bool ifRangeAllowsRange(const HeaderList& headers, std::time_t lastModified) {
    auto present = findHeader(headers, "If-Range");
    if (!present) return true;
    std::string_view v = trimBlanks(*present);
    if (v.starts_with('"') || v.starts_with("W/")) return false;
    auto date = parseHttpDate(v);
    return date && *date == lastModified;
}

}  // namespace qh
