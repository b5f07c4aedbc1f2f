// libFuzzer target for the build request decoder. Besides running it on
// arbitrary bytes, it checks what must hold for every input:
// - decoding is deterministic;
// - every decoded field is valid UTF-8;
// - text after a body that decodes does not change the result;
// - the fields of a decoded request, quoted again with jsonQuote, decode to
//   the same request;
// - any input quoted with jsonQuote decodes to valid UTF-8, and to itself when
//   it was valid UTF-8;
// - the GBK decoder yields valid UTF-8 for any input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "build_service/build_request.h"
#include "build_service/error_response.h"
#include "build_service/gbk.h"

namespace {

using qh::BuildRequest;

const auto& kFields = qh::kBuildRequestKeys;

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

bool sameFields(const BuildRequest& a, const BuildRequest& b) {
    for (const auto& f : kFields)
        if (a.*(f.field) != b.*(f.field)) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);

    BuildRequest first, second;
    const qh::MaybeError e1 = qh::decodeBuildRequest(body, first);
    const qh::MaybeError e2 = qh::decodeBuildRequest(body, second);
    require(e1.has_value() == e2.has_value(), "same outcome for the same input");
    require(!e1 || e1->message == e2->message, "same error for the same input");
    require(sameFields(first, second), "same fields for the same input");
    for (const auto& f : kFields) require(qh::isValidUtf8(first.*(f.field)), "fields are UTF-8");

    if (!e1) {
        BuildRequest trailing;
        require(!qh::decodeBuildRequest(std::string(body) + "}x[\"", trailing),
                "trailing text is ignored");
        require(sameFields(first, trailing), "trailing text changes nothing");

        std::string again = "{";
        for (const auto& f : kFields) {
            if (again.size() > 1) again += ',';
            again += '"';
            again += f.key;
            again += "\":";
            again += qh::jsonQuote(first.*(f.field));
        }
        again += '}';
        BuildRequest round;
        require(!qh::decodeBuildRequest(again, round), "re-encoded request decodes");
        require(sameFields(first, round), "re-encoded request decodes to the same fields");
    }

    BuildRequest quoted;
    require(!qh::decodeBuildRequest("{\"pomXml\":" + qh::jsonQuote(body) + "}", quoted),
            "quoted text decodes");
    require(qh::isValidUtf8(quoted.PomXml), "quoted text decodes to UTF-8");
    require(!qh::isValidUtf8(body) || quoted.PomXml == body, "valid UTF-8 survives quoting");

    require(qh::isValidUtf8(qh::decodeGBK(body)), "GBK decodes to UTF-8");
    return 0;
}
