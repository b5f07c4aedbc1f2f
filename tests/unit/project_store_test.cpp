#include <gtest/gtest.h>

#include <filesystem>

#include "platform/durable_file.h"
#include "project_store/project_store.h"
#include "test_support.h"

namespace qh {
namespace {

namespace fs = std::filesystem;

std::string doc(const std::string& name, const std::string& code = "class Main {}") {
    return "{\"format\":\"quillhaven-project\",\"version\":1,\"project\":{\"pluginName\":\"" +
           name + "\",\"javaCode\":\"" + code + "\"}}";
}

TEST(ProjectIds, GoodAndHostile) {
    const std::string good[] = {"a",       "Z",   "0",     "my-plugin_2", std::string(64, 'x'),
                                "CONSOLE", "COM", "com10", "nul_"};
    for (const auto& id : good) EXPECT_TRUE(isProjectId(id)) << id;
    const std::string bad[] = {"",
                               ".",
                               "..",
                               "a/b",
                               "a\\b",
                               "a%2Fb",
                               "a.b",
                               "a b",
                               "中文",
                               "CON",
                               "con",
                               "Nul",
                               "aux",
                               "PRN",
                               "COM1",
                               "lpt9",
                               std::string("a\0b", 3),
                               "-trash/x",
                               std::string(65, 'x'),
                               ".trash"};
    for (const auto& id : bad) EXPECT_FALSE(isProjectId(id)) << id;

    EXPECT_TRUE(isTrashId("demo-1734180000000"));
    EXPECT_TRUE(isTrashId("my-plugin-1"));
    const std::string badTrash[] = {
        "demo", "demo-", "-123", "demo-12a", "../x-1", "CON-1", "demo-" + std::string(20, '1')};
    for (const auto& id : badTrash) EXPECT_FALSE(isTrashId(id)) << id;
}

TEST(ProjectDocuments, EtagAndName) {
    EXPECT_EQ(etagOf("abc"), etagOf("abc"));
    EXPECT_NE(etagOf("abc"), etagOf("abd"));
    EXPECT_NE(etagOf(""), etagOf(std::string(1, '\0')));
    EXPECT_TRUE(etagOf("x").starts_with("\"") && etagOf("x").ends_with("\""));
    EXPECT_EQ(documentName(doc("我的插件")), "我的插件");
    for (const char* other : {"", "not json", "[1]", "{\"project\":3}",
                              "{\"project\":{\"pluginName\":5}}", "{\"pluginName\":\"top\"}"})
        EXPECT_EQ(documentName(other), "") << other;
}

class ProjectStore : public ::testing::Test {
  protected:
    test::TempDir dir;
    std::string read(const std::string& id) {
        std::string document;
        StoreOutcome out = readProject(qh::ProjectStore{dir.path}, id, document);
        return out.result == StoreResult::Done ? document
                                               : "<" + std::to_string(int(out.result)) + ">";
    }
    StoreOutcome save(const std::string& id, const std::string& document, SaveConditions c = {}) {
        return saveProject(qh::ProjectStore{dir.path}, id, document, c);
    }
};

TEST_F(ProjectStore, AReplacementStoppedAtAnyStepLeavesTheOldOrTheNewDocument) {
    struct Case {
        ReplaceStep step;
        bool newVisible;  // the document reads as the new version
        bool backupMade;  // the old version is kept as the backup
    } cases[] = {
        {ReplaceStep::TempWritten, false, false},
        {ReplaceStep::BackupMade, false, true},
        {ReplaceStep::Renamed, true, true},
    };
    for (const auto& c : cases) {
        test::TempDir fresh;
        const std::string v1 = doc("One"), v2 = doc("Two", std::string(100000, 'x'));
        ASSERT_EQ(saveProject(qh::ProjectStore{fresh.path}, "p", v1, {}).result,
                  StoreResult::Created);
        const qh::ProjectStore crashing{fresh.path,
                                        diskStoreFiles([&](ReplaceStep s) { return s == c.step; })};
        StoreOutcome stopped = saveProject(crashing, "p", v2, {});
        EXPECT_EQ(stopped.result, StoreResult::Failed);
        std::string now;
        ASSERT_EQ(readProject(qh::ProjectStore{fresh.path}, "p", now).result, StoreResult::Done);
        EXPECT_EQ(now, c.newVisible ? v2 : v1) << int(c.step);
        if (c.backupMade) {
            EXPECT_EQ(test::readFile(fresh / "p.json.bak"), v1) << int(c.step);
        }
        ASSERT_EQ(listProjects(qh::ProjectStore{fresh.path}).size(), 1u)
            << "leftovers are not projects";

        // The next save goes through as if nothing had happened.
        const std::string v3 = doc("Three");
        EXPECT_EQ(saveProject(qh::ProjectStore{fresh.path}, "p", v3, {}).result, StoreResult::Done);
        ASSERT_EQ(readProject(qh::ProjectStore{fresh.path}, "p", now).result, StoreResult::Done);
        EXPECT_EQ(now, v3);
        EXPECT_EQ(test::readFile(fresh / "p.json.bak"), c.newVisible ? v2 : v1);
    }
    // A first save stopped before its rename leaves no project, not an empty one.
    test::TempDir fresh;
    saveProject(qh::ProjectStore{fresh.path, diskStoreFiles([](ReplaceStep s) {
                                     return s == ReplaceStep::BackupMade;
                                 })},
                "q", doc("Q"), {});
    std::string none;
    EXPECT_EQ(readProject(qh::ProjectStore{fresh.path}, "q", none).result, StoreResult::Missing);
    EXPECT_TRUE(listProjects(qh::ProjectStore{fresh.path}).empty());
}

TEST_F(ProjectStore, PreconditionsGuardAgainstOverwritingNewerWork) {
    const std::string v1 = doc("A"), v2 = doc("B"), v3 = doc("C");
    SaveConditions create;
    create.ifNoneMatchAny = true;
    StoreOutcome first = save("p", v1, create);
    ASSERT_EQ(first.result, StoreResult::Created);
    EXPECT_EQ(first.etag, etagOf(v1));
    EXPECT_EQ(save("p", v2, create).result, StoreResult::Stale) << "the id is taken";

    // Two windows start from v1; the first saves, the second is refused.
    SaveConditions fromV1;
    fromV1.ifMatch = {first.etag};
    StoreOutcome second = save("p", v2, fromV1);
    ASSERT_EQ(second.result, StoreResult::Done);
    StoreOutcome late = save("p", v3, fromV1);
    EXPECT_EQ(late.result, StoreResult::Stale);
    EXPECT_EQ(late.etag, etagOf(v2)) << "the refusal names what is stored now";
    EXPECT_EQ(read("p"), v2);

    SaveConditions anyOf;
    anyOf.ifMatch = {"\"nope\"", second.etag};
    EXPECT_EQ(save("p", v3, anyOf).result, StoreResult::Done);
    SaveConditions star;
    star.ifMatch = {"*"};
    EXPECT_EQ(save("p", v1, star).result, StoreResult::Done);
    EXPECT_EQ(save("missing", v1, star).result, StoreResult::Stale);
    EXPECT_EQ(save("unconditional", v1).result, StoreResult::Created);
    EXPECT_EQ(save("unconditional", v2).result, StoreResult::Done);
}

TEST_F(ProjectStore, ListIsNewestFirstWithNamesFromTheDocuments) {
    save("old", doc("Old Plugin"));
    save("broken", "not json at all");
    save("new", doc("新插件"));
    fs::last_write_time(dir / "old.json", fs::file_time_type::clock::now() - std::chrono::hours(2));
    fs::last_write_time(dir / "broken.json",
                        fs::file_time_type::clock::now() - std::chrono::hours(1));
    test::writeFile(dir / "a.b.json", doc("dotted"));  // not a project id
    test::writeFile(dir / "notes.txt", "x");
    auto list = listProjects(qh::ProjectStore{dir.path});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, "new");
    EXPECT_EQ(list[0].name, "新插件");
    EXPECT_EQ(list[0].size, doc("新插件").size());
    EXPECT_EQ(list[1].id, "broken");
    EXPECT_EQ(list[1].name, "");
    EXPECT_EQ(list[2].id, "old");
    EXPECT_GT(list[0].modifiedMs, list[2].modifiedMs);
}

TEST_F(ProjectStore, TrashAndRestore) {
    save("p", doc("First"));
    save("p", doc("Second"));  // the first becomes the backup
    StoreOutcome gone = trashProject(qh::ProjectStore{dir.path}, "p", 1000);
    ASSERT_EQ(gone.result, StoreResult::Done);
    EXPECT_EQ(gone.id, "p-1000");
    EXPECT_EQ(read("p"), "<" + std::to_string(int(StoreResult::Missing)) + ">");
    EXPECT_TRUE(listProjects(qh::ProjectStore{dir.path}).empty());
    auto trash = listTrash(qh::ProjectStore{dir.path});
    ASSERT_EQ(trash.size(), 1u);
    EXPECT_EQ(trash[0].id, "p-1000");
    EXPECT_EQ(trash[0].name, "Second");
    EXPECT_EQ(trash[0].modifiedMs, 1000);

    // A new project under the same id blocks the restore until it goes too.
    save("p", doc("Other"));
    EXPECT_EQ(restoreProject(qh::ProjectStore{dir.path}, "p-1000").result, StoreResult::Exists);
    ASSERT_EQ(trashProject(qh::ProjectStore{dir.path}, "p", 1000).id, "p-1001")
        << "stamps never collide";
    StoreOutcome back = restoreProject(qh::ProjectStore{dir.path}, "p-1000");
    ASSERT_EQ(back.result, StoreResult::Done);
    EXPECT_EQ(back.id, "p");
    EXPECT_EQ(back.etag, etagOf(doc("Second")));
    EXPECT_EQ(read("p"), doc("Second"));
    EXPECT_EQ(test::readFile(dir / "p.json.bak"), doc("First")) << "the backup came back too";

    EXPECT_EQ(trashProject(qh::ProjectStore{dir.path}, "nothing", 5).result, StoreResult::Missing);
    EXPECT_EQ(restoreProject(qh::ProjectStore{dir.path}, "p-1000").result, StoreResult::Missing);
    EXPECT_FALSE(emptyTrash(qh::ProjectStore{dir.path}));
    EXPECT_TRUE(listTrash(qh::ProjectStore{dir.path}).empty());
    EXPECT_EQ(read("p"), doc("Second")) << "emptying the trash leaves the projects alone";
}

TEST(ProjectDocuments, ShapeWithoutBuildingTheDocument) {
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    struct Case {
        std::string document;
        DocumentShape shape;
    } cases[] = {
        {doc("x"), DocumentShape::Valid},
        {nested(kMaxProjectDepth), DocumentShape::Valid},
        {nested(kMaxProjectDepth + 1), DocumentShape::TooDeep},
        {nested(20000), DocumentShape::TooDeep},
        {std::string(30000, '['), DocumentShape::TooDeep},
        {"{\"a\":" + nested(kMaxProjectDepth - 1) + "}", DocumentShape::Valid},
        {"", DocumentShape::NotJson},
        {"{} {}", DocumentShape::NotJson},
        {"[1,]", DocumentShape::NotJson},
        {"{\"s\":\"\\ud83d\"}", DocumentShape::NotJson},  // a lone surrogate
        {std::string(100, '[') + "x", DocumentShape::NotJson},
    };
    for (const Case& c : cases)
        EXPECT_EQ(documentShape(c.document), c.shape) << c.document.substr(0, 40);
}

TEST(ProjectDocuments, NameIsReadUpToItAndNoFurther) {
    EXPECT_EQ(documentName(R"({"project":{"pluginName":"A","javaCode":"x"}} trailing)"), "A");
    EXPECT_EQ(documentName(R"({"other":{"pluginName":"B"},"project":{"pluginName":"C"}})"), "C");
    EXPECT_EQ(documentName(R"({"project":{"inner":{"pluginName":"D"}}})"), "");
    EXPECT_EQ(documentName(R"([{"project":{"pluginName":"E"}}])"), "");
    EXPECT_EQ(documentName(std::string(20000, '[')), "");
}

TEST_F(ProjectStore, AListReadsADocumentAgainOnlyWhenItChanged) {
    save("p", doc("First"));
    int reads = 0;
    qh::ProjectStore counting{dir.path};
    auto read = counting.files.read;
    counting.files.read = [&](const std::string& path, std::string& out) {
        ++reads;
        return read(path, out);
    };
    EXPECT_EQ(listProjects(counting)[0].name, "First");
    EXPECT_EQ(listProjects(counting)[0].name, "First");
    EXPECT_EQ(reads, 1) << "the second list takes the name it read before";

    // A save through the store is seen even within the same millisecond and size.
    ASSERT_EQ(saveProject(counting, "p", doc("Other"), {}).result, StoreResult::Done);
    EXPECT_EQ(listProjects(counting)[0].name, "Other");
    // So is a change made behind the store's back.
    test::writeFile(dir / "p.json", doc("Changed by hand"));
    EXPECT_EQ(listProjects(counting)[0].name, "Changed by hand");
}

TEST_F(ProjectStore, TheTrashDropsItsOldestProjectsBeyondItsLimits) {
    // More projects than the trash keeps: each removal beyond it drops the oldest.
    for (size_t i = 0; i < kMaxTrashProjects; ++i) {
        save("p" + std::to_string(i), doc("P"));
        ASSERT_EQ(trashProject(qh::ProjectStore{dir.path}, "p" + std::to_string(i),
                               1000 + std::int64_t(i))
                      .dropped,
                  0);
    }
    save("last", doc("Last"));
    StoreOutcome last = trashProject(qh::ProjectStore{dir.path}, "last", 5000);
    EXPECT_EQ(last.dropped, 1);
    auto trash = listTrash(qh::ProjectStore{dir.path});
    ASSERT_EQ(trash.size(), kMaxTrashProjects);
    EXPECT_EQ(trash.front().id, "last-5000");
    EXPECT_EQ(trash.back().id, "p1-1001") << "p0, the oldest, went";

    // Too many bytes: documents reported as 100 MiB each leave room for two.
    qh::ProjectStore heavy{dir.path};
    auto stamp = heavy.files.stamp;
    heavy.files.stamp = [&](const std::string& path) {
        FileStamp s = stamp(path);
        if (s.exists && path.find(".trash") != std::string::npos) s.size = 100u << 20;
        return s;
    };
    save("big", doc("Big"));
    StoreOutcome big = trashProject(heavy, "big", 6000);
    EXPECT_EQ(big.dropped, int(kMaxTrashProjects) - 1);
    trash = listTrash(qh::ProjectStore{dir.path});
    ASSERT_EQ(trash.size(), 2u);
    EXPECT_EQ(trash[0].id, "big-6000") << "the project just removed always stays";
    EXPECT_EQ(trash[1].id, "last-5000");
}

}  // namespace
}  // namespace qh
