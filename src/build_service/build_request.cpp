#include "build_service/build_request.h"

#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "ascii.h"
#include "build_service/utf8.h"
#include "platform/large_pages.h"

// A decoder of our own for this one record: the common JSON libraries refuse
// invalid UTF-8 and lone escaped surrogates, while a build request turns both
// into U+FFFD, and none of them matches keys under simple case folding.
//
// It reads the first JSON value of the body without building a tree: members
// under the thirteen keys are decoded straight into their fields, everything
// else is checked for syntax and skipped. Skipping nested values uses an
// explicit stack, so no depth of brackets can exhaust the thread's stack.
//
// Invalid UTF-8 inside a string becomes one U+FFFD per byte that is not part
// of a well-formed sequence (a cut-off sequence of two bytes gives two), the
// same rule the JSON error encoder applies, so text and its encoded form
// decode alike.

namespace qh {

const BuildRequestKey kBuildRequestKeys[13] = {
    {"pluginName", &BuildRequest::PluginName}, {"packageName", &BuildRequest::PackageName},
    {"mainClass", &BuildRequest::MainClass},   {"fullMain", &BuildRequest::FullMain},
    {"version", &BuildRequest::Version},       {"author", &BuildRequest::Author},
    {"website", &BuildRequest::Website},       {"groupId", &BuildRequest::GroupId},
    {"artifactId", &BuildRequest::ArtifactId}, {"javaCode", &BuildRequest::JavaCode},
    {"pluginYml", &BuildRequest::PluginYaml},  {"configYml", &BuildRequest::ConfigYaml},
    {"pomXml", &BuildRequest::PomXml},
};

namespace {

// Equality under Unicode simple case folding, for a key made of ASCII
// letters. Folding maps every member of a case class to one representative,
// so a character can only equal an ASCII letter under folding if it folds to
// that letter. Apart from the ASCII capitals, the whole Unicode case-folding
// table (status C and S entries) has exactly two such characters: U+212A
// KELVIN SIGN folds to "k" and U+017F LATIN SMALL LETTER LONG S folds to "s".
// Any other non-ASCII character can never match, so no larger table is needed.
bool equalsFolded(std::string_view text, std::string_view key) {
    size_t i = 0;
    for (char k : key) {
        if (i >= text.size()) return false;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char folded;
        if (c < 0x80) {
            folded = asciiLower(char(c));
            i += 1;
        } else if (text.substr(i, 3) == "\xE2\x84\xAA") {  // U+212A
            folded = 'k';
            i += 3;
        } else if (text.substr(i, 2) == "\xC5\xBF") {  // U+017F
            folded = 's';
            i += 2;
        } else {
            return false;
        }
        if (folded != asciiLower(k)) return false;
    }
    return i == text.size();
}

const BuildRequestKey* findKey(std::string_view name) {
    for (const auto& k : kBuildRequestKeys)
        if (k.key == name) return &k;
    for (const auto& k : kBuildRequestKeys)
        if (equalsFolded(name, k.key)) return &k;
    return nullptr;
}

int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Four hex digits at p (p + 4 <= end checked by the caller), or -1.
int hex4(const unsigned char* p) {
    int v = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = hexValue(p[i]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// What each one-letter escape stands for; 0 for a letter that is not one.
constexpr auto kSimpleEscapes = [] {
    std::array<char, 256> t{};
    t['"'] = '"';
    t['\\'] = '\\';
    t['/'] = '/';
    t['b'] = '\b';
    t['f'] = '\f';
    t['n'] = '\n';
    t['r'] = '\r';
    t['t'] = '\t';
    return t;
}();

class Decoder {
  public:
    explicit Decoder(std::string_view body)
        : begin_(reinterpret_cast<const unsigned char*>(body.data())),
          p_(begin_),
          end_(begin_ + body.size()) {}

    MaybeError decode(BuildRequest& req) {
        skipSpace();
        if (p_ == end_) return Error{"json: empty body"};
        if (*p_ == 'n') return literal("null");
        if (*p_ != '{') return syntax("looking for the beginning of an object");
        ++p_;
        skipSpace();
        if (p_ == end_) return cutOff();
        if (*p_ == '}') return std::nullopt;
        std::string key;
        for (;;) {
            if (auto e = memberName(&key)) return e;
            if (auto e = afterKey()) return e;
            if (const BuildRequestKey* k = findKey(key)) {
                if (*p_ == '"') {
                    if (auto e = string(&(req.*(k->field)))) return e;
                } else if (*p_ == 'n') {
                    if (auto e = literal("null")) return e;
                } else {
                    return Error{"json: the value of \"" + std::string(k->key) +
                                 "\" is not a string"};
                }
            } else if (auto e = skipValue()) {
                return e;
            }
            skipSpace();
            if (p_ == end_) return cutOff();
            if (*p_ == '}') return std::nullopt;  // the rest of the body is not looked at
            if (*p_ != ',') return syntax("after an object member");
            ++p_;
            skipSpace();
        }
    }

  private:
    const unsigned char* begin_;
    const unsigned char* p_;
    const unsigned char* end_;

    void skipSpace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    Error cutOff() const { return Error{"json: unexpected end of input"}; }

    Error syntax(const char* where) const {
        if (p_ >= end_) return cutOff();
        return Error{"json: invalid character at offset " + std::to_string(p_ - begin_) + " " +
                     where};
    }

    MaybeError literal(std::string_view word) {
        for (char c : word) {
            if (p_ == end_) return cutOff();
            if (*p_ != static_cast<unsigned char>(c)) return syntax("in a literal");
            ++p_;
        }
        return std::nullopt;
    }

    // At a member name (after "{" or ","): decodes it into key (or, when key is
    // null, only checks it).
    MaybeError memberName(std::string* key) {
        if (p_ == end_) return cutOff();
        if (*p_ != '"') return syntax("looking for a member name");
        return key ? string(key) : skipString();
    }

    // After a member name: the colon and the space around it, up to the value.
    MaybeError afterKey() {
        skipSpace();
        if (p_ == end_) return cutOff();
        if (*p_ != ':') return syntax("after a member name");
        ++p_;
        skipSpace();
        if (p_ == end_) return cutOff();
        return std::nullopt;
    }

    // The closing quote of the string whose opening quote is at p_, found by
    // looking for quotes not preceded by an odd run of backslashes; or null
    // when the body ends first.
    const unsigned char* closingQuote() const {
        const unsigned char* q = p_ + 1;
        for (;;) {
            q = static_cast<const unsigned char*>(std::memchr(q, '"', size_t(end_ - q)));
            if (!q) return nullptr;
            const unsigned char* b = q;
            while (b > p_ + 1 && b[-1] == '\\') --b;
            if ((q - b) % 2 == 0) return q;
            ++q;
        }
    }

    // Decodes the string at p_ into out, replacing its content.
    //
    // Output goes first to a small buffer on the stack, written through a
    // plain pointer, and from there to out in large pieces. out is reserved
    // for the raw length, which suffices unless there are invalid bytes: no
    // escape decodes to more bytes than it occupies, valid UTF-8 keeps its
    // length, and only an invalid byte grows (one byte in, three out).
    MaybeError string(std::string* out) {
        const unsigned char* close = closingQuote();
        if (!close) return cutOff();
        const unsigned char* p = p_ + 1;
        out->clear();
        out->reserve(size_t(close - p));
        adviseLargePages(out->data(), out->capacity());
        char stage[16384];
        char* const stageEnd = stage + sizeof stage;
        char* d = stage;
        while (p < close) {
            if (stageEnd - d < 16) {
                out->append(stage, size_t(d - stage));
                d = stage;
            }
            // Printable ASCII other than quote and backslash, eight bytes at a
            // time: store the word, then keep only the bytes before the first
            // special one (the lowest flagged byte of each test is exact).
            // Whatever ends this loop, at least 16 bytes of stage remain.
            while (close - p >= 8 && stageEnd - d >= 24) {
                const uint64_t w = utf8::load8(p);
                std::memcpy(d, &w, sizeof w);
                const uint64_t special = utf8::anyHighBit(w) | utf8::anyLess(w, 0x20) |
                                         utf8::anyEqual(w, '\\') | utf8::anyEqual(w, '"');
                if (special) {
                    const unsigned n = unsigned(std::countr_zero(special)) / 8;
                    p += n;
                    d += n;
                    break;
                }
                p += 8;
                d += 8;
            }
            if (p == close) break;
            const unsigned char c = *p;
            if (c >= 0x20 && c < 0x80 && c != '\\' && c != '"') {
                *d++ = char(c);
                ++p;
            } else if (c == '\\') {
                // The backslash is never the last byte before close.
                if (const char simple = kSimpleEscapes[p[1]]) {
                    *d++ = simple;
                    p += 2;
                } else if (auto e = unicodeEscape(p, close, d)) {
                    return e;
                }
            } else if (c >= 0x80) {
                if (const size_t n = utf8::sequenceLength(p, close)) {
                    // n bytes wanted; copying four (when they are there to read)
                    // is quicker, and the rest is overwritten later.
                    std::memcpy(d, p, close - p >= 4 ? 4 : n);
                    d += n;
                    p += n;
                } else {
                    std::memcpy(d, utf8::kReplacement, 3);
                    d += 3;
                    ++p;
                }
            } else {
                p_ = p;
                return syntax("in a string (control character)");
            }
        }
        out->append(stage, size_t(d - stage));
        p_ = close + 1;
        return std::nullopt;
    }

    // Decodes the \\u escape at p (or refuses another escape) to d, moving both
    // on. Writes at most four bytes.
    MaybeError unicodeEscape(const unsigned char*& p, const unsigned char* close, char*& d) {
        const int u = p[1] == 'u' && close - p >= 6 ? hex4(p + 2) : -1;
        if (u < 0) {
            p_ = p;
            return syntax("in a string escape");
        }
        p += 6;
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate pairs only with an escaped low one right after it.
            if (close - p >= 6 && p[0] == '\\' && p[1] == 'u') {
                const int lo = hex4(p + 2);
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
                    d = utf8::encode(
                        0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(lo) - 0xDC00), d);
                    p += 6;
                    return std::nullopt;
                }
            }
            d = utf8::encode(0xFFFD, d);
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            d = utf8::encode(0xFFFD, d);
        } else {
            d = utf8::encode(char32_t(u), d);
        }
        return std::nullopt;
    }

    // Checks the string at p_ without decoding it.
    MaybeError skipString() {
        const unsigned char* close = closingQuote();
        if (!close) return cutOff();
        const unsigned char* p = p_ + 1;
        while (p < close) {
            while (close - p >= 8) {
                const uint64_t w = utf8::load8(p);
                if (utf8::anyLess(w, 0x20) | utf8::anyEqual(w, '\\')) break;
                p += 8;
            }
            if (p == close) break;
            const unsigned char c = *p;
            if (c == '\\') {
                const unsigned char e = p[1];
                if (kSimpleEscapes[e]) {
                    p += 2;
                } else if (e == 'u' && close - p >= 6 && hex4(p + 2) >= 0) {
                    p += 6;
                } else {
                    p_ = p;
                    return syntax("in a string escape");
                }
            } else if (c < 0x20) {
                p_ = p;
                return syntax("in a string (control character)");
            } else {
                ++p;
            }
        }
        p_ = close + 1;
        return std::nullopt;
    }

    bool digitAt() const { return p_ < end_ && *p_ >= '0' && *p_ <= '9'; }
    void skipDigits() {
        while (digitAt()) ++p_;
    }

    // A JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    // (syntax() reports a number cut off by the end of the body as such).
    MaybeError number() {
        if (*p_ == '-') ++p_;
        if (p_ < end_ && *p_ == '0') {
            ++p_;
        } else if (digitAt()) {
            skipDigits();
        } else {
            return syntax("in a number");
        }
        if (p_ < end_ && *p_ == '.') {
            ++p_;
            if (!digitAt()) return syntax("in a number");
            skipDigits();
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (!digitAt()) return syntax("in a number");
            skipDigits();
        }
        return std::nullopt;
    }

    // Checks and skips the value at p_ (not at the end), however deeply nested.
    MaybeError skipValue() {
        std::vector<bool> open;  // one entry per open container: true for an object
        for (;;) {
            // At the start of a value.
            bool done = false;
            switch (*p_) {
                case '{':
                    ++p_;
                    skipSpace();
                    if (p_ == end_) return cutOff();
                    if (*p_ == '}') {
                        ++p_;
                        done = true;
                        break;
                    }
                    open.push_back(true);
                    if (auto e = memberName(nullptr)) return e;
                    if (auto e = afterKey()) return e;
                    break;
                case '[':
                    ++p_;
                    skipSpace();
                    if (p_ == end_) return cutOff();
                    if (*p_ == ']') {
                        ++p_;
                        done = true;
                        break;
                    }
                    open.push_back(false);
                    break;
                case '"':
                    if (auto e = skipString()) return e;
                    done = true;
                    break;
                case 't':
                    if (auto e = literal("true")) return e;
                    done = true;
                    break;
                case 'f':
                    if (auto e = literal("false")) return e;
                    done = true;
                    break;
                case 'n':
                    if (auto e = literal("null")) return e;
                    done = true;
                    break;
                default:
                    if (*p_ != '-' && !(*p_ >= '0' && *p_ <= '9'))
                        return syntax("looking for the beginning of a value");
                    if (auto e = number()) return e;
                    done = true;
                    break;
            }
            if (!done) continue;  // a container was opened: its first value follows
            // After a complete value: close containers until one goes on.
            for (;;) {
                if (open.empty()) return std::nullopt;
                skipSpace();
                if (p_ == end_) return cutOff();
                const bool inObject = open.back();
                if (*p_ == ',') {
                    ++p_;
                    skipSpace();
                    if (inObject) {
                        if (auto e = memberName(nullptr)) return e;
                        if (auto e = afterKey()) return e;
                    } else if (p_ == end_) {
                        return cutOff();
                    }
                    break;
                }
                if (*p_ != (inObject ? '}' : ']')) return syntax("after a value in a container");
                ++p_;
                open.pop_back();
            }
        }
    }
};

}  // namespace

MaybeError decodeBuildRequest(std::string_view body, BuildRequest& req) {
    return Decoder(body).decode(req);
}

namespace {

// The longest names whose files the file system takes (255 bytes of UTF-8 a
// name): the workspace folder and the jar PluginName + ".jar"; the source
// MainClass + ".java" and the class file MainClass + ".class".
constexpr std::size_t kMaxPluginNameBytes = 251;
constexpr std::size_t kMaxMainClassBytes = 249;

bool isPlainElement(std::string_view name) {
    // A NUL byte would cut the name short on the way to the file system and
    // reach another workspace, so it is refused with the separators.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace

std::optional<std::string> nameRefusal(const BuildRequest& req) {
    if (!isPlainElement(req.PluginName) || !isPlainElement(req.MainClass))
        return "插件名称或主类名无效：不能为空，不能是 . 或 ..，也不能包含 / 或 \\";
    if (req.PluginName.size() > kMaxPluginNameBytes || req.MainClass.size() > kMaxMainClassBytes)
        return "插件名称或主类名太长：插件名称最多 251 字节，主类名最多 249 字节"
               "（一个汉字占 3 字节），请缩短后重试";
    return std::nullopt;
}

}  // namespace qh
