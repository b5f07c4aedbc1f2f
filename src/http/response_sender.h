#pragma once
// Puts a response value on the wire: the head serialised by Beast, then the
// body, whole or piece by piece as it is produced.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "http/message.h"

namespace qh {

// Writes the given pieces to the connection in one go; false when it fails.
using Output = std::function<bool(const std::vector<std::string_view>& pieces)>;

// How one response is sent on its connection.
struct SendContext {
    unsigned version = 11;  // the request's: 10 or 11
    bool headOnly = false;  // a HEAD request: the head alone
    bool close = false;     // the connection ends after this response anyway
    // Fields added to the response unless it has them (the server's own).
    const HeaderList* everyResponse = nullptr;
};

// The head exactly as it goes out: status line, the fields (CR and LF in
// values written as blanks, blanks at either end dropped), then Date unless
// the fields hold one, the Connection field the version needs, and the
// blank line.
std::string serializeHead(int status, const HeaderList& fields, unsigned version, bool close);

// Sends r through output. The head goes out with the first piece of the body
// (a small body leaves in a single write). Content-Length is added for a body
// whose length is known; a streamed body of unknown length is sent chunked
// to HTTP/1.1 clients and closes the connection for HTTP/1.0 ones.
// Returns true when the connection may carry the next request: every write
// succeeded, the body was complete, and nothing asked for the connection to end.
bool sendResponse(Response&& r, const SendContext& context, const Output& output);

}  // namespace qh
