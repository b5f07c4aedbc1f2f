// The generated project files: pom.xml and plugin.yml for a request that
// brings none of its own. Values are inserted as they are, unescaped.
#include "build_service/scaffold.h"
#include "build_service/unicode_lower.h"

namespace qh {
namespace {

// The Spigot project's public snapshot repository, where spigot-api lives.
constexpr std::string_view kSpigotRepository =
    "https://hub.spigotmc.org/nexus/content/repositories/snapshots/";

}  // namespace

std::string getPom(const BuildRequest& req) {
    const std::string& groupId = req.GroupId.empty() ? req.PackageName : req.GroupId;
    std::string artifactId =
        req.ArtifactId.empty() ? toLowerSimple(req.PluginName) : req.ArtifactId;
    std::string mainClass = req.PackageName + "." + req.MainClass;

    std::string pom;
    pom.reserve(2048);
    auto line = [&pom](int indent, std::initializer_list<std::string_view> pieces,
                       bool last = false) {
        pom.append(size_t(indent), ' ');
        for (std::string_view p : pieces) pom.append(p);
        if (!last) pom.push_back('\n');
    };
    line(0, {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>"});
    line(0, {"<project xmlns=\"http://maven.apache.org/POM/4.0.0\""});
    line(9, {"xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""});
    line(9, {"xsi:schemaLocation=\"http://maven.apache.org/POM/4.0.0 "
             "http://maven.apache.org/xsd/maven-4.0.0.xsd\">"});
    line(4, {"<modelVersion>4.0.0</modelVersion>"});
    line(4, {"<groupId>", groupId, "</groupId>"});
    line(4, {"<artifactId>", artifactId, "</artifactId>"});
    line(4, {"<version>", req.Version, "</version>"});
    line(4, {"<properties>"});
    line(8, {"<maven.compiler.source>17</maven.compiler.source>"});
    line(8, {"<maven.compiler.target>17</maven.compiler.target>"});
    line(8, {"<project.build.sourceEncoding>UTF-8</project.build.sourceEncoding>"});
    line(4, {"</properties>"});
    line(4, {"<dependencies>"});
    line(8, {"<dependency>"});
    line(12, {"<groupId>org.spigotmc</groupId>"});
    line(12, {"<artifactId>spigot-api</artifactId>"});
    line(12, {"<version>1.20.1-R0.1-SNAPSHOT</version>"});
    line(12, {"<scope>provided</scope>"});
    line(8, {"</dependency>"});
    line(4, {"</dependencies>"});
    line(4, {"<repositories>"});
    line(8, {"<repository>"});
    line(12, {"<id>spigot-repo</id>"});
    line(12, {"<url>", kSpigotRepository, "</url>"});
    line(8, {"</repository>"});
    line(4, {"</repositories>"});
    line(4, {"<build>"});
    line(8, {"<plugins>"});
    line(12, {"<plugin>"});
    line(16, {"<groupId>org.apache.maven.plugins</groupId>"});
    line(16, {"<artifactId>maven-jar-plugin</artifactId>"});
    line(16, {"<version>3.3.0</version>"});
    line(16, {"<configuration>"});
    line(20, {"<archive>"});
    line(24, {"<manifestEntries>"});
    line(28, {"<Main-Class>", mainClass, "</Main-Class>"});
    line(24, {"</manifestEntries>"});
    line(20, {"</archive>"});
    line(20, {"<finalName>", req.PluginName, "</finalName>"});
    line(16, {"</configuration>"});
    line(12, {"</plugin>"});
    line(8, {"</plugins>"});
    line(4, {"</build>"});
    line(0, {"</project>"}, true);
    return pom;
}

std::string defaultPluginYml(const BuildRequest& req) {
    std::string yml;
    yml.append("name: ").append(req.PluginName).append("\n");
    yml.append("version: ").append(req.Version).append("\n");
    yml.append("main: ").append(req.PackageName).append(".").append(req.MainClass).append("\n");
    yml.append("author: ").append(req.Author).append("\n");
    yml.append("website: ").append(req.Website).append("\n");
    yml.append("api-version: 1.20");
    return yml;
}

}  // namespace qh
