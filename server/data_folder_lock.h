#pragma once
// The data folder belongs to one server at a time: two writers of one SQLite
// store would each hand out the same world and the same characters. The lock
// is an advisory lock on a file inside the folder, held for the life of the
// object; the system drops it when the process ends, however it ends, so a
// crash never leaves a folder that no server may open.
#include <string>

namespace quill::server {

class DataFolderLock {
 public:
  // Takes the lock on <folder>/server.lock, which it makes when missing, and
  // writes this process's id in it. Throws std::runtime_error naming the
  // folder (and the holder's process id when it can read it) when another
  // process holds it, or when the file cannot be made.
  explicit DataFolderLock(const std::string& folder);
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

 private:
  int _fd = -1;
};

}  // namespace quill::server
