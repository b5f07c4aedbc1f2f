// The project API over a store kept in memory, whose file operations fail
// where a case wants: every failure of the disk is answered and logged,
// without a real disk that would have to be made to fail.
#include "project_store/projects_service.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "test_support.h"

namespace qh {
namespace {

// Files and folders in memory; the operation named `failing` fails.
struct MemoryDisk {
    std::map<std::string, std::string> files;
    std::set<std::string> folders{"/p"};
    std::string failing;

    static std::string parentOf(const std::string& path) { return path.substr(0, path.rfind('/')); }
    MaybeError fault(const char* op) const {
        if (failing == op) return Error{std::string(op) + " failed on purpose"};
        return std::nullopt;
    }

    StoreFiles operations() {
        StoreFiles f;
        f.isFolder = [this](const std::string& p) {
            return !fault("isFolder") && folders.count(p);
        };
        f.stamp = [this](const std::string& p) {
            FileStamp s;
            auto it = files.find(p);
            if (it != files.end()) s = {true, it->second.size(), 1000};
            return s;
        };
        f.read = [this](const std::string& p, std::string& out) -> MaybeError {
            if (auto err = fault("read")) return err;
            auto it = files.find(p);
            if (it == files.end()) return Error{"no such file"};
            out = it->second;
            return std::nullopt;
        };
        f.list = [this](const std::string& folder, std::vector<std::string>& names) -> MaybeError {
            if (auto err = fault("list")) return err;
            for (const auto& [path, content] : files)
                if (parentOf(path) == folder) names.push_back(path.substr(folder.size() + 1));
            return std::nullopt;
        };
        f.replace = [this](const std::string& p, std::string_view content,
                           const std::string& backup) -> MaybeError {
            if (auto err = fault("replace")) return err;
            if (files.count(p)) files[backup] = files[p];
            files[p] = std::string(content);
            return std::nullopt;
        };
        f.move = [this](const std::string& from, const std::string& to) -> MaybeError {
            if (auto err = fault("move")) return err;
            files[to] = files[from];
            files.erase(from);
            return std::nullopt;
        };
        f.makeDirs = [this](const std::string& p) -> MaybeError {
            if (auto err = fault("makeDirs")) return err;
            folders.insert(p);
            return std::nullopt;
        };
        f.removeAll = [this](const std::string& p) -> MaybeError {
            if (auto err = fault("removeAll")) return err;
            std::erase_if(files, [&](const auto& e) { return e.first.starts_with(p + "/"); });
            folders.erase(p);
            return std::nullopt;
        };
        return f;
    }
};

Request request(std::string method, std::string path, std::string body = {}) {
    Request req;
    req.method = std::move(method);
    req.path = std::move(path);
    req.localPort = 8080;
    req.headers = {{"Host", "localhost:8080"}};
    req.readBody = [body]() -> BodyResult { return body; };
    return req;
}

const std::string kDoc = R"({"project":{"pluginName":"Demo"}})";

TEST(ProjectsServiceWithoutDisk, EachFailingFileOperationIsAnsweredAndLogged) {
    struct Case {
        const char* failing;  // the operation that fails
        const char* method;
        const char* path;
        int status;
        std::string text;  // the plain-text answer
        std::string log;   // the start of the log line, or "" for none
    } cases[] = {
        {"isFolder", "GET", "/api/projects", 503, "项目文件夹不可用，项目只能暂存在浏览器中", ""},
        {"read", "GET", "/api/projects/a", 500, "项目文件读写失败，请稍后重试",
         "读取项目失败: read"},
        {"read", "PUT", "/api/projects/a", 500, "项目文件读写失败，请稍后重试",
         "保存项目失败: read"},
        {"replace", "PUT", "/api/projects/b", 500, "项目文件读写失败，请稍后重试",
         "保存项目失败: replace"},
        {"makeDirs", "DELETE", "/api/projects/a", 500, "项目文件读写失败，请稍后重试",
         "删除项目失败: makeDirs"},
        {"move", "DELETE", "/api/projects/a", 500, "项目文件读写失败，请稍后重试",
         "删除项目失败: move"},
        {"move", "POST", "/api/trash/t-5", 500, "项目文件读写失败，请稍后重试",
         "恢复项目失败: move"},
        {"removeAll", "DELETE", "/api/trash", 500, "无法清空回收站", "清空回收站失败: removeAll"},
    };
    for (const Case& c : cases) {
        MemoryDisk disk;
        disk.files["/p/a.json"] = kDoc;
        disk.files["/p/.trash/t-5.json"] = kDoc;
        disk.failing = c.failing;
        const ProjectStore store{"/p", disk.operations()};
        Request req = request(c.method, c.path, kDoc);
        test::LogCapture log;
        test::CapturedResponse out(handleProjects(req, store));
        EXPECT_EQ(out.status(), c.status) << c.failing << " " << c.method << " " << c.path;
        EXPECT_EQ(out.body(), c.text + "\n") << c.failing << " " << c.method << " " << c.path;
        if (c.log.empty())
            EXPECT_EQ(log.text(), "") << c.failing;
        else
            EXPECT_TRUE(log.messages().starts_with(c.log)) << c.failing << ": " << log.text();
        // Nothing was lost: the stored documents are all still there.
        EXPECT_EQ(disk.files["/p/a.json"], kDoc) << c.failing << " " << c.method;
    }
}

TEST(ProjectsServiceWithoutDisk, ADocumentThatCannotBeReadIsListedWithoutItsName) {
    MemoryDisk disk;
    disk.files["/p/a.json"] = kDoc;
    disk.failing = "read";
    Request req = request("GET", "/api/projects");
    test::CapturedResponse out(handleProjects(req, ProjectStore{"/p", disk.operations()}));
    EXPECT_EQ(out.status(), 200);
    EXPECT_EQ(out.body(), R"({"projects":[{"id":"a","name":"","modified":1000,"size":)" +
                              std::to_string(kDoc.size()) + "}]}\n");
}

}  // namespace
}  // namespace qh
