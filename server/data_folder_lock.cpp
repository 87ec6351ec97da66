#include "server/data_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace quill::server {
namespace {

// The holder's process id as it wrote it, or an empty text.
std::string holderOf(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return {};
  std::string pid(text, static_cast<std::size_t>(n));
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) return {};
  return pid;
}

}  // namespace

DataFolderLock::DataFolderLock(const std::string& folder) {
  const std::string path = (std::filesystem::path(folder) / "server.lock").string();
  _fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (_fd < 0) {
    throw std::runtime_error("cannot make the lock file " + path + " of the data folder: " + std::strerror(errno));
  }
  if (::flock(_fd, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno;
    const std::string holder = holderOf(_fd);
    ::close(_fd);
    _fd = -1;
    if (why == EWOULDBLOCK) {
      throw std::runtime_error("another server is using the data folder " + folder + " (" +
                               (holder.empty() ? std::string("it holds ") : "process " + holder + " holds ") + path +
                               "); give this one a --data-dir of its own");
    }
    throw std::runtime_error("cannot lock the data folder " + folder + " (" + path + "): " + std::strerror(why));
  }
  // Who holds it, for the operator who finds the folder taken. The lock holds
  // without the note; only another server's refusal then names no process.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(_fd, 0) == 0) (void)::pwrite(_fd, pid.data(), pid.size(), 0);
}

DataFolderLock::~DataFolderLock() {
  // Closing the file drops the lock.
  if (_fd >= 0) ::close(_fd);
}

}  // namespace quill::server
