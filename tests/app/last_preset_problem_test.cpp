// What the Last Preset's writer tells while it cannot write: the reason of
// a show too large for a preset and of a write the disk refuses alike, told
// once as it starts and cleared once a write succeeds again, with the Last
// Preset before it kept.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "app/paths.h"
#include "app/preset_document.h"
#include "app/presets.h"
#include "app/store.h"
#include "test_support.h"

namespace brv::test {
namespace {

TEST(LastPresetProblem, ToldForEveryFailedWriteAndClearedByTheNextThatWorks) {
  QTemporaryDir dir;
  Paths::setDataDirOverride(dir.path());
  Store::get().production = ProductionState();
  Presets& presets = Presets::get();
  presets.autosave();
  processPending();
  ASSERT_TRUE(presets.lastPresetProblem().isEmpty());
  std::vector<QString> told;
  const QMetaObject::Connection listening =
      QObject::connect(&presets, &Presets::lastPresetProblemChanged,
                       [&told](const QString& problem) { told.push_back(problem); });

  // A folder in the Last Preset's place makes its write fail, for root too.
  const QString blocker = presets.lastPresetPath() + "/blocker";
  struct Step {
    const char* name;
    std::size_t bulk;    // bytes of the show's own data
    bool blocked;        // the write itself fails
    const char* reason;  // empty: written
  } steps[] = {
      {"a write that fails", 1001, true, "refers to a directory"},
      {"a write that works again", 1002, false, ""},
      {"a show larger than a preset may hold", static_cast<std::size_t>(kMaxPresetBytes) + 1, false,
       "more than the 64 MiB a preset may hold"},
      {"a write that fails after it", 1003, true, "refers to a directory"},
      {"written once more", 1004, false, ""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.blocked) {
      QFile::remove(presets.lastPresetPath());
      ASSERT_TRUE(QDir().mkpath(blocker));
    } else {
      QDir().rmdir(blocker);
      QDir().rmdir(presets.lastPresetPath());
    }
    told.clear();
    Store::get().production.ext = nlohmann::json{{"bulk", std::string(s.bulk, 'b')}};
    Store::get().production.unsaved = true;
    presets.autosave();
    processPending();
    const QString problem = presets.lastPresetProblem();
    const bool written = *s.reason == '\0';
    EXPECT_EQ(problem.isEmpty(), written) << problem.toStdString();
    EXPECT_TRUE(problem.contains(s.reason)) << problem.toStdString();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told.front(), problem);
    if (written) {
      EXPECT_TRUE(readFile(presets.lastPresetPath()).contains(QByteArray(1000, 'b')));
    }
  }
  QObject::disconnect(listening);
  Store::get().production = ProductionState();
}

}  // namespace
}  // namespace brv::test
