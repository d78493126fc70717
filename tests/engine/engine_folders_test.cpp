// The folders of the engine include each other in one direction only, and
// nothing but the composition and the engine's own named functions includes
// the composition's header.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lower folders first; a folder may include only the folders before it.
const std::vector<std::string> kFolderOrder = {"status",  "switching", "activators", "mix",
                                               "sources", "inputs",    "catalog",    "playback",
                                               "plan",    "frame",     "functions"};

int rankOf(const std::string& folder) {
  for (std::size_t i = 0; i < kFolderOrder.size(); ++i)
    if (kFolderOrder[i] == folder) return static_cast<int>(i);
  return -1;
}

struct EngineInclude {
  std::string file;    // relative to src/engine
  std::string folder;  // of the including file; empty at the top
  std::string target;  // the included path below engine/
};

std::vector<EngineInclude> engineIncludes() {
  const fs::path root = fs::path(BRV_SOURCE_DIR) / "src" / "engine";
  const std::regex include(R"re(#include "engine/([^"]+)")re");
  std::vector<EngineInclude> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const fs::path rel = fs::relative(entry.path(), root);
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string body = text.str();
    const std::string folder = std::distance(rel.begin(), rel.end()) > 1 ? rel.begin()->string() : "";
    for (std::sregex_iterator it(body.begin(), body.end(), include), end; it != end; ++it)
      found.push_back({rel.string(), folder, (*it)[1].str()});
  }
  return found;
}

TEST(EngineFolders, IncludeOnlyLowerFolders) {
  for (const EngineInclude& inc : engineIncludes()) {
    const auto slash = inc.target.find('/');
    if (inc.folder.empty() || slash == std::string::npos) continue;
    const std::string targetFolder = inc.target.substr(0, slash);
    if (targetFolder == inc.folder) continue;
    const int from = rankOf(inc.folder);
    const int to = rankOf(targetFolder);
    ASSERT_GE(from, 0) << "engine folder missing from the order: " << inc.folder;
    ASSERT_GE(to, 0) << "engine folder missing from the order: " << targetFolder;
    EXPECT_LT(to, from) << inc.file << " includes engine/" << inc.target;
  }
}

TEST(EngineFolders, OnlyTheCompositionIncludesTheEngineHeader) {
  for (const EngineInclude& inc : engineIncludes()) {
    if (inc.target != "engine.h") continue;
    const bool composition = inc.file == "engine.cpp" || inc.file == "engine_lifecycle.cpp" ||
                             inc.folder == "functions";
    EXPECT_TRUE(composition) << inc.file << " includes the composition's header";
  }
}

}  // namespace
