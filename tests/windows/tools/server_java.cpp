// A stand-in java.exe for the test server's tests under Wine (which has no
// Java): run as "java.exe ... -jar paper.jar --nogui" in a server folder, it
// behaves on its standard streams and in its folder as the stand-in Paper
// server of tests/fixtures/test-server does:
//   - writes its arguments, one a line, to java-args.txt in its folder;
//   - refuses to start unless eula.txt says eula=true;
//   - reads server.properties and listens on server-ip:server-port (so a
//     port in use fails as it does for the real server);
//   - names each jar in plugins\, prints Paper-shaped lines and the ready
//     line "Done (0.100s)! For help, type "help"";
//   - answers "heal" with "CONSOLE has been healed", "echo WORDS" with
//     "echo: [WORDS]", and ends on "stop" after "HealTest says goodbye".
// QH_STANDIN_CRASH=exit ends it with status 3 before it is ready;
// QH_STANDIN_HANG_ON_STOP=1 makes it ignore "stop".
// winsock2.h before windows.h, which would bring in the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);

void put(const std::string& s) {
    DWORD n = 0;
    ::WriteFile(out, s.data(), DWORD(s.size()), &n, nullptr);
}

void log(const std::string& level, const std::string& message) {
    SYSTEMTIME t;
    ::GetLocalTime(&t);
    char stamp[32];
    wsprintfA(stamp, "[%02d:%02d:%02d ", t.wHour, t.wMinute, t.wSecond);
    put(stamp + level + "]: " + message + "\n");
}

std::string utf8(const wchar_t* w) {
    int n = ::WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n > 0 ? n - 1 : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string property(const std::string& file, const std::string& key) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return "";
}

bool readLine(std::string& line) {
    line.clear();
    HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    for (;;) {
        char c;
        DWORD r = 0;
        if (!::ReadFile(in, &c, 1, &r, nullptr) || r == 0) return !line.empty();
        if (c == '\n') return true;
        if (c != '\r') line.push_back(c);
    }
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    std::string args;
    const wchar_t* jar = nullptr;
    for (int i = 1; i < argc; ++i) {
        args += utf8(argv[i]) + "\n";
        if (std::wstring(argv[i]) == L"-jar" && i + 1 < argc) jar = argv[i + 1];
    }
    std::ofstream("java-args.txt", std::ios::binary) << args;
    if (!jar || ::GetFileAttributesW(jar) == INVALID_FILE_ATTRIBUTES) {
        std::string msg = "Error: Unable to access jarfile " + (jar ? utf8(jar) : "") + "\n";
        DWORD n = 0;
        ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), msg.data(), DWORD(msg.size()), &n, nullptr);
        return 1;
    }

    log("INFO", "Starting minecraft server version 1.20.4");
    if (property("eula.txt", "eula") != "true") {
        log("WARN", "Failed to load eula.txt");
        log("INFO",
            "You need to agree to the EULA in order to run the server. Go to eula.txt for "
            "more info.");
        return 0;
    }
    const std::string ip = property("server.properties", "server-ip");
    const std::string port = property("server.properties", "server-port");
    log("INFO", "Starting Minecraft server on " + ip + ":" + port);
    WSADATA wsa;
    ::WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    BOOL exclusive = TRUE;
    ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                 sizeof exclusive);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(u_short(std::atoi(port.c_str())));
    ::inet_pton(AF_INET, ip.empty() ? "0.0.0.0" : ip.c_str(), &addr.sin_addr);
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 5) != 0) {
        log("WARN", "**** FAILED TO BIND TO PORT!");
        log("WARN", "Perhaps a server is already running on that port?");
        return 1;
    }

    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW(L"plugins\\*.jar", &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            log("INFO", "[HealTest] Loading server plugin " + utf8(found.cFileName));
        } while (::FindNextFileW(find, &found));
        ::FindClose(find);
    }
    if (env("QH_STANDIN_CRASH") == "exit") {
        log("ERROR", "HaltTest ends the server now");
        return 3;
    }
    log("INFO", "[HealTest] HealTest is ready");
    log("INFO", "Done (0.100s)! For help, type \"help\"");

    for (std::string line; readLine(line);) {
        if (line == "stop") {
            log("INFO", "Stopping the server");
            if (env("QH_STANDIN_HANG_ON_STOP") == "1") {
                log("WARN", "Stopping hangs (QH_STANDIN_HANG_ON_STOP)");
                continue;
            }
            log("INFO", "[HealTest] HealTest says goodbye");
            return 0;
        }
        if (line == "heal")
            log("INFO", "\x1b[0;32;1mCONSOLE has been healed\x1b[m");
        else if (line.rfind("echo ", 0) == 0)
            log("INFO", "echo: [" + line.substr(5) + "]");
        else
            log("INFO", "Unknown command. Type \"/help\" for help.");
    }
    // As the real server: without a console it keeps running until it is ended.
    ::Sleep(INFINITE);
    return 0;
}
