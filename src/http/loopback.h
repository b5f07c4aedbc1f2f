#pragma once
// The names under which a page reaches this program's own server. The server
// listens on 127.0.0.1 only, so a page that names [::1] was served by some
// other program and is no more ours than any other site.
#include <cstdint>
#include <string_view>

#include "http/message.h"

namespace qh {

// True when authority is "NAME:port" for a loopback name of ours (ASCII
// letter case ignored): the Host a client of this server sends.
bool isOwnAuthority(std::string_view authority, std::uint16_t port);

// True when origin is "http://NAME:port" for a loopback name of ours: the
// Origin of a page that this server served.
bool isOwnOrigin(std::string_view origin, std::uint16_t port);

// True unless the request comes from a page of another site: a request with
// an Origin header must name one of ours. Requests without Origin are not
// from a page.
bool senderAllowed(const Request& req);

}  // namespace qh
