#pragma once
// Conditional requests against a file that has a modification time but no
// entity tag of its own: If-Match, If-Unmodified-Since, If-None-Match,
// If-Modified-Since and If-Range, evaluated in the order HTTP prescribes.
#include <ctime>
#include <string_view>

#include "http/message.h"

namespace qh {

enum class Precondition {
    Proceed,      // answer the request as usual
    NotModified,  // answer 304
    Failed,       // answer 412
};

// Evaluates the preconditions of a request for an existing file last
// modified at lastModified (whole seconds). Dates that cannot be read are
// ignored; an entity-tag list matches only through "*".
Precondition evaluatePreconditions(std::string_view method, const HeaderList& headers,
                                   std::time_t lastModified);

// True when a Range header may be honoured: there is no If-Range, or its date
// equals lastModified. An entity tag never matches (we have none).
bool ifRangeAllowsRange(const HeaderList& headers, std::time_t lastModified);

// True when an If-Match or If-None-Match value lists "*". A malformed list is
// read up to the fault.
bool entityTagListHasStar(std::string_view value);

}  // namespace qh
