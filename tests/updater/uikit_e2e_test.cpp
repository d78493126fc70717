// The UI kit's shared actions in the running application.
#include <QFile>

#include "app/presets.h"
#include "harness_run.h"
#include "test_support.h"

namespace brv::test {
namespace {

// A preset handed over by a second start must not replace unsaved work
// without asking: Cancel keeps the production and the Last Preset.
TEST(UiKitEndToEnd, HandedOverPresetAsksBeforeReplacingUnsavedWork) {
  BRV_SKIP_WITHOUT_APPLICATION();
  HarnessRun run;
  run.start({"--eval", run.script("handover_unsaved.js")});
  ASSERT_TRUE(run.waitLine("[log] ready"));
  QString ready;
  for (const QString& line : run.lines())
    if (line.startsWith("[log] ready")) ready = line;
  const QStringList parts = ready.split(' ');
  ASSERT_EQ(parts.size(), 3) << ready.toStdString();
  const QString active = parts[2];
  // The Cut changed what the saved file has on air.
  const ProductionState saved =
      Presets::deserialise(readFile(run.path("other.brvp")).toStdString());
  EXPECT_NE(QString::fromStdString(saved.active.value_or("")), active);

  QProcess second;
  second.setProcessEnvironment(appEnvironment());
  second.start(QString(BRV_BINARY_DIR) + "/brivane",
               {"--user-data", run.dir.path(), run.path("other.brvp")});
  ASSERT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(second.exitCode(), 0);

  ASSERT_TRUE(run.waitLine("[modal] Brivane | Do you wish"));
  writeFile(run.path("answered"), "");
  ASSERT_TRUE(run.waitLine("[log] after"));
  const QStringList lines = run.tagged();
  EXPECT_TRUE(lines.contains("[modal] Brivane | Do you wish to save changes to the current "
                             "preset? other | Save, Discard changes, Cancel"))
      << lines.join('\n').toStdString();
  EXPECT_TRUE(lines.contains("[log] after " + active + " other"))
      << lines.join('\n').toStdString();
  const ProductionState last =
      Presets::deserialise(readFile(run.path("last.brvp")).toStdString());
  EXPECT_EQ(QString::fromStdString(last.active.value_or("")), active);
  run.process.terminate();
  EXPECT_EQ(run.finish(), 0);
}

}  // namespace
}  // namespace brv::test
