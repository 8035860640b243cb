// What a save that was killed half way leaves in a folder, and which two files then still make a
// whole pair. A save keeps the old first file under a second name until the new second file
// stands at its name, so whatever moment it died at, either the files at their names belong
// together, or the new second file waits under its temporary name (the save can be finished),
// or the old first file does (the save can be undone).
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace torvane::app {

// The names a save uses for its temporary files in the folder: ".<name>.tmp-XXXXXX" for a new
// file on its way in and ".<name>.old-XXXXXX" for the old first file kept aside.
bool IsPairTemporaryName(const std::string& entry, const std::string& fileName);
std::string PairTemporaryName(const std::string& fileName);
std::string PairOldName(const std::string& fileName);

struct PairLeftovers {
  std::vector<std::string> oldFirsts;   // the first file as it was before a save replaced it
  std::vector<std::string> newSeconds;  // a second file that was not yet renamed into place
  std::vector<std::string> others;      // temporary files no whole pair can need
  bool Empty() const { return oldFirsts.empty() && newSeconds.empty() && others.empty(); }
};

// The leftovers in the open folder `folderFd` of a pair whose files are named `first` and
// `second`: regular files and links of those names, and only those owned by `owner` when given.
PairLeftovers FindPairLeftovers(int folderFd, const std::string& first, const std::string& second,
                                std::optional<uid_t> owner);

// Whether the first file named `first` and the second named `second` in the open folder belong
// together; for the protected pair, whether the pointer file's password decrypts the encrypted
// file to XML.
using PairMatch =
    std::function<bool(int folderFd, const std::string& first, const std::string& second)>;

struct WholePair {
  std::string first;   // the name of the first file to use
  std::string second;  // and of the second
};

// The pair to use after a killed save: the two files at their names when they belong together;
// else the first file with a new second file that belongs to it (finishing the save); else an old
// first file with the second file (undoing it). Nothing when no two files prove a pair.
std::optional<WholePair> FindWholePair(int folderFd, const std::string& first,
                                       const std::string& second, const PairLeftovers& leftovers,
                                       const PairMatch& match);

}  // namespace torvane::app
