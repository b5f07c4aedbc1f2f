// What the server does to its sockets beyond reading and writing them.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <boost/asio.hpp>

#include "platform/socket_io.h"

namespace qh {
namespace {

TEST(WindowsSocket, KeptFromChildrenIsNotInheritable) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io);
    acceptor.open(boost::asio::ip::tcp::v4());
    auto handle = reinterpret_cast<HANDLE>(static_cast<SOCKET>(acceptor.native_handle()));
    ASSERT_TRUE(::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT));
    keepFromChildren(acceptor.native_handle());
    DWORD flags = 0;
    ASSERT_TRUE(::GetHandleInformation(handle, &flags));
    EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
}

}  // namespace
}  // namespace qh
