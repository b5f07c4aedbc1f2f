#pragma once
// The sentences a failed download shows the user (Chinese): what failed,
// the host involved, and what to try. what names the thing downloaded
// ("JDK 17"), file the archive's name.
#include <string>
#include <string_view>

#include "platform/http_fetch.h"
#include "platform/unpack.h"
#include "toolchains/adoptium.h"
#include "toolchains/verified_download.h"

namespace qh {

enum class FetchStage {
    Api,      // asking the download source what to fetch
    Archive,  // fetching the file itself
};

std::string fetchFailureSentence(const FetchResult& r, FetchStage stage, std::string_view what);

std::string releaseFailureSentence(ReleaseParse failure, std::string_view host,
                                   std::string_view what, std::string_view os,
                                   std::string_view arch);

std::string downloadFailureSentence(const VerifiedResult& r, std::string_view what,
                                    std::string_view file);

std::string unpackFailureSentence(const UnpackResult& r, std::string_view what,
                                  std::string_view file);

}  // namespace qh
