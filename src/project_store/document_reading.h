#pragma once
// Reading project documents without building them in memory: one pass over
// the text checks its shape or picks out the name, whatever its size.
#include <string>
#include <string_view>

namespace qh {

// Documents nested deeper than this are refused: the studio walks a document
// recursively when it opens and saves it, and a deeper one would stop it.
constexpr int kMaxProjectDepth = 2048;

enum class DocumentShape {
    Valid,    // JSON, nested no deeper than kMaxProjectDepth
    NotJson,  // not one JSON value
    TooDeep,  // JSON nested deeper than kMaxProjectDepth
};

DocumentShape documentShape(std::string_view document);

// The plugin name a document holds (project.pluginName), or "". The reading
// stops as soon as the name is found.
std::string documentName(std::string_view document);

}  // namespace qh
