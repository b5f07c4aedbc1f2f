#pragma once
// The static file service: serves the files below a root folder.
#include <string>

#include "http/message.h"

namespace qh {

// Answers r for req.path from the files below root: index.html and
// trailing-slash redirects, folder listings, content types, Last-Modified,
// byte ranges, conditional requests and HEAD. No path leads above root.
void serveStatic(Response& r, const Request& req, const std::string& root);

}  // namespace qh
