// Response values on the wire: how each kind of body is framed, and when the
// connection may carry the next request.
#include "http/response_sender.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "test_support.h"

namespace qh {
namespace {

// The wire with the Date field's value replaced by "<date>".
std::string withoutDate(const std::string& wire) {
    static const std::regex date("\r\nDate: [^\r]+\r\n");
    return std::regex_replace(wire, date, "\r\nDate: <date>\r\n",
                              std::regex_constants::format_first_only);
}

// A streamed body that writes the given pieces and ends as told.
StreamBody pieces(std::vector<std::string> parts, std::optional<std::uint64_t> length,
                  bool completes = true) {
    return StreamBody{length, [parts, completes](const PieceWriter& write) {
                          for (const std::string& p : parts)
                              if (!write(p)) return false;
                          return completes;
                      }};
}

TEST(ResponseSender, BodiesOnTheWire) {
    struct Case {
        const char* name;
        Response response;
        unsigned version;
        bool head;
        std::string wire;  // with the date as "<date>"
        bool reusable;
    };
    auto make = [](int status, HeaderList headers, std::variant<std::string, StreamBody> body,
                   bool close = false) {
        Response r;
        r.status = status;
        r.headers = std::move(headers);
        r.body = std::move(body);
        r.close = close;
        return r;
    };
    Case cases[] = {
        {"whole body gets its length",
         make(200, {{"Content-Type", "text/plain"}}, std::string("hello")), 11, false,
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n"
         "Date: <date>\r\n\r\nhello",
         true},
        {"HEAD: the length of the body it leaves out", make(200, {}, std::string("hello")), 11,
         true, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nDate: <date>\r\n\r\n", true},
        {"304 has no length", make(304, {{"Last-Modified", "x"}}, std::string()), 11, false,
         "HTTP/1.1 304 Not Modified\r\nLast-Modified: x\r\nDate: <date>\r\n\r\n", true},
        {"a response that ends the connection says so", make(400, {}, std::string("no\n"), true),
         11, false,
         "HTTP/1.1 400 Bad Request\r\nContent-Length: 3\r\nDate: <date>\r\n"
         "Connection: close\r\n\r\nno\n",
         false},
        {"HTTP/1.0 keeps the connection only when told", make(200, {}, std::string("x")), 10, false,
         "HTTP/1.0 200 OK\r\nContent-Length: 1\r\nDate: <date>\r\n"
         "Connection: keep-alive\r\n\r\nx",
         true},
        {"stream of known length", make(200, {}, pieces({"ab", "", "cd"}, 4)), 11, false,
         "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nDate: <date>\r\n\r\nabcd", true},
        {"stream of unknown length is chunked; empty pieces are no chunks",
         make(200, {{"Content-Type", "text/event-stream"}}, pieces({"data: 1\n\n", "", "x"}, {})),
         11, false,
         "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n"
         "Date: <date>\r\n\r\n9\r\ndata: 1\n\n\r\n1\r\nx\r\n0\r\n\r\n",
         true},
        {"stream of unknown length to HTTP/1.0 ends with the connection",
         make(200, {}, pieces({"abc"}, {})), 10, false,
         "HTTP/1.0 200 OK\r\nDate: <date>\r\n\r\nabc", false},
        {"a cut stream has no last chunk and ends the connection",
         make(200, {}, pieces({"abc"}, {}, false)), 11, false,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nDate: <date>\r\n\r\n3\r\nabc\r\n",
         false},
        {"a stream shorter than announced ends the connection", make(200, {}, pieces({"abc"}, 10)),
         11, false, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nDate: <date>\r\n\r\nabc", false},
        {"bytes beyond the announced length are never sent",
         make(200, {}, pieces({"ab", "cdef"}, 3)), 11, false,
         "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nDate: <date>\r\n\r\nab", false},
        {"HEAD of a stream: its head only, the producer is not run",
         make(200, {},
              StreamBody{7,
                         [](const PieceWriter&) -> bool {
                             ADD_FAILURE() << "produced for HEAD";
                             return false;
                         }}),
         11, true, "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nDate: <date>\r\n\r\n", true},
        {"a stream that writes nothing still gets its head", make(200, {}, pieces({}, {})), 11,
         false, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nDate: <date>\r\n\r\n0\r\n\r\n",
         true},
        {"CR and LF in a value cannot start a field",
         make(200, {{"X-Name", " a\r\nSet-Cookie: b "}}, std::string()), 11, false,
         "HTTP/1.1 200 OK\r\nX-Name: a  Set-Cookie: b\r\nContent-Length: 0\r\nDate: <date>\r\n\r\n",
         true},
    };
    for (Case& c : cases) {
        test::CapturedResponse out(std::move(c.response), c.head, c.version);
        EXPECT_EQ(withoutDate(out.wire), c.wire) << c.name;
        EXPECT_EQ(out.reusable, c.reusable) << c.name;
    }
}

TEST(ResponseSender, HeadGoesOutWithTheFirstPiece) {
    Response r;
    r.body = pieces({"first", "second"}, 11);
    test::CapturedResponse out(std::move(r));
    EXPECT_EQ(out.writes, 2) << "head and first piece in one write, the second piece alone";
}

TEST(ResponseSender, AClientGoneStopsTheProducer) {
    int produced = 0;
    Response r;
    r.body = StreamBody{{}, [&](const PieceWriter& write) {
                            while (write("tick")) ++produced;
                            return false;
                        }};
    int writes = 0;
    bool reusable = sendResponse(std::move(r), {}, [&](const std::vector<std::string_view>&) {
        return ++writes < 3;  // the third write finds the client gone
    });
    EXPECT_FALSE(reusable);
    EXPECT_EQ(produced, 2);
}

}  // namespace
}  // namespace qh
