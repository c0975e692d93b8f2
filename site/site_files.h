#pragma once
// The output folder as a tree that is written only inside itself: every path is taken one
// component at a time from the folder's own descriptor, and a link met on the way is refused,
// so no name in the inputs and no link planted in the tree sends a file elsewhere.
#include <string>
#include <string_view>
#include <vector>

namespace site {

class OutputTree {
 public:
  OutputTree() = default;
  ~OutputTree();
  OutputTree(const OutputTree&) = delete;
  OutputTree& operator=(const OutputTree&) = delete;

  // The folder at `root`, made when missing (the path to it is the user's, links and all).
  bool Open(const std::string& root, std::string& error);
  const std::string& Root() const { return root_; }

  // `bytes` at `relative` ("a/b/c.html"), its folders made as needed. A file that holds them
  // already is left alone (`changed` false), so a re-run rewrites nothing.
  bool Write(const std::string& relative, std::string_view bytes, bool& changed,
             std::string& error);
  bool Read(const std::string& relative, std::string& bytes) const;
  bool IsFile(const std::string& relative) const;
  // Moves a file of the scratch folder (MakeScratch) to `relative`, replacing what is there.
  bool MoveIn(const std::string& scratchName, const std::string& relative, std::string& error);
  void Remove(const std::string& relative);
  // The names of the plain files in a folder of the tree, sorted.
  std::vector<std::string> Files(const std::string& folder) const;

  // A folder of this run's own for files in the making, inside the tree; its path as the
  // host names it. Removed with everything in it by the destructor.
  bool MakeScratch(const std::string& parent, std::string& path, std::string& error);

 private:
  // The descriptor of a folder of the tree, or -1 with the reason.
  int OpenFolder(std::string_view relative, bool make, std::string& error) const;
  // The folder a file of the tree is in, and its name there.
  int OpenParent(const std::string& relative, bool make, std::string& name,
                 std::string& error) const;
  void CloseFolder(int fd) const;

  std::string root_;
  int rootFd_ = -1;
  int scratchFd_ = -1;
  std::string scratchRelative_;
};

}  // namespace site
