// What the server does to its sockets beyond reading and writing them.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include "platform/socket_io.h"

namespace qh {
namespace {

TEST(SocketIo, KeptFromChildrenIsCloseOnExec) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io);
    acceptor.open(boost::asio::ip::tcp::v4());
    const int fd = acceptor.native_handle();
    ASSERT_EQ(::fcntl(fd, F_SETFD, 0), 0);
    keepFromChildren(fd);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
}

}  // namespace
}  // namespace qh
