// Build request decoding: throughput on a body whose javaCode is 50 MB of Java
// source, against a plain memchr/copy pass over the same bytes measured in the
// same run, and the peak memory of decoding a 100 MB body in a fresh child
// process. Build in Release for meaningful numbers.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "build_service/build_request.h"
#include "build_service/error_response.h"
#include "platform/large_pages.h"

namespace {

constexpr double kMB = 1e6;
constexpr double kTargetMBps = 300;
constexpr double kTargetMemoryRatio = 3;
constexpr int kRounds = 5;

// Appends Java source of a plugin's event handlers, about `size` bytes, as the
// inside of a JSON string (quotes, backslashes, line breaks and tabs escaped).
void appendJavaCode(std::string& body, size_t size) {
    std::string block;
    size_t written = 0;
    for (unsigned n = 0; written < size; ++n) {
        block.clear();
        const std::string i = std::to_string(n);
        block += "\t/** 玩家加入时发送欢迎消息 (handler " + i + ") */\n";
        block += "\t@EventHandler(priority = EventPriority.NORMAL)\n";
        block += "\tpublic void onPlayerJoin" + i + "(PlayerJoinEvent event) {\n";
        block += "\t\tPlayer player = event.getPlayer();\n";
        block +=
            "\t\tplayer.sendMessage(ChatColor.GREEN + \"欢迎来到服务器, \" + player.getName());\n";
        block +=
            "\t\tgetLogger().info(\"Player \\\"\" + player.getName() + \"\\\" joined, count=\" + ";
        block += "count++);\n";
        block += "\t\tif (count % 100 == 0 && !player.hasPermission(\"demo.vip\")) {\n";
        block += "\t\t\tBukkit.broadcastMessage(\"第 \" + count + \" 位玩家！\");\n";
        block += "\t\t}\n\t}\n\n";
        const std::string quoted = qh::jsonQuote(block);
        body.append(quoted, 1, quoted.size() - 2);
        written += block.size();
    }
}

// A complete request body whose javaCode decodes to about `javaBytes` bytes.
std::string makeBody(size_t javaBytes) {
    std::string body;
    body.reserve(javaBytes + javaBytes / 8 + 4096);
    body += R"({"pluginName":"BenchPlugin","packageName":"com.example.bench","mainClass":"Main",)";
    body += R"("version":"1.0","author":"测试","javaCode":")";
    body +=
        "package com.example.bench;\\n\\npublic class Main extends JavaPlugin implements Listener "
        "{\\n";
    appendJavaCode(body, javaBytes);
    body += R"(}\n","pluginYml":"","configYml":"","pomXml":""})";
    return body;
}

// The reference: find each backslash with memchr and copy the bytes between
// them into a fresh string, the least any decoder of this text has to do
// (including bringing in new memory for its output, prepared as the decoder
// prepares its own).
size_t referencePass(const std::string& body) {
    std::string out;
    out.reserve(body.size());
    qh::adviseLargePages(out.data(), out.capacity());
    const char* p = body.data();
    const char* end = p + body.size();
    while (p < end) {
        const char* q = static_cast<const char*>(std::memchr(p, '\\', size_t(end - p)));
        if (!q) q = end;
        out.append(p, size_t(q - p));
        p = q == end ? end : q + 2;
        if (q != end) out.push_back(q[1]);
    }
    return out.size();
}

// CPU time of this thread, so that other load on the machine (which takes the
// processor away from the benchmark) does not count.
double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

template <class F>
double bestSeconds(F&& f) {
    double best = 1e300;
    for (int r = 0; r < kRounds; ++r) {
        const double t0 = cpuSeconds();
        f();
        best = std::min(best, cpuSeconds() - t0);
    }
    return best;
}

// A value in kB from /proc/self/status ("VmRSS", "VmHWM"), or -1.
long statusKb(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t len = std::strlen(name);
    while (std::getline(in, line))
        if (line.compare(0, len, name) == 0 && line.size() > len && line[len] == ':')
            return std::stol(line.substr(len + 1));
    return -1;
}

bool resetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return bool(out);
}

struct MemoryResult {
    long bodyBytes = 0;
    long baselineKb = 0;
    long withBodyKb = 0;
    long peakKb = 0;
    bool peakReset = false;
    bool decoded = false;
};

// Runs in a child: builds a 100 MB body, resets the peak, decodes, reads the peak.
MemoryResult measureMemory() {
    MemoryResult m;
    m.baselineKb = statusKb("VmRSS");
    std::string body = makeBody(90'000'000);  // a body of about 100 MB
    m.bodyBytes = long(body.size());
    m.withBodyKb = statusKb("VmRSS");
    m.peakReset = resetPeak();
    qh::BuildRequest req;
    m.decoded = !qh::decodeBuildRequest(body, req) && req.JavaCode.size() > 80'000'000;
    m.peakKb = statusKb("VmHWM");
    return m;
}

bool memoryInChild(MemoryResult& m) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(fds[0]);
        const MemoryResult r = measureMemory();
        const bool ok = write(fds[1], &r, sizeof r) == ssize_t(sizeof r);
        _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    const bool got = read(fds[0], &m, sizeof m) == ssize_t(sizeof m);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The system's transparent huge page setting, which decides whether the
// large-page hint takes effect.
std::string hugePageSetting() {
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(in, line);
    return line.empty() ? "unknown" : line;
}

}  // namespace

int main() {
    // (a) throughput
    const std::string body = makeBody(50'000'000);
    qh::BuildRequest req;
    if (auto e = qh::decodeBuildRequest(body, req)) {
        std::fprintf(stderr, "the benchmark body does not decode: %s\n", e->message.c_str());
        return 1;
    }
    size_t sink = 0;
    const double decodeSec = bestSeconds([&] {
        qh::BuildRequest r;
        qh::decodeBuildRequest(body, r);
        sink += r.JavaCode.size();
    });
    const double refSec = bestSeconds([&] { sink += referencePass(body); });
    const double decodeMBps = double(body.size()) / kMB / decodeSec;
    const double refMBps = double(body.size()) / kMB / refSec;

    std::printf(
        "Request decoding: body %.1f MB, javaCode %.1f MB decoded, best of %d runs, thread CPU "
        "time\n",
        double(body.size()) / kMB, double(req.JavaCode.size()) / kMB, kRounds);
    std::printf("  transparent huge pages: %s\n", hugePageSetting().c_str());
    std::printf("  %-34s %10s\n", "pass", "MB/s");
    std::printf("  %-34s %10.0f\n", "decodeBuildRequest", decodeMBps);
    std::printf("  %-34s %10.0f\n", "reference (memchr + copy)", refMBps);
    std::printf("  %-34s %10.2f\n", "ratio decode / reference", decodeMBps / refMBps);
    std::printf("  target decodeBuildRequest >= %.0f MB/s: %s\n\n", kTargetMBps,
                decodeMBps >= kTargetMBps ? "met" : "target missed");

    // (b) peak memory
    MemoryResult m;
    if (!memoryInChild(m) || !m.decoded) {
        std::fprintf(stderr, "the memory measurement failed\n");
        return 1;
    }
    const double bodyKb = double(m.bodyBytes) / 1024;
    const double peakRatio = double(m.peakKb - m.baselineKb) / bodyKb;
    std::printf("Peak memory decoding a %.1f MB body (fresh child process, /proc/self/status)\n",
                double(m.bodyBytes) / kMB);
    std::printf("  %-34s %10s %8s\n", "", "MB", "x body");
    std::printf("  %-34s %10.1f %8.2f\n", "body held in memory",
                double(m.withBodyKb - m.baselineKb) * 1024 / kMB,
                double(m.withBodyKb - m.baselineKb) / bodyKb);
    std::printf("  %-34s %10.1f %8.2f\n",
                m.peakReset ? "peak while decoding (body incl.)" : "peak, body building incl.",
                double(m.peakKb - m.baselineKb) * 1024 / kMB, peakRatio);
    std::printf("  target peak < %.0fx body: %s\n", kTargetMemoryRatio,
                peakRatio < kTargetMemoryRatio ? "met" : "target missed");
    return sink == 0 ? 1 : 0;
}
