// The plain configuration on disk while an editor works on it: one file (0600) in a folder of
// its own (0700), so that the editor's swap and backup files are private too. The folder is on a
// file system in memory where there is one: in $XDG_RUNTIME_DIR when set, else in /dev/shm, else
// in the system's temporary folder ($TMPDIR, /tmp). It goes with everything in it when the object
// does, or when a signal ends the program; one that a killed torvane left behind is removed by
// the next edit of the same user. An edit that could not be sealed may be kept instead.
#pragma once

#include <string>

namespace torvane::cli {

class TPrivateTempFile {
 public:
  // Throws ECliFailure when the folder or the file cannot be made or written.
  TPrivateTempFile(const std::string& fileName, const std::string& content);
  ~TPrivateTempFile();
  TPrivateTempFile(const TPrivateTempFile&) = delete;
  TPrivateTempFile& operator=(const TPrivateTempFile&) = delete;

  const std::string& Path() const { return FFile; }
  // The file's content now, as the editor left it.
  std::string Read() const;
  // Leaves the file where later edits do not remove it, and gives its path then.
  std::string Keep();

 private:
  void Remove();

  std::string FFolder;
  std::string FFile;
  int FLock = -1;  // the folder, locked while this program (or its editor) runs
  bool FKept = false;
};

// Where the private folder is made: $XDG_RUNTIME_DIR when it is a full path, else /dev/shm when
// it is a folder this user may write in, else the system's temporary folder. Ends with '/'.
std::string PrivateTemporaryRoot();

}  // namespace torvane::cli
