#pragma once
// A loopback port where nothing listens, held by the test for as long as it
// needs one. A port taken from a listener and let go is free for anything
// on the machine: a test running beside this one may listen there, and a
// client's own connection may be handed it for its source end and reach
// itself, so that "nothing listens" would connect. Bound and never
// listening, it refuses every connection and no one else can take it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace quill::testing {

class HeldPort {
 public:
  HeldPort() {
    _fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (_fd < 0) return;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = 0;
    socklen_t size = sizeof at;
    if (::bind(_fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
      ::close(_fd);
      _fd = -1;
      return;
    }
    _port = ntohs(at.sin_port);
  }
  ~HeldPort() {
    if (_fd >= 0) ::close(_fd);
  }
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;

  // 0 when no port could be held.
  [[nodiscard]] std::uint16_t port() const { return _port; }

 private:
  int _fd = -1;
  std::uint16_t _port = 0;
};

}  // namespace quill::testing
