#include <gtest/gtest.h>

#include "platform/sha256.h"
#include "test_support.h"

namespace qh {
namespace {

TEST(DownloadSha256, KnownDigests) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(DownloadSha256, FilesAreReadInChunks) {
    test::TempDir dir;
    // Larger than one chunk, and not a multiple of it.
    std::string content;
    for (int i = 0; i < 3 * 1024 * 1024 + 17; ++i) content.push_back(char(i * 131 % 251));
    test::writeFile(dir / "f", content);
    std::string hex;
    ASSERT_FALSE(sha256File(dir / "f", hex));
    EXPECT_EQ(hex, sha256Hex(content));
    test::writeFile(dir / "empty", "");
    ASSERT_FALSE(sha256File(dir / "empty", hex));
    EXPECT_EQ(hex, sha256Hex(""));
    EXPECT_TRUE(sha256File(dir / "missing", hex));
    std::atomic<bool> cancel{true};
    MaybeError err = sha256File(dir / "f", hex, &cancel);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message, "cancelled");
}

}  // namespace
}  // namespace qh
