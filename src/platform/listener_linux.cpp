#include <cerrno>

#include <boost/asio/error.hpp>

#include "platform/listener.h"

namespace qh {

bool isTransientAcceptError(const boost::system::error_code& ec) {
    int v = ec.value();
    return ec.category() == boost::asio::error::get_system_category() &&
           (v == EMFILE || v == ENFILE || v == ENOBUFS || v == ENOMEM || v == EAGAIN ||
            v == EINTR || v == ECONNABORTED || v == EPROTO || v == EPERM);
}

void setListenerAddressOption(boost::asio::ip::tcp::acceptor& acceptor,
                              boost::system::error_code& ec) {
    acceptor.set_option(boost::asio::ip::tcp::acceptor::reuse_address(true), ec);
}

}  // namespace qh
