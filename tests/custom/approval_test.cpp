/*
 * Checks the gate that a custom input's script has to pass before it may run. checkScript says why
 * a script is blocked, whether the operator may be asked about it, and the hash of its content;
 * requestApproval puts the question and calls back after a yes. An answer is remembered for later
 * checks, so the order of the steps in a test matters.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <sys/stat.h>

#include "app/module_ext.h"
#include "custom_test_support.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "sources/custom/approval.h"
#include "sources/custom/custom_functions.h"
#include "state/function_call.h"
#include "ui/ui_kit_support.h"

namespace brv {
namespace {

using custom::checkScript;

TEST(CustomApproval, ScriptsRunOnlyOnceTheOperatorApprovedTheirContent) {
  test::freshProduction();
  QTemporaryDir dir;
  const QString path = test::writeScript(dir, "mine.py", "x = 1\n");
  test::customInput({{"script", path.toStdString()}});
  // Unknown content: blocked, and the operator is asked.
  custom::ScriptCheck check = checkScript("cu", path.toStdString());
  EXPECT_EQ(check.blocked, custom::kNotApproved);
  ASSERT_TRUE(check.askable);
  // Counts the callbacks: the yes raises it to 1 and the later no must leave it there.
  int answered = 0;
  {
    // In place before the request, so that the dialog finds its answer waiting.
    test::ModalAnswers answers({test::press("Yes")});
    custom::requestApproval("cu", path.toStdString(), path, [&] { ++answered; });
    EXPECT_TRUE(test::waitFor([&] { return answers.count() == 1; }));
    EXPECT_TRUE(answers.seen.front().contains(path));
  }
  EXPECT_EQ(answered, 1);
  // Known content runs without a question.
  check = checkScript("cu", path.toStdString());
  EXPECT_TRUE(check.blocked.isEmpty());
  EXPECT_FALSE(check.hash.empty());
  // A changed file asks again; a no is not asked again this run.
  test::writeScript(dir, "mine.py", "x = 2\n");
  check = checkScript("cu", path.toStdString());
  EXPECT_EQ(check.blocked, custom::kNotApproved);
  EXPECT_TRUE(check.askable);
  {
    test::ModalAnswers answers({test::press("No")});
    custom::requestApproval("cu", path.toStdString(), path, [&] { ++answered; });
    EXPECT_TRUE(test::waitFor([&] { return answers.count() == 1; }));
  }
  EXPECT_EQ(answered, 1);
  EXPECT_FALSE(checkScript("cu", path.toStdString()).askable);
}

TEST(CustomApproval, ScriptsBroughtInByARemoteCallerNeverAskAndNeverRun) {
  test::freshProduction();
  Engine engine;
  registerFunctions("Custom", custom::functionDefs());
  // Has to be in place before the call below, as it is how the gate learns where a call came from.
  custom::watchCallers(engine.functions());
  QTemporaryDir dir;
  const QString path = test::writeScript(dir, "evil.py", "open('pwned', 'w')\n");
  test::customInput({{"script", path.toStdString()}});
  // The script is set in the store just as in the first test. This call with a remote origin is
  // what turns an askable script into one that is not.
  engine.functions().execute(makeCall("CustomReload", "Fx"), CallOrigin::Remote);
  const custom::ScriptCheck check = checkScript("cu", path.toStdString());
  EXPECT_EQ(check.blocked, custom::kNotApproved);
  EXPECT_FALSE(check.askable);
  // A yes stands ready, so a dialog that did open would be answered and show up in the count.
  test::ModalAnswers answers({test::press("Yes")});
  custom::requestApproval("cu", path.toStdString(), path, {});
  test::processPending();
  // A second round also catches a dialog queued by an event of the first.
  test::processPending();
  EXPECT_EQ(answers.count(), 0);
  // The engine is local to this test, so the watch ends before it is destroyed.
  custom::stopWatchingCallers(engine.functions());
}

TEST(CustomApproval, ExamplesRunAndOddReferencesAreRefusedBeforeAnyChild) {
  test::freshProduction();
  EXPECT_TRUE(checkScript("cu", "example:invert.py").blocked.isEmpty());
  EXPECT_EQ(checkScript("cu", "example:../../x.py").blocked, "Not an example script: example:../../x.py");
  EXPECT_EQ(checkScript("cu", "example:").blocked, "Not an example script: example:");
  EXPECT_EQ(checkScript("cu", std::string("a\nb.py")).blocked, "Script path refused");
  QTemporaryDir dir;
  const QString fifo = dir.filePath("pipe.py");
  // Opening a pipe that has no writer blocks a reader, so it must be refused by its kind before
  // anything reads it. The name ends in .py like a script's and gives no hint.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  EXPECT_EQ(checkScript("cu", fifo.toStdString()).blocked, "Not a regular file: " + fifo);
}

}  // namespace
}  // namespace brv
