#include "http/mime_types.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace qh {
namespace {

TEST(MimeTypes, ExtensionIsFromTheLastDotOfTheLastElement) {
    struct Case {
        const char* name;
        const char* ext;
    } cases[] = {
        {"app.js", ".js"},    {"/a/b/Style.CSS", ".CSS"}, {"archive.tar.gz", ".gz"}, {"README", ""},
        {"/v1.2/README", ""}, {".hidden", ".hidden"},     {"trailing.", "."},        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(extensionOf(c.name), c.ext) << c.name;
}

TEST(MimeTypes, BuiltinTableWithoutRecordedTypes) {
    const MimeTable none;
    struct Case {
        const char* ext;
        const char* type;
    } cases[] = {
        {".avif", "image/avif"},
        {".css", "text/css; charset=utf-8"},
        {".gif", "image/gif"},
        {".htm", "text/html; charset=utf-8"},
        {".html", "text/html; charset=utf-8"},
        {".jpeg", "image/jpeg"},
        {".jpg", "image/jpeg"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".json", "application/json"},
        {".pdf", "application/pdf"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".wasm", "application/wasm"},
        {".webp", "image/webp"},
        {".xml", "text/xml; charset=utf-8"},
        // looked up as written, then in lower case
        {".CSS", "text/css; charset=utf-8"},
        {".Html", "text/html; charset=utf-8"},
        {".qhunknown", ""},
        {"", ""},
        {"css", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(typeByExtension(c.ext, none), c.type) << c.ext;
}

TEST(MimeTypes, RecordedTypesComeFirst) {
    MimeTable recorded;
    addMimeTypes(recorded,
                 "# comment line\n"
                 "application/xml\t\txml xsd\n"
                 "text/css css\n"
                 "image/x-thing  QHT  # trailing comment qhz\n"
                 "text/plain js txt\r\n"
                 "nonsense qhn\n"
                 "lonely/type\n");
    struct Case {
        const char* ext;
        const char* type;
    } cases[] = {
        {".xml", "application/xml"},  // recorded beats the table
        {".xsd", "application/xml"},
        {".css", "text/css; charset=utf-8"},  // charset added to text types
        {".CSS", "text/css; charset=utf-8"},
        {".qht", "image/x-thing"},                  // extensions kept in lower case
        {".qhz", ""},                               // after a comment
        {".js", "text/javascript; charset=utf-8"},  // plain text for .js is ignored
        {".txt", "text/plain; charset=utf-8"},
        {".qhn", ""},           // not a type
        {".png", "image/png"},  // not recorded: the table
    };
    for (const auto& c : cases) EXPECT_EQ(typeByExtension(c.ext, recorded), c.type) << c.ext;
}

TEST(MimeTypes, JsRuleAppliesToPlainTextWithParameters) {
    MimeTable recorded;
    addMimeTypes(recorded, "text/plain; charset=us-ascii JS\napplication/javascript mjs\n");
    EXPECT_EQ(typeByExtension(".js", recorded), "text/javascript; charset=utf-8");
    EXPECT_EQ(typeByExtension(".mjs", recorded), "application/javascript");

    MimeTable other;
    addMimeTypes(other, "application/x-javascript js\n");
    EXPECT_EQ(typeByExtension(".js", other), "application/x-javascript");
}

TEST(MimeTypes, FilesAreReadInOrderLaterOnesWinning) {
    test::TempDir dir;
    test::writeFile(dir / "first.types", "image/x-first qh1 qh2\n");
    test::writeFile(dir / "second.types", "image/x-second qh2\n");
    MimeTable table =
        readMimeTypeFiles({dir / "first.types", dir / "missing.types", dir / "second.types"});
    EXPECT_EQ(typeByExtension(".qh1", table), "image/x-first");
    EXPECT_EQ(typeByExtension(".qh2", table), "image/x-second");
}

TEST(MimeTypes, SystemFilesAreTheUsualPlaces) {
    EXPECT_EQ(systemMimeTypeFiles().front(), "/etc/mime.types");
    // Whatever the system records, .js never comes out as plain text.
    EXPECT_FALSE(typeByExtension(".js").starts_with("text/plain"));
}

// Serving looks up one extension at a time in the system's files; it must
// give what the whole table gives, for every extension those files name.
TEST(MimeTypes, OneAtATimeLookupAgreesWithTheWholeTable) {
    const MimeTable& whole = systemMimeTypes();
    std::vector<std::string> exts{".html", ".HTML", ".Css", ".js", ".nosuchext", ".c", ".h"};
    for (const auto& [ext, type] : whole) exts.push_back(ext);
    for (const auto& ext : exts)
        EXPECT_EQ(typeByExtension(ext), typeByExtension(ext, whole)) << ext;
}

}  // namespace
}  // namespace qh
