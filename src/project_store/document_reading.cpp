#include "project_store/document_reading.h"

#include <nlohmann/json.hpp>

namespace qh {
namespace {

using json = nlohmann::json;

// A SAX handler that does nothing with the values; the two readers below
// override what they look at.
struct IgnoringReader {
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(json::number_integer_t) { return true; }
    bool number_unsigned(json::number_unsigned_t) { return true; }
    bool number_float(json::number_float_t, const json::string_t&) { return true; }
    bool string(json::string_t&) { return true; }
    bool binary(json::binary_t&) { return true; }
    bool key(json::string_t&) { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }
};

// Measures the nesting and stops past the limit.
struct ShapeReader : IgnoringReader {
    int depth = 0;
    bool tooDeep = false;
    bool enter() {
        tooDeep = ++depth > kMaxProjectDepth;
        return !tooDeep;
    }
    bool start_object(std::size_t) { return enter(); }
    bool start_array(std::size_t) { return enter(); }
    bool end_object() { return --depth, true; }
    bool end_array() { return --depth, true; }
};

// Follows the keys down to project.pluginName.
struct NameReader : IgnoringReader {
    int depth = 0;
    bool inProject = false;  // inside the object of the top level's "project"
    std::string topKey, projectKey;
    std::string name;
    bool start_object(std::size_t) {
        ++depth;
        if (depth == 2 && topKey == "project") inProject = true;
        return true;
    }
    bool end_object() {
        if (depth == 2) inProject = false;
        --depth;
        return true;
    }
    bool start_array(std::size_t) { return ++depth, true; }
    bool end_array() { return --depth, true; }
    bool key(json::string_t& k) {
        if (depth == 1) topKey = k;
        if (depth == 2 && inProject) projectKey = k;
        return true;
    }
    bool string(json::string_t& value) {
        if (depth == 2 && inProject && projectKey == "pluginName") {
            name = std::move(value);
            return false;  // found: nothing after it matters
        }
        return true;
    }
};

}  // namespace

DocumentShape documentShape(std::string_view document) {
    ShapeReader reader;
    bool whole = json::sax_parse(document, &reader);
    if (reader.tooDeep) return DocumentShape::TooDeep;
    return whole ? DocumentShape::Valid : DocumentShape::NotJson;
}

std::string documentName(std::string_view document) {
    NameReader reader;
    json::sax_parse(document, &reader);
    return std::move(reader.name);
}

}  // namespace qh
