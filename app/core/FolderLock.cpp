/*
 * Polls a non-blocking flock on the folder's descriptor, sleeping between tries, until it is
 * granted, fails for another reason or the wait runs out.
 */
#include "FolderLock.h"

#include <sys/file.h>

#include <cerrno>
#include <ctime>

namespace torvane::app {

namespace {

constexpr int kPollMs = 10;

void Pause(int ms) {
  timespec pause{0, ms * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

}  // namespace

FolderLockResult LockFolder(int folderFd, bool exclusive, int waitMs) {
  const int operation = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  for (int waited = 0;;) {
    if (flock(folderFd, operation) == 0) return FolderLockResult::Held;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return FolderLockResult::Unsupported;
    // Tested after a try, so a wait of 0 still tries once; 25 gives tries at 0, 10, 20 and 30 ms.
    if (waited >= waitMs) return FolderLockResult::Busy;
    Pause(kPollMs);
    waited += kPollMs;
  }
}

}  // namespace torvane::app
