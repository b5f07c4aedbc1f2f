// The servers folder: cached Paper builds (found, checked, installed whole)
// and the remembered EULA agreement.
#include <gtest/gtest.h>

#include "paths.h"
#include "platform/fs.h"
#include "platform/sha256.h"
#include "test_server/server_store.h"
#include "test_support.h"

namespace qh {
namespace {

ServerJarRecord recordFor(const std::string& version, int build, const std::string& content) {
    ServerJarRecord r;
    r.version = version;
    r.build = build;
    r.file = "paper-" + version + "-" + std::to_string(build) + ".jar";
    r.sha256 = sha256Hex(content);
    r.size = content.size();
    r.javaMinimum = 21;
    r.source = "papermc";
    r.url = "https://fill-data.papermc.io/v1/objects/x/" + r.file;
    return r;
}

// Installs content as that build, through .incomplete/ as a download does.
CachedServerJar install(const std::string& dir, const std::string& version, int build,
                        const std::string& content) {
    const std::string part = joinPath({serverIncompleteFolder(dir), "d.part"});
    test::writeFile(part, content);
    CachedServerJar jar;
    EXPECT_FALSE(installServerJar(dir, part, recordFor(version, build, content), jar));
    return jar;
}

TEST(ServerStore, OpeningMakesTheFoldersAndEmptiesIncomplete) {
    test::TempDir dir;
    const std::string store = dir / "servers";
    ASSERT_FALSE(openServerStore(store));
    test::writeFile(joinPath({serverIncompleteFolder(store), "left.part"}), "half");
    ASSERT_FALSE(openServerStore(store));
    EXPECT_FALSE(test::exists(joinPath({serverIncompleteFolder(store), "left.part"})));
    EXPECT_TRUE(test::exists(joinPath({store, "paper"})));
    EXPECT_TRUE(test::exists(joinPath({store, "projects"})));
    EXPECT_EQ(serverFolderOf(store, "p1"), joinPath({store, "projects", "p1"}));

    test::writeFile(dir / "file", "x");
    EXPECT_TRUE(openServerStore(dir / "file/servers")) << "a folder that cannot be made";
}

TEST(ServerStore, CachedBuildsAreFoundCheckedAndTheNewestChosen) {
    test::TempDir dir;
    const std::string store = dir / "servers";
    ASSERT_FALSE(openServerStore(store));
    CachedServerJar a = install(store, "1.20.4", 496, "jar of 496");
    CachedServerJar b = install(store, "1.20.4", 497, "jar of 497");
    install(store, "1.21.4", 10, "other version");
    EXPECT_EQ(b.path, joinPath({store, "paper", "1.20.4", "497", "paper-1.20.4-497.jar"}));
    EXPECT_EQ(test::readFile(b.path), "jar of 497");

    CachedServerJar found;
    ASSERT_TRUE(findCachedServerJar(store, "1.20.4", -1, found));
    EXPECT_EQ(found.record.build, 497);
    EXPECT_EQ(found.record.javaMinimum, 21);
    ASSERT_TRUE(findCachedServerJar(store, "1.20.4", 496, found));
    EXPECT_EQ(found.path, a.path);
    EXPECT_FALSE(findCachedServerJar(store, "1.20.4", 495, found));
    EXPECT_FALSE(findCachedServerJar(store, "1.19.4", -1, found));
    EXPECT_TRUE(checkCachedServerJar(found));

    // Changed on disk with the same size: found, but fails the check.
    test::writeFile(b.path, "jar of 498");
    ASSERT_TRUE(findCachedServerJar(store, "1.20.4", 497, found));
    std::string actual;
    EXPECT_FALSE(checkCachedServerJar(found, &actual));
    EXPECT_EQ(actual, sha256Hex("jar of 498"));
    // Of another size: not taken for the build at all; the older one is the newest then.
    test::writeFile(b.path, "short");
    EXPECT_FALSE(findCachedServerJar(store, "1.20.4", 497, found));
    ASSERT_TRUE(findCachedServerJar(store, "1.20.4", -1, found));
    EXPECT_EQ(found.record.build, 496);

    ASSERT_FALSE(removeCachedServerJar(store, "1.20.4", 496));
    EXPECT_FALSE(findCachedServerJar(store, "1.20.4", 496, found));
}

TEST(ServerStore, ARecordNamingAFileOutsideItsFolderIsIgnored) {
    test::TempDir dir;
    const std::string store = dir / "servers";
    ASSERT_FALSE(openServerStore(store));
    CachedServerJar jar = install(store, "1.20.4", 1, "content");
    test::writeFile(dir / "outside.jar", "content");
    const std::string record = joinPath({store, "paper", "1.20.4", "1", kServerRecordName});
    std::string text = test::readFile(record);
    const std::string name = "\"paper-1.20.4-1.jar\"";
    text.replace(text.find(name), name.size(), "\"../../../../outside.jar\"");
    test::writeFile(record, text);
    CachedServerJar found;
    EXPECT_FALSE(findCachedServerJar(store, "1.20.4", 1, found));
}

TEST(ServerStore, TheEulaAgreementIsRemembered) {
    test::TempDir dir;
    const std::string store = dir / "servers";
    ASSERT_FALSE(openServerStore(store));
    EXPECT_FALSE(eulaAgreed(store));
    ASSERT_FALSE(recordEulaAgreement(store));
    EXPECT_TRUE(eulaAgreed(store));
    test::writeFile(joinPath({store, "eula-agreed.json"}), "{\"agreed\":false}");
    EXPECT_FALSE(eulaAgreed(store));
    test::writeFile(joinPath({store, "eula-agreed.json"}), "garbage");
    EXPECT_FALSE(eulaAgreed(store));
}

}  // namespace
}  // namespace qh
