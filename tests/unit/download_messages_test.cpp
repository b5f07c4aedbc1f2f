#include <gtest/gtest.h>

#include "toolchains/download_messages.h"

namespace qh {
namespace {

FetchResult fetchFailure(FetchFailure f, int status = 0, bool diskFull = false) {
    FetchResult r;
    r.failure = f;
    r.status = status;
    r.host = "api.adoptium.net";
    r.url = "http://api.adoptium.net/v3";
    r.detail = "detail";
    r.diskFull = diskFull;
    return r;
}

struct SentenceCase {
    FetchResult result;
    FetchStage stage;
    std::vector<std::string> mustHold;
};

// Each sentence names the host involved (where there is one) and says what to try.
TEST(DownloadMessages, FetchFailuresNameTheHostAndWhatToTry) {
    const SentenceCase cases[] = {
        {fetchFailure(FetchFailure::Resolve),
         FetchStage::Api,
         {"api.adoptium.net", "网络", "镜像"}},
        {fetchFailure(FetchFailure::Connect),
         FetchStage::Api,
         {"无法连接 api.adoptium.net", "代理"}},
        {fetchFailure(FetchFailure::Tls),
         FetchStage::Archive,
         {"api.adoptium.net", "证书", "时间"}},
        {fetchFailure(FetchFailure::Stalled), FetchStage::Archive, {"api.adoptium.net", "镜像"}},
        {fetchFailure(FetchFailure::Cut), FetchStage::Archive, {"JDK 17", "中途断开"}},
        {fetchFailure(FetchFailure::HttpStatus, 404), FetchStage::Api, {"HTTP 404", "JDK 17"}},
        {fetchFailure(FetchFailure::HttpStatus, 500), FetchStage::Api, {"HTTP 500", "稍后重试"}},
        {fetchFailure(FetchFailure::HttpStatus, 403), FetchStage::Archive, {"HTTP 403"}},
        {fetchFailure(FetchFailure::Refused),
         FetchStage::Archive,
         {"http://api.adoptium.net/v3", "HTTPS"}},
        {fetchFailure(FetchFailure::Write, 0, true), FetchStage::Archive, {"磁盘空间不足"}},
        {fetchFailure(FetchFailure::Write), FetchStage::Archive, {"detail"}},
        {fetchFailure(FetchFailure::TooLarge), FetchStage::Archive, {"大小", "删除"}},
    };
    for (const SentenceCase& c : cases) {
        std::string sentence = fetchFailureSentence(c.result, c.stage, "JDK 17");
        for (const std::string& part : c.mustHold)
            EXPECT_NE(sentence.find(part), std::string::npos) << sentence << " lacks " << part;
    }
    EXPECT_EQ(fetchFailureSentence(fetchFailure(FetchFailure::Cancelled), FetchStage::Api, "x"),
              "");
}

TEST(DownloadMessages, ChecksumAndArchiveFailuresSayTheFileIsGone) {
    VerifiedResult mismatch;
    mismatch.failure = DownloadFailure::ChecksumMismatch;
    std::string s = downloadFailureSentence(mismatch, "JDK 17", "a.tar.gz");
    EXPECT_NE(s.find("a.tar.gz"), std::string::npos);
    EXPECT_NE(s.find("SHA-256"), std::string::npos);
    EXPECT_NE(s.find("已删除"), std::string::npos);
    UnpackResult unsafe{UnpackFailure::Unsafe, "../x"};
    s = unpackFailureSentence(unsafe, "JDK 17", "a.zip");
    EXPECT_NE(s.find("a.zip"), std::string::npos);
    EXPECT_NE(s.find("之外"), std::string::npos);
    UnpackResult full{UnpackFailure::DiskFull, "no space"};
    EXPECT_NE(unpackFailureSentence(full, "JDK 17", "a.zip").find("磁盘空间不足"),
              std::string::npos);
    EXPECT_NE(releaseFailureSentence(ReleaseParse::NoArchive, "api.adoptium.net", "JDK 17",
                                     "windows", "x64")
                  .find("windows x64"),
              std::string::npos);
}

}  // namespace
}  // namespace qh
