// Writing two files that belong together, so that the folder holds either both old files or
// both new ones.
#pragma once

#include <array>
#include <functional>
#include <string>

namespace torvane::app {

struct PairFile {
  std::string name;  // a plain file name in the folder
  std::string content;
};

// The steps of a pair write, in their order; each may be failed on purpose by a test.
enum class PairStep {
  CreateFolder,     // the folder with its missing parents
  OpenFolder,       // every later step works relative to the folder opened here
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

struct PairWriteResult {
  int failedFile = -1;  // 0 or 1 when that file could not be written; -1 otherwise
  std::string error;    // empty on success; else what failed, the path and the system's reason
  bool Ok() const { return error.empty(); }
};

// Creates `folder` (a full path ending with '/') when missing and writes both files into it.
// Nothing is renamed into place until both are complete on the disk; the first file is renamed
// first, and when the second rename fails the old first file (or its absence) is put back, so
// the folder holds the old pair or the new pair. A link standing at a file's name is replaced,
// never followed. A new file is readable and writable by its owner only; a replaced regular file
// keeps its permission bits, without setuid, setgid or sticky. Temporary files are unnamed
// while they are written where the file system allows it, and owner-only otherwise; any that a
// killed save left behind are removed by the next save into the folder.
PairWriteResult WriteFilePair(const std::string& folder, const std::array<PairFile, 2>& files,
                              const PairFaultHook& faults = {});

// The names a save uses for its temporary files in the folder, so that others can recognise
// them: ".<name>.tmp-XXXXXX" and ".<name>.old-XXXXXX".
bool IsPairTemporaryName(const std::string& entry, const std::string& fileName);

}  // namespace torvane::app
