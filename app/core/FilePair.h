// Writing two files that belong together, so that the folder holds either both old files or
// both new ones.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "FolderLock.h"
#include "PairLeftovers.h"

namespace torvane::app {

struct PairFile {
  std::string name;  // a plain file name in the folder
  std::string content;
};

// The steps of a pair write, in their order; each may be failed on purpose by a test.
enum class PairStep {
  CreateFolder,     // the folder with its missing parents
  OpenFolder,       // every later step works relative to the folder opened here
  LockFolder,       // no other save of the folder from here to the last rename
  Recover,          // what a killed save left is finished, undone or removed
  CreateTemporary,  // a file for one of the two, unnamed where the file system allows it
  CreateUnnamed,    // failing this one only makes the save fall back to a private named file
  WriteTemporary,   // its content, flushed to the disk
  NameTemporary,    // the complete file gets a temporary name in the folder
  KeepOldFirst,     // a second name for the old first file, to put it back if need be
  ReplaceFirst,     // the first file's temporary name renamed over its name
  ReplaceSecond,    // likewise the second; on failure the old first file is put back
};

// Called before each step with the index of the file it concerns (-1 for the folder steps).
// Returns 0 to go on, or an errno value that the step then fails with. Tests also use it to
// change the folder between steps.
using PairFaultHook = std::function<int(PairStep step, int file)>;

struct PairWriteOptions {
  PairFaultHook faults;
  // Tells which files a killed save left make a whole pair. Without it, what a killed save left
  // is only removed.
  PairMatch belongTogether;
  // When set, the pair at the names (once made whole) must still be the one a caller read
  // before, or nothing is written: a rewrite must not undo another save that came in between.
  std::function<bool(int folderFd)> unchangedSinceRead;
  int lockWaitMs = kFolderLockWaitMs;
};

struct PairWriteResult {
  int failedFile = -1;            // 0 or 1 when that file could not be written; -1 otherwise
  bool changedSinceRead = false;  // unchangedSinceRead said no
  std::string error;  // empty on success; else what failed, the path and the system's reason
  bool Ok() const { return error.empty(); }
};

// Creates `folder` (a full path ending with '/') when missing and writes both files into it.
// Nothing is renamed into place until both are complete on the disk; the first file is renamed
// first, and when the second rename fails the old first file (or its absence) is put back, so
// the folder holds the old pair or the new pair. A kill between the two renames leaves the old
// first file under a temporary name: the next save (or reader) finds the whole pair with
// FindWholePair, and the save puts it back at the names before it writes.
//
// Two saves of one folder exclude each other by LockFolder, held from the clean-up of what a
// killed save left to the last rename; a save that cannot have the lock within
// `options.lockWaitMs` fails with "another save of FOLDER is in progress".
//
// A link standing at a file's name is replaced, never followed. A new file is readable and
// writable by its owner only; a replaced file keeps its permission bits (without setuid, setgid
// or sticky) only when it is a regular file of this user with no other link. Temporary files
// are unnamed while they are written where the file system allows it, and owner-only otherwise.
PairWriteResult WriteFilePair(const std::string& folder, const std::array<PairFile, 2>& files,
                              const PairWriteOptions& options);
PairWriteResult WriteFilePair(const std::string& folder, const std::array<PairFile, 2>& files,
                              const PairFaultHook& faults = {});

}  // namespace torvane::app
