// The generated pom.xml and plugin.yml, and the name check, against the
// golden files that the studio's tests read too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "build_service/build_request.h"
#include "build_service/scaffold.h"
#include "build_service/unicode_lower.h"
#include "test_support.h"

namespace qh {
namespace {

namespace fs = std::filesystem;

const fs::path kGolden = fs::path(QH_SOURCE_DIR) / "tests/fixtures/golden";

TEST(GoldenFiles, GeneratedFilesMatchForEveryCase) {
    int cases = 0;
    for (const auto& entry : fs::directory_iterator(kGolden)) {
        if (!entry.is_directory()) continue;
        const fs::path dir = entry.path();
        SCOPED_TRACE(dir.filename().string());
        BuildRequest req;
        ASSERT_FALSE(decodeBuildRequest(test::readFile((dir / "request.json").string()), req));
        std::string pom = getPom(req);
        EXPECT_EQ(pom, test::readFile((dir / "pom.xml").string()));
        EXPECT_EQ(std::count(pom.begin(), pom.end(), '\n'), 44) << "45 lines, no final line feed";
        EXPECT_EQ(defaultPluginYml(req), test::readFile((dir / "plugin.yml").string()));
        ++cases;
    }
    EXPECT_GT(cases, 0) << "no case folders in " << kGolden;
}

// names.json holds one row a line: { "name": <JSON string>, "allowed": <bool> }
// with an optional "field" that limits the row to pluginName or mainClass.
// The name is read with the request decoder itself.
TEST(GoldenFiles, NameCheckAgreesWithTheTable) {
    std::istringstream in(test::readFile((kGolden / "names.json").string()));
    int rows = 0;
    for (std::string line; std::getline(in, line);) {
        size_t name = line.find("{\"name\": ");
        size_t allowed = line.find(", \"allowed\": ");
        if (name == std::string::npos) continue;
        ASSERT_NE(allowed, std::string::npos) << line;
        name += 9;
        BuildRequest named;
        ASSERT_FALSE(
            decodeBuildRequest("{\"pluginName\":" + line.substr(name, allowed - name) + "}", named))
            << line;
        bool want = line.compare(allowed + 13, 4, "true") == 0;
        for (const char* field : {"pluginName", "mainClass"}) {
            size_t only = line.find(", \"field\": \"");
            if (only != std::string::npos &&
                line.compare(only + 12, std::strlen(field), field) != 0)
                continue;
            BuildRequest req;
            req.PluginName = "Demo";
            req.MainClass = "Main";
            (std::string_view(field) == "pluginName" ? req.PluginName : req.MainClass) =
                named.PluginName;
            EXPECT_EQ(!nameRefusal(req), want) << field << ": " << line.substr(0, 80);
        }
        ++rows;
    }
    EXPECT_GT(rows, 0);
}

// lowering.json: texts and their lower case, as the studio's preview and the
// server's generated artifact id both lower them.
TEST(GoldenFiles, LowerCaseAgreesWithTheTable) {
    auto rows = nlohmann::json::parse(test::readFile((kGolden / "lowering.json").string()));
    ASSERT_GT(rows.size(), 0u);
    for (const auto& row : rows) {
        const std::string text = row.at("text"), lower = row.at("lower");
        EXPECT_EQ(toLowerSimple(text), lower) << text;
    }
}

}  // namespace
}  // namespace qh
