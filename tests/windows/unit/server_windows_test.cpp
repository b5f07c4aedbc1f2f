// The listener's Windows rules and the log's sink.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>

#include <boost/asio.hpp>

#include "log.h"
#include "platform/fs.h"
#include "platform/listener.h"
#include "platform/log_sink.h"
#include "platform/windows/log_file.h"
#include "platform/windows/wide.h"
#include "test_support.h"

namespace qh {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

TEST(WindowsListener, TransientAcceptErrorsAreWinsockCodes) {
    struct Case {
        int code;
        bool transient;
    } cases[] = {
        {WSAEMFILE, true},         {WSAENOBUFS, true},      {WSAEWOULDBLOCK, true},
        {WSAEINTR, true},          {WSAECONNABORTED, true}, {WSAECONNRESET, true},
        {ERROR_OUTOFMEMORY, true}, {WSAENOTSOCK, false},    {WSAEINVAL, false},
        {WSAEBADF, false},         {WSAENETDOWN, false},    {0, false},
    };
    for (const Case& c : cases) {
        boost::system::error_code ec(c.code, asio::error::get_system_category());
        EXPECT_EQ(isTransientAcceptError(ec), c.transient) << c.code << " " << ec.message();
    }
    // The errno values of the C runtime are not Winsock's.
    boost::system::error_code generic(EMFILE, boost::system::generic_category());
    EXPECT_FALSE(isTransientAcceptError(generic));
}

TEST(WindowsListener, NoOtherSocketCanTakeThePort) {
    asio::io_context io;
    tcp::acceptor first(io);
    boost::system::error_code ec;
    tcp::endpoint any(asio::ip::make_address_v4("127.0.0.1"), 0);
    first.open(any.protocol(), ec);
    ASSERT_FALSE(ec);
    setListenerAddressOption(first, ec);
    ASSERT_FALSE(ec) << ec.message();
    first.bind(any, ec);
    ASSERT_FALSE(ec);
    first.listen(asio::socket_base::max_listen_connections, ec);
    ASSERT_FALSE(ec);
    const auto port = first.local_endpoint().port();

    for (bool reuse : {false, true}) {
        tcp::acceptor second(io);
        second.open(any.protocol(), ec);
        ASSERT_FALSE(ec);
        if (reuse) second.set_option(tcp::acceptor::reuse_address(true), ec);
        second.bind(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port), ec);
        EXPECT_TRUE(ec) << "a second socket took port " << port
                        << (reuse ? " with SO_REUSEADDR" : "");
    }
}

TEST(WindowsLogSink, EntriesReachTheGivenDescriptorWhole) {
    test::TempDir dir;
    const std::string path = dir.path + "\\log.txt";
    int fd = ::_wopen(win::widen(path).c_str(), _O_WRONLY | _O_CREAT | _O_BINARY, 0644);
    ASSERT_GE(fd, 0);
    const std::string big(200000, 'x');
    for (std::string entry : {std::string("一\n"), std::string("two\r\n"), big + "\n"})
        writeLogEntry(fd, entry);
    ::_close(fd);
    EXPECT_EQ(test::readFile(path), "一\ntwo\r\n" + big + "\n") << "no line-end translation";
}

TEST(WindowsLogFile, FallsBackAndKeepsOnePreviousFile) {
    test::TempDir dir;
    // The first folder cannot be written (it does not exist and is not made:
    // only a later candidate's folder is); the second is made on first use.
    const std::wstring unwritable = win::widen(dir.path + "\\missing\\deeper\\quillhaven.log");
    const std::string fallbackDir = dir.path + "\\本地\\Quillhaven";
    ASSERT_EQ(makeDirs(dir.path + "\\本地"), std::nullopt);
    win::LogFile file({unwritable, win::widen(fallbackDir + "\\quillhaven.log")}, 100);
    const std::string entry = std::string(29, 'a') + "\n";  // 30 bytes
    for (int i = 0; i < 3; ++i) file.write(entry);
    EXPECT_EQ(win::narrow(file.path()), fallbackDir + "\\quillhaven.log");
    EXPECT_EQ(test::readFile(fallbackDir + "\\quillhaven.log"), entry + entry + entry);
    EXPECT_FALSE(test::exists(fallbackDir + "\\quillhaven.log.1"));

    // The next entry would pass 100 bytes: the file becomes .1 and a new one
    // begins. Entries that fit are appended; the next renaming replaces the
    // old .1.
    const std::string second = std::string(29, 'b') + "\n";
    for (int i = 0; i < 3; ++i) file.write(second);
    EXPECT_EQ(test::readFile(fallbackDir + "\\quillhaven.log.1"), entry + entry + entry);
    EXPECT_EQ(test::readFile(fallbackDir + "\\quillhaven.log"), second + second + second);
    file.write("c\n");  // 92 bytes: still fits
    EXPECT_EQ(test::readFile(fallbackDir + "\\quillhaven.log"), second + second + second + "c\n");
    file.write(entry);
    EXPECT_EQ(test::readFile(fallbackDir + "\\quillhaven.log.1"), second + second + second + "c\n");
    EXPECT_EQ(test::readFile(fallbackDir + "\\quillhaven.log"), entry);
}

TEST(WindowsLogFile, AnEntryLargerThanTheLimitIsStillWrittenWhole) {
    test::TempDir dir;
    const std::string path = dir.path + "\\quillhaven.log";
    win::LogFile file({win::widen(path)}, 10);
    const std::string big(50, 'x');
    file.write(big);
    file.write(big);
    EXPECT_EQ(test::readFile(path), big);
    EXPECT_EQ(test::readFile(path + ".1"), big);
}

}  // namespace
}  // namespace qh
