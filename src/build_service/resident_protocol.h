#pragma once
// What Quillhaven and a resident Maven JVM say to each other over the JVM's
// standard input and output (the JVM's side: java/resident-maven).
//
// A frame is a header line in ASCII, "QHRM1 KIND ID LENGTH" and a line feed,
// followed by exactly LENGTH bytes of payload: KIND a word of 1 to 16 capital
// letters, ID the decimal number of the request the frame belongs to (0 for
// none), LENGTH the payload's size in decimal. Anything else where a header
// is due is garbage, and a side that reads garbage gives up on the other.
//
// Requests carry items in their payload, each "TAG LENGTH", a line feed and
// LENGTH bytes:
//   BUILD   DIR (the working folder), ARG... (Maven's arguments, in order),
//           ENV... (the environment a Maven process would get, NAME=value)
//   WARMUP  ARG..., then FILE (a path inside a scratch folder) and DATA (its
//           content) for each file of a project the JVM builds and removes
// Answers:
//   READY   once, when the JVM can take requests ("java=VERSION")
//   ALIVE   every second while a request runs (no payload)
//   DONE    the exit status in decimal, a line feed, then Maven's output as a
//           Maven process would have written it
//   REFUSED a reason: the build cannot run there as a process would run it;
//           the JVM stays usable
//   STALE   a reason: the JVM can no longer be trusted and ends
//   BYE     a reason: the JVM ends by itself (it idled)
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qh {

inline constexpr std::string_view kResidentMagic = "QHRM1";

// Largest payload taken from the JVM: a bigger answer is garbage, and the
// build runs as a process instead.
inline constexpr std::uint64_t kMaxResidentPayload = 256ull * 1024 * 1024;

struct ResidentFrame {
    std::string kind;
    std::uint64_t id = 0;
    std::string payload;
};

// One item of a request.
struct ResidentItem {
    std::string tag;
    std::string value;
};

// The bytes of a request frame.
std::string encodeResidentRequest(std::string_view kind, std::uint64_t id,
                                  const std::vector<ResidentItem>& items);

// Splits the JVM's output into frames as it arrives.
struct ResidentFrameReader {
    std::string buffer;                // bytes not yet part of a whole frame
    std::optional<std::string> error;  // set at the first garbage; nothing is read after it

    // Adds bytes and appends every frame they complete to frames.
    void feed(std::string_view bytes, std::deque<ResidentFrame>& frames);
};

// The exit status and output of a DONE payload; nothing when it is malformed
// (a status that is not a number from 0 to 255, or no line feed after it).
std::optional<std::pair<int, std::string>> parseDone(std::string_view payload);

}  // namespace qh
