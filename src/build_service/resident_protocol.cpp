// Frames of the resident Maven's protocol: written whole, read as they come.
#include "build_service/resident_protocol.h"

#include <charconv>

namespace qh {
namespace {

constexpr size_t kMaxHeader = 128;

bool isKind(std::string_view s) {
    if (s.empty() || s.size() > 16) return false;
    for (char c : s)
        if (c < 'A' || c > 'Z') return false;
    return true;
}

// A decimal number of 1 to 18 digits, nothing else.
std::optional<std::uint64_t> decimal(std::string_view s) {
    if (s.empty() || s.size() > 18) return std::nullopt;
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

std::string encodeResidentRequest(std::string_view kind, std::uint64_t id,
                                  const std::vector<ResidentItem>& items) {
    std::string payload;
    for (const ResidentItem& item : items) {
        payload += item.tag;
        payload += ' ';
        payload += std::to_string(item.value.size());
        payload += '\n';
        payload += item.value;
    }
    std::string frame(kResidentMagic);
    frame += ' ';
    frame += kind;
    frame += ' ' + std::to_string(id) + ' ' + std::to_string(payload.size()) + '\n';
    return frame + payload;
}

void ResidentFrameReader::feed(std::string_view bytes, std::deque<ResidentFrame>& frames) {
    if (error) return;
    buffer.append(bytes);
    size_t at = 0;
    for (;;) {
        size_t eol = buffer.find('\n', at);
        if (eol == std::string::npos) {
            if (buffer.size() - at > kMaxHeader) error = "frame header too long";
            break;
        }
        if (eol - at > kMaxHeader) {
            error = "frame header too long";
            break;
        }
        std::string_view header(buffer.data() + at, eol - at);
        // "QHRM1 KIND ID LENGTH": four words, one blank between each.
        std::string_view words[4];
        size_t count = 0, start = 0;
        for (size_t i = 0; i <= header.size() && count <= 4; ++i) {
            if (i == header.size() || header[i] == ' ') {
                if (count < 4) words[count] = header.substr(start, i - start);
                ++count;
                start = i + 1;
            }
        }
        std::optional<std::uint64_t> id, length;
        if (count == 4 && words[0] == kResidentMagic && isKind(words[1])) {
            id = decimal(words[2]);
            length = decimal(words[3]);
        }
        if (!id || !length) {
            error = "not a frame header: \"" + std::string(header.substr(0, 64)) + "\"";
            break;
        }
        if (*length > kMaxResidentPayload) {
            error = "frame too long";
            break;
        }
        if (buffer.size() - (eol + 1) < *length) break;  // the payload has not all arrived
        frames.push_back({std::string(words[1]), *id, buffer.substr(eol + 1, size_t(*length))});
        at = eol + 1 + size_t(*length);
    }
    buffer.erase(0, at);
}

std::optional<std::pair<int, std::string>> parseDone(std::string_view payload) {
    size_t eol = payload.find('\n');
    if (eol == std::string_view::npos || eol == 0 || eol > 3) return std::nullopt;
    std::optional<std::uint64_t> status = decimal(payload.substr(0, eol));
    if (!status || *status > 255) return std::nullopt;
    return std::pair<int, std::string>{int(*status), std::string(payload.substr(eol + 1))};
}

}  // namespace qh
