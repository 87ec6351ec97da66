#pragma once
// A port that cannot be had, told the operator in plain words: which
// listener, its port and the option that set it, the address, and why.
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/system_error.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quill::server {

// "cannot listen on TCP port 8770 (--tcp-port) at 127.0.0.1 (--bind):
// address already in use (...)".
[[nodiscard]] std::string listenFailure(std::string_view listener, std::string_view option,
                                        const boost::asio::ip::tcp::endpoint& at, const boost::system::error_code& why);

// Runs `make` (which binds the listener) and throws std::runtime_error with
// listenFailure's sentence when the system refuses the port.
template <class Make>
auto listenOrExplain(std::string_view listener, std::string_view option, const boost::asio::ip::tcp::endpoint& at,
                     Make&& make) {
  try {
    return make();
  } catch (const boost::system::system_error& e) {
    throw std::runtime_error(listenFailure(listener, option, at, e.code()));
  }
}

// The address of --bind; throws std::runtime_error naming the option and the
// text when it is not an IP address.
[[nodiscard]] boost::asio::ip::address bindAddressOf(const std::string& text);

}  // namespace quill::server
