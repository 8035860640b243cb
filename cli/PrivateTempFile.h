// The plain configuration on disk while an editor works on it: one file (0600) in a folder of
// its own (0700), so that the editor's swap and backup files are private too. The folder is in
// $XDG_RUNTIME_DIR when set (a per-user folder in memory), else in the system's temporary folder,
// and it goes with everything in it when the object does, or when a signal ends the program.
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

 private:
  void Remove();

  std::string FFolder;
  std::string FFile;
};

}  // namespace torvane::cli
