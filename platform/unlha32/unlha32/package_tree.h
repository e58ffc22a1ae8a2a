// The package folder (the destination) and everything the archive puts below it.
//
// Every entry's name is mapped once, before anything is written, against what the
// folder holds and against the archive's earlier entries, as Windows compares
// names: case-insensitively, an 8.3 short name naming the long name it stands for.
// A later file of the same name replaces an earlier one; a file and a folder of the
// same name fail; a link or a special file met below the package folder fails.
//
// While the archive is decoded nothing new appears under a final name:
//   - a new folder made directly in an existing one is made under a temporary
//     name, and everything below it is written with its final names inside it;
//   - a file that goes into an existing folder is written beside its final place
//     under a temporary name.
// Place() then renames them into place in archive order (an existing file is
// exchanged with its replacement, so that it can be given back), and Undo() puts
// back whatever was placed and removes every temporary and every folder this
// extraction made, leaving the package folder as it was. Temporary names are
// ".unlha-<pid>-<n>.tmp"; those of a process that no longer runs (one that was
// killed) are removed by the next extraction that meets them.
//
// Folders below the package folder are only ever reached through descriptors
// opened from the package folder's own, name by name, without following links, and
// checked to be the very folders found or made when planning: a folder swapped for
// a link while the extraction runs sends no byte outside, and fails the
// extraction. The package folder and the folders above it are the user's choice
// and may be links.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "unlha32/archive_reader.h"
#include "win32/name_set.h"

namespace unlha32 {

inline constexpr std::size_t kNoNode = std::numeric_limits<std::size_t>::max();

struct TreeNode {
  std::size_t parent = kNoNode;
  std::string name;      // the final name (UTF-8); empty for the package folder
  std::string diskName;  // the name it has while the archive is decoded
  std::string shown;     // the entry's name for messages (UTF-8, "\"-separated)
  bool folder = false;
  bool existing = false;  // was there before the extraction
  bool staged = false;    // made under a temporary name in an existing folder
  std::size_t entry = kNoNode;  // a file: the archive entry written there (the last one)
  // A folder's identity, once found or made.
  dev_t device = 0;
  ino_t inode = 0;
  // A folder's names (on disk before, and the archive's) and its children by name.
  win32::NameSet names;
  std::unordered_map<std::string, std::size_t> children;
  bool listed = false;
  std::vector<std::string> leftovers;  // temporaries of killed extractions found in it
};

int WriteFailureResult(int errnum);

class PackageTree {
 public:
  // The tree of the package folder at hostPath, which need not exist yet.
  explicit PackageTree(std::string hostPath);
  ~PackageTree();
  PackageTree(const PackageTree&) = delete;
  PackageTree& operator=(const PackageTree&) = delete;

  // Maps an entry (CP932 components checked by SplitEntryName) to its node. A file
  // that replaces an earlier entry of the archive gives that entry in replaced.
  bool PlaceFolder(const std::vector<std::string>& components, std::size_t& node,
                   Problem& problem);
  bool PlaceFile(const std::vector<std::string>& components, const std::string& shown,
                 std::size_t entry, std::size_t& node, std::size_t& replaced, Problem& problem);

  // Bytes free for an unprivileged writer where the package folder is, or will be.
  bool FreeBytes(std::uint64_t& bytes, Problem& problem) const;

  // Makes the package folder (with the folders above it) and the new folders, and
  // removes the leftovers of killed extractions.
  bool Prepare(Problem& problem);
  // Flushes the file systems the extraction wrote to, so that every decoded byte is
  // on disk before anything is renamed over an existing file.
  bool Flush(Problem& problem);
  // Puts everything in place: the files in archive order, then the new folders;
  // then the folder times, and the folders' entries made durable.
  bool Place(const std::vector<std::pair<std::size_t, struct timespec>>& folderTimes,
             Problem& problem);
  // Keeps what Place did: the files it replaced are removed.
  void Keep();
  // Gives back what Place did and removes every temporary and every folder made.
  void Undo();

  const TreeNode& node(std::size_t index) const { return nodes_[index]; }

  // The descriptor of a folder, opened as described above, cached per holder.
  class Handles {
   public:
    explicit Handles(const PackageTree& tree) : tree_(tree) {}
    ~Handles() { Clear(); }
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;
    int Get(std::size_t folder, Problem& problem);
    void Clear();

   private:
    const PackageTree& tree_;
    std::unordered_map<std::size_t, int> open_;
  };

 private:
  struct Step {
    enum class Kind { kPlaced, kExchanged, kReplaced } kind;
    std::size_t node;
  };

  bool Child(std::size_t parent, const std::string& component, bool wantFolder,
             const std::string& shown, std::size_t& child, Problem& problem);
  bool List(std::size_t folder, Problem& problem);
  bool OpenRoot(Problem& problem);
  bool MakeRoot(Problem& problem);
  bool MakeFolder(std::size_t node, Handles& handles, Problem& problem);
  bool PutFileInPlace(std::size_t node, Handles& handles, Problem& problem);
  // The name a folder is reached by now: its temporary name until Place has
  // renamed it.
  const std::string& WalkName(std::size_t node) const;
  void RemoveLeftovers(Handles& handles);
  void UndoBelow();
  // The descriptors used while the archive's names are mapped.
  Handles& Planning();

  std::string host_;
  int rootFd_ = -1;
  std::vector<TreeNode> nodes_;
  std::vector<std::string> madeAbove_;  // folders made for the package folder, outermost first
  std::vector<Step> steps_;
  std::vector<std::size_t> made_;  // new folders made, in order
  bool placedFolders_ = false;
  bool prepared_ = false;
  std::unique_ptr<Handles> planning_;
};

}  // namespace unlha32
