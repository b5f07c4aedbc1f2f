#include <fstream>
#include <sstream>

#include "platform/recorded_types.h"

namespace qh {

const std::vector<std::string>& systemMimeTypeFiles() {
    static const std::vector<std::string> files = {
        "/etc/mime.types",
        "/etc/apache2/mime.types",
        "/etc/apache/mime.types",
        "/etc/httpd/conf/mime.types",
    };
    return files;
}

std::string recordedTypesText() {
    // Each file's text ends in a line feed so that its last line never runs
    // into the next file's first.
    std::string all;
    for (const std::string& file : systemMimeTypeFiles()) {
        std::ifstream in(file, std::ios::binary);
        if (!in) continue;
        std::ostringstream text;
        text << in.rdbuf();
        all += text.str();
        all += '\n';
    }
    return all;
}

}  // namespace qh
