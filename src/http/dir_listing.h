#pragma once
// The HTML page that lists a folder without an index.html.
#include <string>
#include <vector>

#include "platform/served_file.h"

namespace qh {

using ListingEntry = FolderEntry;

// One link per entry, sorted by name in byte order, folders with a trailing
// "/". Names are HTML-escaped; links are URL-escaped and relative to the
// folder, so names holding "?", "#" or ":" still lead to their entry.
std::string listingPage(std::vector<ListingEntry> entries);

}  // namespace qh
