#include <gtest/gtest.h>

#include "toolchains/source_url.h"

namespace qh {
namespace {

TEST(DownloadSourceUrl, ParsesHostPortAndTarget) {
    SourceUrl u;
    ASSERT_TRUE(parseSourceUrl("HTTPS://API.Adoptium.net/v3/assets?os=linux", u));
    EXPECT_EQ(u.scheme, "https");
    EXPECT_EQ(u.host, "api.adoptium.net");
    EXPECT_EQ(u.port, 443);
    EXPECT_EQ(u.target, "/v3/assets?os=linux");
    ASSERT_TRUE(parseSourceUrl("http://[::1]:8080", u));
    EXPECT_EQ(u.host, "::1");
    EXPECT_EQ(u.port, 8080);
    EXPECT_EQ(u.target, "/");
    ASSERT_TRUE(parseSourceUrl("http://localhost?x=1", u));
    EXPECT_EQ(u.target, "/?x=1");
}

struct UrlCase {
    const char* url;
    bool allowed;
};

TEST(DownloadSourceUrl, OnlyHttpsOrLoopbackHttp) {
    const UrlCase cases[] = {
        {"https://api.adoptium.net", true},
        {"https://mirrors.tuna.tsinghua.edu.cn/Adoptium/17/jdk", true},
        {"http://127.0.0.1:4000/v3", true},
        {"http://localhost:4000", true},
        {"http://LOCALHOST", true},
        {"http://[::1]:4000/x", true},
        {"http://api.adoptium.net", false},
        {"http://127.0.0.2", false},  // only the loopback names asked for
        {"http://localhost.example.com", false},
        {"http://127.0.0.1.nip.io", false},
        {"http://0.0.0.0", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
        {"https://user:pw@api.adoptium.net", false},
        {"http://evil@127.0.0.1", false},
        {"https://api.adoptium.net/a b", false},
        {"https://api.adoptium.net\\@evil", false},
        {"https://:443/x", false},
        {"https://host:0/", false},
        {"https://host:99999/", false},
        {"https://host:/", false},
        {"https://host/#frag", false},
        {"api.adoptium.net", false},
        {"", false},
    };
    for (const UrlCase& c : cases) EXPECT_EQ(!checkSourceUrl(c.url), c.allowed) << c.url;
}

TEST(DownloadSourceUrl, RedirectsNeverLeaveHttps) {
    // Adoptium answers with a redirect to GitHub's servers: followed.
    EXPECT_FALSE(checkRedirect("https://api.adoptium.net/v3/binary/x",
                               "https://github.com/adoptium/temurin17-binaries/x.tar.gz"));
    EXPECT_TRUE(checkRedirect("https://api.adoptium.net/x", "http://github.com/x"));
    // Not even to a loopback address.
    EXPECT_TRUE(checkRedirect("https://api.adoptium.net/x", "http://127.0.0.1/x"));
    EXPECT_FALSE(checkRedirect("http://127.0.0.1:1/x", "http://localhost:2/y"));
    EXPECT_FALSE(checkRedirect("http://127.0.0.1:1/x", "https://example.com/y"));
    EXPECT_TRUE(checkRedirect("http://127.0.0.1:1/x", "http://example.com/y"));
    EXPECT_TRUE(checkRedirect("https://a.example/x", "file:///etc/passwd"));
}

TEST(DownloadSourceUrl, ResolvesLocations) {
    const char* base = "https://api.adoptium.net:8443/v3/binary/latest?x=1";
    EXPECT_EQ(resolveLocation(base, "https://github.com/a"), "https://github.com/a");
    EXPECT_EQ(resolveLocation(base, "//objects.github.com/b"), "https://objects.github.com/b");
    EXPECT_EQ(resolveLocation(base, "/c/d"), "https://api.adoptium.net:8443/c/d");
    EXPECT_EQ(resolveLocation(base, "e?f=2"), "https://api.adoptium.net:8443/v3/binary/e?f=2");
    EXPECT_EQ(resolveLocation(base, "?g"), "https://api.adoptium.net:8443/v3/binary/latest?g");
    EXPECT_EQ(resolveLocation("http://[::1]:9/a/b", "c"), "http://[::1]:9/a/c");
    // A relative path that merely holds "://" later is still relative.
    EXPECT_EQ(resolveLocation("https://h/a/", "x/y://z"), "https://h/a/x/y://z");
    EXPECT_EQ(resolveLocation("not a url", "/x"), "");
    EXPECT_EQ(hostOf("https://Fill.PaperMC.io/v3"), "fill.papermc.io");
}

}  // namespace
}  // namespace qh
