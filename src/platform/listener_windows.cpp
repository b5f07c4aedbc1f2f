#include <winsock2.h>

#include <boost/asio/detail/socket_option.hpp>
#include <boost/asio/error.hpp>

#include "platform/listener.h"

namespace qh {

bool isTransientAcceptError(const boost::system::error_code& ec) {
    // Winsock reports its own WSA codes; Asio's error values are those codes
    // here, so the comparison is made against them and not against errno.
    namespace error = boost::asio::error;
    if (ec.category() != error::get_system_category()) return false;
    for (error::basic_errors e :
         {error::no_descriptors, error::no_buffer_space, error::no_memory, error::would_block,
          error::try_again, error::interrupted, error::connection_aborted, error::connection_reset,
          error::no_permission}) {
        if (ec == e) return true;
    }
    return false;
}

void setListenerAddressOption(boost::asio::ip::tcp::acceptor& acceptor,
                              boost::system::error_code& ec) {
    // SO_REUSEADDR on Windows would let another socket bind the same port and
    // take connections meant for this one; exclusive use forbids that.
    using ExclusiveAddressUse =
        boost::asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
    acceptor.set_option(ExclusiveAddressUse(true), ec);
}

}  // namespace qh
