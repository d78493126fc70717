/*
 * Checks how the Python environment for scripts is made and which interpreter is picked.
 * setupSteps only plans the commands and runSetup carries them out, so most tests hand a shell
 * script in place of Python to both and read the arguments it logged. The last test kills a forked
 * copy of the process during a step and watches the step's own child through /proc.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "custom_test_support.h"
#include "sources/custom/python_env.h"
#include "sources/custom/python_setup.h"

namespace brv {
namespace {

using namespace custom;

// A stand-in python3 that logs its arguments, one call a line, and exits
// with the code in the file "exit" beside it (0 without one).
QString stubPython(const QTemporaryDir& dir) {
  const QString path = dir.filePath("python3");
  const QByteArray folder = QFile::encodeName(dir.path());
  // The stub goes by the position of the arguments: in "-m venv --system-site-packages DIR" the
  // second is venv and the fourth the folder. It copies itself there as bin/python3, so the pip
  // step runs the stub too and logs to the same argv.log, whose path is fixed in the text.
  test::writeFile(path, "#!/bin/sh\necho \"$@\" >> '" + folder + "/argv.log'\n"
                        "echo output of \"$2\"\n"
                        // Makes the environment's interpreter, never outside the folder.
                        "case \"$2:$4\" in venv:'" + folder + "'/*) mkdir -p \"$4/bin\"; cp \"$0\" \"$4/bin/python3\";; esac\n"
                        "exit $(cat '" + folder + "/exit' 2>/dev/null || echo 0)\n");
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

TEST(CustomPythonSetup, StepsInstallOnlyWhatIsMissingWithoutRetries) {
  QTemporaryDir dir;
  const QString python = stubPython(dir);
  const QString env = dir.filePath("python-env");
  EXPECT_TRUE(setupSteps(python, env, true, {}).empty());
  // Without an environment the plan has two steps, and their order matters: the second runs
  // env/bin/python3, which exists only after the first has made it.
  const auto steps = setupSteps(python, env, false, {"scipy"});
  ASSERT_EQ(steps.size(), 2u);
  QStringList lines;
  EXPECT_TRUE(runSetup(steps, [&](const QString& l) { lines << l; }));
  const QStringList argv = QString::fromUtf8(test::readFile(dir.filePath("argv.log"))).trimmed().split('\n');
  ASSERT_EQ(argv.size(), 2) << argv.join(" | ").toStdString();
  EXPECT_EQ(argv[0], "-m venv --system-site-packages " + env);
  EXPECT_EQ(steps[1].program, env + "/bin/python3");
  EXPECT_EQ(steps[1].arguments.join(' '),
            "-m pip install --retries 0 --timeout 10 -- numpy Pillow scipy");
  // The stub echoes its second argument, so this line shows that a step's output reaches the
  // callback.
  EXPECT_TRUE(lines.contains("output of venv"));
  EXPECT_EQ(argv[1], "-m pip install --retries 0 --timeout 10 -- numpy Pillow scipy");
  // With its own interpreter made, only pip runs.
  EXPECT_EQ(setupSteps(python, env, true, {"scipy"}).size(), 1u);
}

TEST(CustomPythonSetup, FailuresAndOddNamesStopTheSetUp) {
  QTemporaryDir dir;
  const QString python = stubPython(dir);
  test::writeFile(dir.filePath("exit"), "3");
  QStringList lines;
  EXPECT_FALSE(runSetup({{python, {"-m", "venv", "--system-site-packages", dir.filePath("env")}}}, [&](const QString& l) { lines << l; }));
  EXPECT_EQ(lines.last(), "Failed with exit code 3");
  for (const char* bad : {"--index-url=http://x", "-e", "a b", "pkg;rm", ""})
    EXPECT_FALSE(validPackageName(bad)) << bad;
  for (const char* good : {"scipy", "opencv-python-headless", "numpy>=1.24", "a.b_c"})
    EXPECT_TRUE(validPackageName(good)) << good;
  // The stub would now succeed and its old log is gone, so a missing log afterwards proves that
  // the step was refused before it was started.
  test::writeFile(dir.filePath("exit"), "0");
  QFile::remove(dir.filePath("argv.log"));
  EXPECT_FALSE(runSetup({{python, {"-m", "pip", "install", "--", "--index-url=http://x"}}}, {}));
  EXPECT_FALSE(QFile::exists(dir.filePath("argv.log")));
  // Commas and spaces both separate names. The order of first appearance is kept and scipy, named
  // on both sides, stays once.
  EXPECT_EQ(mergePackages("scipy, opencv-python-headless", "scipy numpy"),
            "scipy opencv-python-headless numpy");
  EXPECT_TRUE(modulesPresent("/usr/bin/python3"));  // python3-numpy and python3-pil
  EXPECT_FALSE(modulesPresent(python + "-missing"));
}

TEST(CustomPythonSetup, TheInterpreterIsTheSettingThenTheOwnEnvironmentThenTheSystems) {
  QTemporaryDir dir;
  const QString python = stubPython(dir);
  rememberPythonSetting("  " + python + "  ");
  EXPECT_EQ(pythonPath(), python);
  // A setting that names no existing file is passed over for the environment's interpreter, or the
  // system's if there is none.
  rememberPythonSetting(dir.filePath("nothing"));
  EXPECT_EQ(pythonPath(), envPython().isEmpty() ? systemPython() : envPython());
  EXPECT_EQ(systemPython(), "/usr/bin/python3");
  rememberPythonSetting({});
  EXPECT_EQ(scriptFile("example:invert.py"), examplesDir() + "/invert.py");
  EXPECT_TRUE(scriptFile("example:a/b.py").isEmpty());
  EXPECT_EQ(scriptFile("/x/y.py"), "/x/y.py");
  EXPECT_TRUE(exampleScripts().contains(examplesDir() + "/title_card.py"));
}

// An installer step still running when the application is killed (a pip
// that waits on the network) ends with it, and so do its own children.
TEST(CustomPythonSetup, AStepEndsWithTheApplication) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t app = ::fork();
  ASSERT_GE(app, 0);
  if (app == 0) {
    ::close(report[0]);
    // The shell prints the process number of its background sleep and waits, so the step is still
    // running when the callback gets the line. The callback passes the number to the parent and
    // kills its own process with a signal that leaves no chance to clean up.
    runSetup({{"/bin/sh", {"-c", "sleep 300 & echo $!; wait"}}}, [&](const QString& line) {
      bool number = false;
      const pid_t pid = static_cast<pid_t>(line.toLongLong(&number));
      if (!number) return;
      [[maybe_unused]] const ssize_t n = ::write(report[1], &pid, sizeof pid);
      ::raise(SIGKILL);
    });
    ::_exit(3);
  }
  ::close(report[1]);
  pid_t step = 0;
  // The parent has closed its own writing end, so this read ends without data, and does not hang,
  // if the child exits before it reports.
  ASSERT_EQ(::read(report[0], &step, sizeof step), static_cast<ssize_t>(sizeof step));
  ::close(report[0]);
  ::waitpid(app, nullptr, 0);
  ASSERT_GT(step, 0);
  // 30 s is far below the 300 s of the sleep, which therefore cannot pass the test by ending by
  // itself.
  QDeadlineTimer deadline(30000);
  const auto running = [step] {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(step));
    // The state letter follows the command name in brackets. Z is a process that has ended but was
    // not yet collected, so it counts as gone, as does a missing stat file.
    return stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z ");
  };
  while (running() && !deadline.hasExpired()) QThread::msleep(20);
  EXPECT_FALSE(running());
}

}  // namespace
}  // namespace brv
