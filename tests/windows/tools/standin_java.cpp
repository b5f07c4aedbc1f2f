// A stand-in java.exe for the resident Maven's tests: it speaks the resident
// protocol well or badly, as QH_STANDIN_MODE says, and appends its process id
// to the file QH_STANDIN_PIDS names. Asked for its version and settings
// ("-XshowSettings:properties -version"), as the search for the system's
// JDKs asks every java it finds, it says nothing and ends at once.
//   good             answers the warm-up, and a build by leaving
//                    DIR\target\Demo.jar ("warm jar of Demo") with status 0
//   exit-at-start    says why on standard error and ends with status 1
//   silent-at-start  never says it is ready
//   killed           ends abruptly once a build arrives
//   silent           never answers a build
//   garbage          answers a build with a line of no protocol
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);

void put(HANDLE h, const std::string& s) {
    DWORD n = 0;
    ::WriteFile(h, s.data(), DWORD(s.size()), &n, nullptr);
}

void frame(const std::string& kind, const std::string& id, const std::string& payload) {
    put(out, "QHRM1 " + kind + " " + id + " " + std::to_string(payload.size()) + "\n" + payload);
}

bool readExact(std::string& into, size_t n) {
    into.resize(n);
    size_t got = 0;
    while (got < n) {
        DWORD r = 0;
        if (!::ReadFile(in, into.data() + got, DWORD(n - got), &r, nullptr) || r == 0) return false;
        got += r;
    }
    return true;
}

bool readLine(std::string& line) {
    line.clear();
    for (;;) {
        char c;
        DWORD r = 0;
        if (!::ReadFile(in, &c, 1, &r, nullptr) || r == 0) return false;
        if (c == '\n') return true;
        line.push_back(c);
    }
}

// The value of the first item tagged tag in a request's payload.
std::string item(const std::string& payload, const std::string& tag) {
    size_t at = 0;
    while (at < payload.size()) {
        size_t eol = payload.find('\n', at);
        if (eol == std::string::npos) break;
        std::string head = payload.substr(at, eol - at);
        size_t blank = head.find(' ');
        size_t length = std::strtoul(head.c_str() + blank + 1, nullptr, 10);
        if (head.substr(0, blank) == tag) return payload.substr(eol + 1, length);
        at = eol + 1 + length;
    }
    return "";
}

std::wstring widen(const std::string& s) {
    int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "-version") return 1;
    const char* modeVar = std::getenv("QH_STANDIN_MODE");
    const std::string mode = modeVar ? modeVar : "good";
    if (const char* pids = std::getenv("QH_STANDIN_PIDS")) {
        HANDLE f = ::CreateFileA(pids, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        put(f, std::to_string(::GetCurrentProcessId()) + "\n");
        ::CloseHandle(f);
    }
    if (mode == "exit-at-start") {
        put(::GetStdHandle(STD_ERROR_HANDLE), "Error: Could not find or load main class\r\n");
        return 1;
    }
    if (mode == "silent-at-start") ::Sleep(INFINITE);

    frame("READY", "0", "java=0.0-standin");
    std::string header, payload;
    while (readLine(header)) {
        // "QHRM1 KIND ID LENGTH"
        size_t a = header.find(' '), b = header.find(' ', a + 1), c = header.find(' ', b + 1);
        std::string kind = header.substr(a + 1, b - a - 1), id = header.substr(b + 1, c - b - 1);
        if (!readExact(payload, std::strtoul(header.c_str() + c + 1, nullptr, 10))) return 0;
        if (kind == "WARMUP") {
            frame("DONE", id, "0\n");
            continue;
        }
        if (mode == "killed") ::TerminateProcess(::GetCurrentProcess(), 9);
        if (mode == "silent") ::Sleep(INFINITE);
        if (mode == "garbage") {
            put(out, "Listening for transport dt_socket at address: 5005\n");
            continue;
        }
        std::wstring target = widen(item(payload, "DIR")) + L"\\target";
        ::CreateDirectoryW(target.c_str(), nullptr);
        HANDLE jar = ::CreateFileW((target + L"\\Demo.jar").c_str(), GENERIC_WRITE, 0, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        put(jar, "warm jar of Demo");
        ::CloseHandle(jar);
        frame("DONE", id, "0\n");
    }
    return 0;
}
