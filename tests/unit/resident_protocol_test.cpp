// The frames of the resident Maven's protocol, as Quillhaven writes and reads them.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "build_service/resident_protocol.h"

namespace qh {
namespace {

TEST(ResidentProtocol, RequestsAreOneFrameOfItems) {
    std::string frame = encodeResidentRequest(
        "BUILD", 7, {{"DIR", "/b/插件"}, {"ARG", "clean"}, {"ARG", ""}, {"ENV", "A=1\nB"}});
    std::string payload = "DIR 9\n/b/插件ARG 5\ncleanARG 0\nENV 5\nA=1\nB";
    EXPECT_EQ(frame, "QHRM1 BUILD 7 " + std::to_string(payload.size()) + "\n" + payload);
    EXPECT_EQ(encodeResidentRequest("WARMUP", 1, {}), "QHRM1 WARMUP 1 0\n");
}

TEST(ResidentProtocol, FramesAreReadHoweverTheBytesArrive) {
    static const char stream[] =
        "QHRM1 READY 0 12\njava=17.0.15QHRM1 ALIVE 3 0\n"
        "QHRM1 DONE 3 9\n1\nfailed\nQHRM1 DONE 4 6\n0\n\0\xff\n\n";
    const std::string bytes(stream, sizeof stream - 1);
    for (size_t piece : {bytes.size(), size_t(1), size_t(5), size_t(16)}) {
        SCOPED_TRACE(piece);
        ResidentFrameReader reader;
        std::deque<ResidentFrame> frames;
        for (size_t at = 0; at < bytes.size(); at += piece)
            reader.feed(std::string_view(bytes).substr(at, piece), frames);
        EXPECT_FALSE(reader.error);
        ASSERT_EQ(frames.size(), 4u);
        EXPECT_EQ(frames[0].kind, "READY");
        EXPECT_EQ(frames[0].payload, "java=17.0.15");
        EXPECT_EQ(frames[1].kind, "ALIVE");
        EXPECT_EQ(frames[1].id, 3u);
        EXPECT_EQ(frames[1].payload, "");
        EXPECT_EQ(frames[2].payload, "1\nfailed\n");
        EXPECT_EQ(frames[3].id, 4u);
        EXPECT_EQ(frames[3].payload, std::string("0\n\0\xff\n\n", 6));
        EXPECT_EQ(reader.buffer, "");
    }
}

TEST(ResidentProtocol, GarbageIsRecognisedAndNothingIsReadAfterIt) {
    const char* cases[] = {
        "Listening for transport dt_socket at address: 5005\n",
        "QHRM2 DONE 1 0\n",
        "QHRM1 done 1 0\n",
        "QHRM1 DONE 1\n",
        "QHRM1 DONE 1 0 0\n",
        "QHRM1  DONE 1 0\n",
        "QHRM1 DONE -1 0\n",
        "QHRM1 DONE 1 +0\n",
        "QHRM1 DONE 1 0x10\n",
        "QHRM1 DONE 1 0\r\n",
        "QHRM1 DONE 1 1234567890123456789\n",
        "QHRM1 DONE 1 268435457\n",  // more than the largest payload taken
        "QHRM1 ABCDEFGHIJKLMNOPQ 1 0\n",
        "",  // stands for a header line that never ends (below)
    };
    for (std::string bad : cases) {
        if (bad.empty()) bad = "QHRM1 DONE 1 " + std::string(200, '1');
        SCOPED_TRACE(bad);
        ResidentFrameReader reader;
        std::deque<ResidentFrame> frames;
        reader.feed("QHRM1 ALIVE 1 0\n", frames);
        reader.feed(bad, frames);
        reader.feed("QHRM1 ALIVE 1 0\n", frames);
        EXPECT_TRUE(reader.error);
        EXPECT_EQ(frames.size(), 1u);
    }
}

TEST(ResidentProtocol, AnUnfinishedFrameWaitsForTheRest) {
    ResidentFrameReader reader;
    std::deque<ResidentFrame> frames;
    reader.feed("QHRM1 DONE 2 9\n0\nabc", frames);
    EXPECT_TRUE(frames.empty());
    EXPECT_FALSE(reader.error);
    reader.feed("defg", frames);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload, "0\nabcdefg");
}

TEST(ResidentProtocol, DonePayloads) {
    struct Case {
        std::string payload;
        std::optional<std::pair<int, std::string>> parsed;
    } cases[] = {
        {"0\n", std::pair(0, "")},
        {"1\n[ERROR] x\n", std::pair(1, "[ERROR] x\n")},
        {"255\n\n", std::pair(255, "\n")},
        {"256\n", std::nullopt},
        {"-1\n", std::nullopt},
        {"1", std::nullopt},
        {"\n", std::nullopt},
        {"one\n", std::nullopt},
        {"0001\n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseDone(c.payload), c.parsed) << c.payload;
}

}  // namespace
}  // namespace qh
