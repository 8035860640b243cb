// The lock that keeps two saves of one folder apart: an advisory lock on the folder itself, so
// that no file is added for it and a reader may take it without the right to write there.
#pragma once

namespace torvane::app {

// How long a save waits for another one of the same folder to end before it gives up, and a
// reader before it reads without the lock (and then checks what it read).
inline constexpr int kFolderLockWaitMs = 3000;

enum class FolderLockResult {
  Held,         // the lock is ours until the descriptor is closed
  Busy,         // another process held it for the whole wait
  Unsupported,  // the file system keeps no such locks: go on without one
};

// Takes the lock on the open folder `folderFd`, exclusive for a writer or shared for a reader,
// waiting up to `waitMs` milliseconds while someone else holds it.
FolderLockResult LockFolder(int folderFd, bool exclusive, int waitMs);

}  // namespace torvane::app
