#pragma once
// The content types the operating system records for file-name extensions.
#include <string>
#include <vector>

namespace qh {

// The mime.types files this system keeps, in the order they are read (none
// where the system records its types elsewhere).
const std::vector<std::string>& systemMimeTypeFiles();

// Everything the system records, as one text of mime.types lines
// ("type/subtype ext ext ..."), later lines winning. Missing sources are
// skipped; read anew on every call.
std::string recordedTypesText();

}  // namespace qh
