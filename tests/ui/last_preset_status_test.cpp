// The main window's warning that the Last Preset is not being written: shown
// with its reason while a write fails, gone once one succeeds again.
#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "app/paths.h"
#include "app/preset_document.h"
#include "app/presets.h"
#include "app/store.h"
#include "app/wayback/write_problem.h"
#include "test_support.h"
#include "ui/kit/last_preset_status.h"
#include "ui/kit/wayback_status.h"

namespace brv::test {
namespace {

TEST(LastPresetStatus, ShownWhileTheLastPresetCannotBeWritten) {
  QTemporaryDir dir;
  Paths::setDataDirOverride(dir.path());
  Store::get().production = ProductionState();
  QWidget bar;
  QWidget* status = makeLastPresetStatus(&bar);
  bar.show();
  ASSERT_NE(status, nullptr);
  Presets& presets = Presets::get();
  presets.autosave();
  processPending();
  EXPECT_FALSE(status->isVisible());

  // A folder in the Last Preset's place makes its write fail, for root too.
  const QString blocker = presets.lastPresetPath() + "/blocker";
  struct Step {
    const char* name;
    std::size_t bulk;  // bytes of a show's own data
    bool blocked;      // the write itself fails
    bool written;
    const char* reason;  // in the tooltip when not written
  } steps[] = {
      {"a show larger than a preset may hold", static_cast<std::size_t>(kMaxPresetBytes) + 1, false,
       false, "more than the 64 MiB a preset may hold"},
      {"the same show made small again", 1000, false, true, ""},
      {"a write that fails", 1001, true, false, "cannot be written"},
      {"a write that works again", 1002, false, true, ""},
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
    Store::get().production.ext = nlohmann::json{{"bulk", std::string(s.bulk, 'b')}};
    Store::get().production.unsaved = true;
    presets.autosave();
    processPending();
    EXPECT_EQ(status->isVisible(), !s.written);
    EXPECT_EQ(presets.lastPresetProblem().isEmpty(), s.written);
    if (!s.written) {
      EXPECT_TRUE(status->toolTip().contains(s.reason)) << status->toolTip().toStdString();
    }
    const QByteArray last = readFile(presets.lastPresetPath());
    EXPECT_EQ(last.contains(QByteArray(static_cast<int>(std::min<std::size_t>(s.bulk, 1000)), 'b')),
              s.written);
  }
  Store::get().production = ProductionState();
}

// The way back's warning: shown with errno's words while the store cannot
// write, gone once it writes again.
TEST(WaybackStatus, ShownWhileTheWayBackCannotWrite) {
  QWidget bar;
  QWidget* status = makeWaybackStatus(&bar);
  bar.show();
  ASSERT_NE(status, nullptr);
  WaybackWriteProblem& problem = WaybackWriteProblem::get();
  for (const char* cause : {"Read-only file system", "", "Input/output error", ""}) {
    SCOPED_TRACE(cause);
    problem.report(cause);
    processPending();
    EXPECT_EQ(status->isVisible(), *cause != 0);
    EXPECT_EQ(status->toolTip().contains(cause) && !status->toolTip().isEmpty(), *cause != 0);
  }
}

}  // namespace
}  // namespace brv::test
