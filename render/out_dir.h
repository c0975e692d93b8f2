#pragma once
// The folder a batch writes into, and the folders made inside it: each taken from the one
// above by its name alone, without following a symbolic link, so that no picture of a batch
// lands outside it, whatever links stand in it.
#include <string>
#include <vector>

namespace host {

class OutDir {
 public:
  OutDir() = default;
  ~OutDir();
  OutDir(const OutDir&) = delete;
  OutDir& operator=(const OutDir&) = delete;

  // Makes the folder (and those above it) when missing, and opens it.
  bool Open(const std::string& path, std::string& error);
  // The descriptor of the folder that `names` leads to below it, one folder a name,, made when
  // missing; the caller closes it. A name that is empty, "." or ".." is refused.
  int Folder(const std::vector<std::string>& names, std::string& error) const;

 private:
  int fd_ = -1;
};

}  // namespace host
