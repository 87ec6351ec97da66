#pragma once
// Boost's networking headers and short names for the loopback tests that
// drive sockets of their own (raw bytes, slow peers, many connections). A
// test that only talks to a server through net_clients.h does without them:
// they are most of such a unit's compile time.
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace quill::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

}  // namespace quill::testing
