#include "http/response_sender.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http.hpp>
#include <ctime>
#include <optional>

#include "http/header_text.h"
#include "http/http_date.h"

namespace qh {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// A header value as it goes on the wire: CR and LF become blanks, and blanks
// at either end are dropped, so a value can never start another header.
std::string wireValue(std::string_view v) {
    std::string out(v);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return std::string(trimBlanks(out));
}

// Appends every buffer of a sequence to out.
template <class Buffers>
void appendBuffers(std::string& out, const Buffers& buffers) {
    for (asio::const_buffer b : beast::buffers_range_ref(buffers))
        out.append(static_cast<const char*>(b.data()), b.size());
}

bool statusHasBody(int status) {
    return status >= 200 && status != 204 && status != 304;
}

// Sends the head with the first piece of the body, and the pieces after it
// alone; a chunked body frames each piece and ends with the last chunk.
class BodySender {
  public:
    BodySender(std::string head, bool chunked, std::optional<std::uint64_t> limit,
               const Output& output)
        : head_(std::move(head)), chunked_(chunked), limit_(limit), output_(output) {}

    bool piece(std::string_view data) {
        if (failed_) return false;
        if (data.empty()) return true;  // an empty chunk would end the body
        // Bytes beyond the announced length would be read as the next response.
        if (limit_ && data.size() > *limit_ - sent_) {
            failed_ = true;
            return false;
        }
        std::vector<std::string_view> pieces;
        takeHead(pieces);
        std::string framing;
        if (chunked_) {
            appendBuffers(framing, http::chunk_header(data.size()));
            pieces.push_back(framing);
            pieces.push_back(data);
            pieces.push_back("\r\n");
        } else {
            pieces.push_back(data);
        }
        sent_ += data.size();
        return put(pieces);
    }

    // Sends what is still owed: the head of an empty body, the last chunk.
    bool finish(bool bodyComplete) {
        if (failed_) return false;
        std::vector<std::string_view> pieces;
        takeHead(pieces);
        std::string last;
        if (chunked_ && bodyComplete) {
            appendBuffers(last, http::make_chunk_last());
            pieces.push_back(last);
        }
        return pieces.empty() || put(pieces);
    }

    std::uint64_t sent() const { return sent_; }

  private:
    void takeHead(std::vector<std::string_view>& pieces) {
        if (headSent_) return;
        headSent_ = true;
        pieces.push_back(head_);
    }
    bool put(const std::vector<std::string_view>& pieces) {
        if (!output_ || !output_(pieces)) failed_ = true;
        return !failed_;
    }

    std::string head_;
    bool chunked_;
    std::optional<std::uint64_t> limit_;
    const Output& output_;
    bool headSent_ = false;
    bool failed_ = false;
    std::uint64_t sent_ = 0;
};

}  // namespace

std::string serializeHead(int status, const HeaderList& fields, unsigned version, bool close) {
    http::response<http::empty_body> head;
    head.version(version == 10 ? 10 : 11);
    head.result(static_cast<unsigned>(status));
    head.reason(reasonPhrase(status));
    for (const auto& [name, value] : fields) head.insert(name, wireValue(value));
    if (!findHeader(fields, "Date")) head.insert("Date", formatHttpDate(std::time(nullptr)));
    if (close) {
        if (version != 10) head.insert("Connection", "close");
    } else if (version == 10) {
        head.insert("Connection", "keep-alive");
    }

    http::response_serializer<http::empty_body> serializer(head);
    serializer.split(true);
    std::string out;
    beast::error_code ec;
    while (!ec && !serializer.is_header_done()) {
        serializer.next(ec, [&](beast::error_code&, const auto& buffers) {
            appendBuffers(out, buffers);
            serializer.consume(beast::buffer_bytes(buffers));
        });
    }
    return out;
}

bool sendResponse(Response&& r, const SendContext& context, const Output& output) {
    bool close = r.close || context.close;
    const bool withBody = statusHasBody(r.status);
    bool chunked = false;
    auto* whole = std::get_if<std::string>(&r.body);
    auto* stream = std::get_if<StreamBody>(&r.body);

    if (whole) {
        if (withBody && !findHeader(r.headers, "Content-Length"))
            setHeader(r.headers, "Content-Length", std::to_string(whole->size()));
    } else if (stream->length) {
        if (!findHeader(r.headers, "Content-Length"))
            setHeader(r.headers, "Content-Length", std::to_string(*stream->length));
    } else if (withBody) {
        // Only the end of the connection can tell an HTTP/1.0 client where
        // a body of unknown length ends.
        if (context.version == 10)
            close = true;
        else
            chunked = !context.headOnly;
        if (context.version != 10) setHeader(r.headers, "Transfer-Encoding", "chunked");
    }

    if (context.everyResponse)
        for (const auto& [name, value] : *context.everyResponse)
            if (!findHeader(r.headers, name)) r.headers.emplace_back(name, value);

    std::optional<std::uint64_t> limit;
    if (stream) limit = stream->length;
    BodySender sender(serializeHead(r.status, r.headers, context.version, close), chunked, limit,
                      output);
    if (context.headOnly || !withBody) return sender.finish(true) && !close;
    if (whole) return sender.piece(*whole) && sender.finish(true) && !close;

    bool complete = !stream->produce ||
                    stream->produce([&](std::string_view piece) { return sender.piece(piece); });
    // A body shorter than announced leaves the client waiting for the rest.
    if (stream->length && sender.sent() != *stream->length) complete = false;
    return sender.finish(complete) && complete && !close;
}

}  // namespace qh
