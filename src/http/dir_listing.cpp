#include "http/dir_listing.h"

#include <algorithm>

#include "http/url.h"

namespace qh {

std::string listingPage(std::vector<ListingEntry> entries) {
    std::sort(entries.begin(), entries.end(),
              [](const ListingEntry& a, const ListingEntry& b) { return a.name < b.name; });
    std::string page =
        "<!doctype html>\n"
        "<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width\">\n"
        "<pre>\n";
    for (const ListingEntry& e : entries) {
        std::string shown = e.folder ? e.name + "/" : e.name;
        std::string href = escapeUrlPath(shown);
        // A colon before any slash would read as a URL scheme.
        if (e.name.find(':') != std::string::npos) href.insert(0, "./");
        page += "<a href=\"" + htmlEscape(href) + "\">" + htmlEscape(shown) + "</a>\n";
    }
    page += "</pre>\n";
    return page;
}

}  // namespace qh
