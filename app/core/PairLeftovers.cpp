/*
 * Makes and recognises the temporary names of a pair write, sorts the ones found in a folder by
 * their use, and picks two files that belong together. One name pattern links the steps: what the
 * two name makers build, TagOf must recognise, or the leftovers would go unseen. The search only
 * lists names; whether two files fit is left to the caller's match function, and nothing is
 * renamed or removed here.
 */
#include "PairLeftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string_view>

namespace torvane::app {

namespace {

constexpr std::string_view kTemporaryTag = ".tmp-";
// Must stay as long as kTemporaryTag, whose size TagOf uses to measure and cut out either tag.
constexpr std::string_view kOldTag = ".old-";
constexpr std::size_t kSuffixLength = 6;

std::string RandomSuffix() {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device device;
  // Both bounds are inclusive and sizeof counts the closing NUL: 62 characters give sizeof 63 and
  // indexes 0 to 61.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string suffix(kSuffixLength, 'x');
  for (char& c : suffix) c = kLetters[pick(device)];
  return suffix;
}

// The tag of a temporary name of `fileName`, or an empty view when `entry` is none.
std::string_view TagOf(const std::string& entry, const std::string& fileName) {
  const std::size_t head = 1 + fileName.size();
  // For "a.enc" an entry must have 6 + 5 + 6 = 17 characters, as ".a.enc.tmp-Ab12Cd" has; the six
  // suffix characters themselves are not checked.
  if (entry.size() != head + kTemporaryTag.size() + kSuffixLength) return {};
  if (entry[0] != '.' || entry.compare(1, fileName.size(), fileName) != 0) return {};
  const std::string_view tag = std::string_view(entry).substr(head, kTemporaryTag.size());
  return tag == kTemporaryTag || tag == kOldTag ? tag : std::string_view();
}

bool Exists(int folderFd, const std::string& name) {
  struct stat info {};
  return fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

bool IsPairTemporaryName(const std::string& entry, const std::string& fileName) {
  return !TagOf(entry, fileName).empty();
}

std::string PairTemporaryName(const std::string& fileName) {
  return "." + fileName + std::string(kTemporaryTag) + RandomSuffix();
}

std::string PairOldName(const std::string& fileName) {
  return "." + fileName + std::string(kOldTag) + RandomSuffix();
}

PairLeftovers FindPairLeftovers(int folderFd, const std::string& first, const std::string& second,
                                std::optional<uid_t> owner) {
  PairLeftovers leftovers;
  // Opened anew rather than duplicated, so that listing does not move folderFd's read position and
  // closedir leaves folderFd open.
  const int listing = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return leftovers;
  DIR* entries = fdopendir(listing);
  if (entries == nullptr) {
    close(listing);
    return leftovers;
  }
  while (const dirent* entry = readdir(entries)) {
    const std::string name = entry->d_name;
    const std::string_view firstTag = TagOf(name, first);
    const std::string_view secondTag = TagOf(name, second);
    if (firstTag.empty() && secondTag.empty()) continue;
    struct stat info {};
    if (fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !(S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) || (owner && info.st_uid != *owner)) {
      continue;
    }
    if (firstTag == kOldTag) {
      leftovers.oldFirsts.push_back(name);
    } else if (secondTag == kTemporaryTag) {
      leftovers.newSeconds.push_back(name);
    } else {
      // A new first file or an old second one lands here, as FindWholePair tries neither.
      leftovers.others.push_back(name);
    }
  }
  closedir(entries);
  return leftovers;
}

std::optional<WholePair> FindWholePair(int folderFd, const std::string& first,
                                       const std::string& second, const PairLeftovers& leftovers,
                                       const PairMatch& match) {
  const bool firstThere = Exists(folderFd, first);
  if (firstThere && match(folderFd, first, second)) return WholePair{first, second};
  // A new second file is only tried with the first file at its name; when that is missing, only
  // old first files remain. Among several matches the first one listed wins.
  if (firstThere) {
    for (const std::string& newSecond : leftovers.newSeconds) {
      if (match(folderFd, first, newSecond)) return WholePair{first, newSecond};
    }
  }
  for (const std::string& oldFirst : leftovers.oldFirsts) {
    if (match(folderFd, oldFirst, second)) return WholePair{oldFirst, second};
  }
  return std::nullopt;
}

}  // namespace torvane::app
