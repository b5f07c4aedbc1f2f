#include "http/dir_listing.h"

#include <gtest/gtest.h>

namespace qh {
namespace {

// The link lines of a listing page, in order.
std::vector<std::string> links(const std::string& page) {
    std::vector<std::string> out;
    size_t pos = 0;
    while ((pos = page.find("<a ", pos)) != std::string::npos) {
        size_t end = page.find('\n', pos);
        out.push_back(page.substr(pos, end - pos));
        pos = end;
    }
    return out;
}

TEST(DirListing, OneLinkPerEntryInByteOrder) {
    std::string page = listingPage({{"b.txt", false},
                                    {"\xC3\xA9t\xC3\xA9", false},
                                    {"Zeta", true},
                                    {"a", true},
                                    {"B", false}});
    std::vector<std::string> want = {
        "<a href=\"B\">B</a>",
        "<a href=\"Zeta/\">Zeta/</a>",
        "<a href=\"a/\">a/</a>",
        "<a href=\"b.txt\">b.txt</a>",
        "<a href=\"%C3%A9t%C3%A9\">\xC3\xA9t\xC3\xA9</a>",
    };
    EXPECT_EQ(links(page), want);
    EXPECT_TRUE(page.starts_with("<!doctype html>"));
}

TEST(DirListing, NamesAreEscaped) {
    std::string page = listingPage({{"a?b", false},
                                    {"#x", false},
                                    {"c:d", false},
                                    {"<b>&'\"", false},
                                    {"100%", false},
                                    {"sp ace", true}});
    std::vector<std::string> want = {
        "<a href=\"%23x\">#x</a>",
        "<a href=\"100%25\">100%</a>",
        "<a href=\"%3Cb%3E&amp;&#39;%22\">&lt;b&gt;&amp;&#39;&#34;</a>",
        "<a href=\"a%3Fb\">a?b</a>",
        "<a href=\"./c:d\">c:d</a>",
        "<a href=\"sp%20ace/\">sp ace/</a>",
    };
    EXPECT_EQ(links(page), want);
}

TEST(DirListing, EmptyFolder) {
    EXPECT_TRUE(links(listingPage({})).empty());
}

}  // namespace
}  // namespace qh
