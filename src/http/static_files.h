#pragma once
// The static file service: serves the files below a root folder.
#include <string>

#include "http/message.h"

namespace qh {

// The answer for req.path from the files below root: index.html and
// trailing-slash redirects, folder listings, content types, Last-Modified,
// byte ranges, conditional requests and HEAD. No path leads above root.
Response serveStatic(const Request& req, const std::string& root);

}  // namespace qh
