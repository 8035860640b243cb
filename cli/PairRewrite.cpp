/*
 * Carries the open, check and save sequence of a rewrite. OpenPairToRewrite refuses pairs under
 * other names before any work is done on them. The identity of the files it read travels in the
 * ProtectedConfig to RewriteOptions, whose check compares it with what the folder holds at saving
 * time.
 */
#include "PairRewrite.h"

#include "CliReport.h"
#include "PairPath.h"
#include "PointerConfig.h"
#include "ProtectedPairMatch.h"
#include "SaveConfig.h"

namespace torvane::cli {

namespace {

std::string NameOf(const std::string& path) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
  // "conf/Torvane.enc" gives "Torvane.enc".
  return path.substr(path.rfind('/') + 1);
}

}  // namespace

app::ProtectedConfig OpenPairToRewrite(const std::string& path) {
  app::ProtectedConfig pair = app::OpenProtectedConfig(PairPath(path));
  const std::string pointerName = NameOf(pair.pointerFile);
  const std::string encryptedName = NameOf(pair.encryptedFile);
  if (pointerName != app::kPointerFileName || encryptedName != app::kEncryptedFileName) {
    // Say the name that is not the one a save writes.
    const std::string which = pointerName != app::kPointerFileName
                                  ? "the pointer file is named " + pointerName
                                  : "the pointer file names " + encryptedName;
    throw ECliFailure(pair.pointerFile, std::string("only a pair named ") + app::kPointerFileName +
                                            " and " + app::kEncryptedFileName +
                                            " can be written back; " + which);
  }
  return pair;
}

app::PairWriteOptions RewriteOptions(const app::ProtectedConfig& pair) {
  app::PairWriteOptions options;
  // The identity is copied into the closure, so the check does not depend on `pair` staying alive.
  options.unchangedSinceRead = [files = pair.filesRead](int folderFd) {
    return app::PairFilesIdentity(folderFd, app::kPointerFileName, app::kEncryptedFileName) ==
           files;
  };
  return options;
}

void RewritePair(const app::ProtectedConfig& pair, const std::string& password,
                 const std::string& xmlText, const std::string& xmlSource) {
  const app::SaveResult result =
      app::SealConfig(password, pair.folder, xmlText, RewriteOptions(pair));
  // Thrown before the message below, which may only follow a completed save.
  if (!result.Saved()) throw SaveFailure(result, xmlSource);
  PrintSavedPair(pair.folder, result);
}

}  // namespace torvane::cli
