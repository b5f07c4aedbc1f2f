#pragma once
// What differs between platforms in the server's listening socket.
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

namespace qh {

// True for an accept failure that passes (out of descriptors or memory for a
// moment, a client gone before it was accepted): the server waits and
// accepts again. Any other failure ends serving.
bool isTransientAcceptError(const boost::system::error_code& ec);

// Sets the address option of an opened, not yet bound listener: on Linux the
// port can be taken again at once after a restart, on Windows no other
// socket can take it while the listener holds it.
void setListenerAddressOption(boost::asio::ip::tcp::acceptor& acceptor,
                              boost::system::error_code& ec);

}  // namespace qh
