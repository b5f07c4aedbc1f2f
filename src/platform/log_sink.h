#pragma once
// Where the log's entries go.
#include <string_view>

namespace qh {

// Writes one whole entry to the file descriptor fd: in a single write where
// the system takes it whole, a short write continuing with the rest. The
// caller holds the log's lock. Descriptor 2 is the process's log: standard
// error, or, where the platform may start a program without one, the log file
// the platform keeps instead.
void writeLogEntry(int fd, std::string_view entry);

}  // namespace qh
