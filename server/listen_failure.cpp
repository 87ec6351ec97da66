/*
 * Turns network setup errors into sentences an operator can act on. listenFailure picks a plain
 * reason for the common bind errors, falls back to the system's message, and sets it in a sentence
 * with the listener, port, option and address. bindAddressOf parses the address text and throws on
 * anything but a literal IP.
 */
#include "server/listen_failure.h"

#include <boost/asio/ip/address.hpp>
#include <boost/system/errc.hpp>
#include <cctype>

namespace quill::server {

std::string listenFailure(std::string_view listener, std::string_view option, const boost::asio::ip::tcp::endpoint& at,
                          const boost::system::error_code& why) {
  namespace errc = boost::system::errc;
  std::string reason;
  // The comparison is with portable error conditions, so the system's own code for the same
  // failure matches.
  if (why == errc::address_in_use) {
    reason = "address already in use (another program, or another server, listens on that port)";
  } else if (why == errc::permission_denied) {
    reason = "permission denied (ports below 1024 need the right to bind them)";
  } else if (why == errc::address_not_available) {
    reason = "address not available (it is not an address of this machine)";
  } else {
    // The system's own words, without the library's source location.
    reason = why.message();
    // Lowercased because it follows a colon; the cast is needed since tolower is undefined for a
    // negative char.
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  }
  return "cannot listen on " + std::string(listener) + " " + std::to_string(at.port()) + " (" + std::string(option) +
         ") at " + at.address().to_string() + " (--bind): " + reason;
}

boost::asio::ip::address bindAddressOf(const std::string& text) {
  boost::system::error_code ec;
  // The overload taking an error_code does not throw, so the failure can be reworded below.
  const auto address = boost::asio::ip::make_address(text, ec);
  if (ec) {
    throw std::runtime_error("--bind " + text +
                             " is not an IP address: give one such as 127.0.0.1, 0.0.0.0 or :: (a host name is not "
                             "looked up)");
  }
  return address;
}

}  // namespace quill::server
