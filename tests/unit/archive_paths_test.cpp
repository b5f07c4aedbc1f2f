#include <gtest/gtest.h>

#include "toolchains/archive_paths.h"

namespace qh {
namespace {

TEST(DownloadArchivePaths, CleansOrdinaryNames) {
    const std::pair<const char*, const char*> ok[] = {
        {"jdk-17.0.15+6/bin/java", "jdk-17.0.15+6/bin/java"},
        {"./jdk/bin/", "jdk/bin"},
        {"jdk//lib/./modules", "jdk/lib/modules"},
        {"./", ""},
        {".", ""},
        {"jdk-21/legal/java.base/ASSEMBLY_EXCEPTION", "jdk-21/legal/java.base/ASSEMBLY_EXCEPTION"},
        {"中文/文件.txt", "中文/文件.txt"},
        {"a/...b", "a/...b"},
    };
    for (const auto& [name, want] : ok) {
        std::string clean;
        EXPECT_FALSE(checkEntryName(name, clean)) << name;
        EXPECT_EQ(clean, want) << name;
    }
}

TEST(DownloadArchivePaths, RefusesNamesThatLeaveTheFolder) {
    const std::string bad[] = {
        "../evil",
        "jdk/../../evil",
        "jdk/..",
        "/etc/passwd",
        "//server/share/x",
        "\\evil",
        "..\\evil",
        "jdk\\..\\..\\evil",
        "C:/Windows/evil.dll",
        "C:evil",
        "jdk/file:stream",
        "jdk/evil.",  // Windows drops the dot: "evil"
        "jdk/... ",
        "jdk/..../x",
        "jdk/CON",
        "jdk/nul.txt",
        "jdk/com1",
        std::string("jdk/a\0b", 7),
        "jdk/a\nb",
        std::string(5000, 'a'),
        "jdk/" + std::string(300, 'a'),
    };
    for (const std::string& name : bad) {
        std::string clean;
        EXPECT_TRUE(checkEntryName(name, clean)) << name;
    }
}

struct PlanStep {
    const char* name;
    EntryKind kind;
    const char* target;
};

// Plans the entries in order; the message of the first refusal, or of the
// final check, or "" when every entry is accepted.
std::string plan(std::initializer_list<PlanStep> steps) {
    UnpackPlan p;
    for (const PlanStep& s : steps) {
        std::string clean;
        if (MaybeError err = checkEntryName(s.name, clean)) return "name: " + err->message;
        if (MaybeError err = planEntry(p, clean, s.kind, s.target ? s.target : ""))
            return "entry: " + err->message;
    }
    if (MaybeError err = checkPlan(p)) return "plan: " + err->message;
    return "";
}

using K = EntryKind;

TEST(DownloadArchivePaths, AcceptsLinksThatStayInside) {
    // As JDK images have: legal notices linked to java.base's.
    EXPECT_EQ(plan({{"jdk/legal/java.base/LICENSE", K::File, nullptr},
                    {"jdk/legal/java.sql/LICENSE", K::Symlink, "../java.base/LICENSE"}}),
              "");
    EXPECT_EQ(plan({{"jdk/bin/java", K::File, nullptr},
                    {"jdk/bin/java2", K::Hardlink, "jdk/bin/java"},
                    {"current", K::Symlink, "jdk"},
                    {"self", K::Symlink, "."},
                    {"dangling", K::Symlink, "jdk/missing"}}),
              "");
    // A hard link through an inside symbolic link to a file of the archive.
    EXPECT_EQ(plan({{"jdk/bin/java", K::File, nullptr},
                    {"cur", K::Symlink, "jdk"},
                    {"j", K::Hardlink, "cur/bin/java"}}),
              "");
}

TEST(DownloadArchivePaths, RefusesLinksThatLeadOutside) {
    const std::string refused[] = {
        plan({{"out", K::Symlink, "../outside"}}),
        plan({{"jdk/out", K::Symlink, "../../etc"}}),
        plan({{"abs", K::Symlink, "/etc/passwd"}}),
        plan({{"drive", K::Symlink, "C:/Windows"}}),
        plan({{"back", K::Symlink, "..\\..\\x"}}),
        // Each link stays inside on its own; followed one after the other
        // they lead out.
        plan({{"a/x", K::Symlink, "."}, {"b", K::Symlink, "a/x/../.."}}),
        plan({{"up", K::Symlink, "sub/.."}, {"sub", K::Symlink, ".."}}),
        // Loops.
        plan({{"l1", K::Symlink, "l2"}, {"l2", K::Symlink, "l1"}, {"f", K::Hardlink, "l1"}}),
        plan({{"l", K::Symlink, "l/x"}}),
        // Hard links to a place outside or to no file of the archive.
        plan({{"h", K::Hardlink, "../../etc/passwd"}}),
        plan({{"h", K::Hardlink, "/etc/passwd"}}),
        plan({{"out", K::Symlink, "/etc"}, {"h", K::Hardlink, "out/passwd"}}),
        plan({{"h", K::Hardlink, "missing"}}),
        plan({{"jdk", K::Folder, nullptr}, {"h", K::Hardlink, "jdk"}}),
        // A link, then a file written through it, in either order.
        plan({{"lib", K::Symlink, "jdk/lib"}, {"lib/evil", K::File, nullptr}}),
        plan({{"lib/evil", K::File, nullptr}, {"lib", K::Symlink, "jdk/lib"}}),
        plan({{"lib", K::Symlink, "/tmp"}, {"lib/evil", K::File, nullptr}}),
        plan({{"lib", K::Symlink, "x"}, {"lib/sub", K::Folder, nullptr}}),
        plan({{"h", K::Hardlink, "f"}, {"f", K::File, nullptr}, {"h/x", K::File, nullptr}}),
        // The same name twice, and a file that is then used as a folder.
        plan({{"a", K::File, nullptr}, {"a", K::File, nullptr}}),
        plan({{"a", K::File, nullptr}, {"a/b", K::File, nullptr}}),
        plan({{"a", K::Folder, nullptr}, {"a", K::Symlink, "b"}}),
        // The folder itself as a file.
        plan({{"./", K::File, nullptr}}),
    };
    for (const std::string& why : refused) EXPECT_NE(why, "");
}

TEST(DownloadArchivePaths, ResolvesThroughTheArchivesLinks) {
    UnpackPlan p;
    ASSERT_FALSE(planEntry(p, "jdk/bin/java", EntryKind::File));
    ASSERT_FALSE(planEntry(p, "cur", EntryKind::Symlink, "jdk/bin/../bin"));
    std::string resolved;
    ASSERT_FALSE(resolveInPlan(p, "cur/java", resolved));
    EXPECT_EQ(resolved, "jdk/bin/java");
    EXPECT_TRUE(resolveInPlan(p, "cur/../../..", resolved));
}

}  // namespace
}  // namespace qh
