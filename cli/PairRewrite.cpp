#include "PairRewrite.h"

#include "CliReport.h"
#include "PairPath.h"
#include "PointerConfig.h"
#include "SaveConfig.h"

namespace torvane::cli {

namespace {

std::string NameOf(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

}  // namespace

app::ProtectedConfig OpenPairToRewrite(const std::string& path) {
  app::ProtectedConfig pair = app::OpenProtectedConfig(PairPath(path));
  if (NameOf(pair.pointerFile) != app::kPointerFileName ||
      NameOf(pair.encryptedFile) != app::kEncryptedFileName) {
    throw ECliFailure(pair.pointerFile, std::string("only a pair named ") + app::kPointerFileName +
                                            " and " + app::kEncryptedFileName +
                                            " can be written back; this one names " +
                                            NameOf(pair.encryptedFile));
  }
  return pair;
}

void RewritePair(const app::ProtectedConfig& pair, const std::string& password,
                 const std::string& xmlText, const std::string& xmlSource) {
  const app::SaveResult result = app::SealConfig(password, pair.folder, xmlText);
  if (!result.Saved()) throw SaveFailure(result, xmlSource);
  PrintSavedPair(pair.folder, result);
}

}  // namespace torvane::cli
