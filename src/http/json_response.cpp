#include "http/json_response.h"

#include <string>

namespace qh {

Response jsonResponse(int status, const nlohmann::ordered_json& body) {
    Response r;
    r.status = status;
    r.headers = {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}};
    r.body = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    return r;
}

Response methodNotAllowed(std::string_view allow) {
    Response r = textError(405, "Method not allowed");
    r.headers.insert(r.headers.begin(), {"Allow", std::string(allow)});
    return r;
}

}  // namespace qh
