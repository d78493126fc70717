/*
 * Checks the start-up helpers at two levels. Pure decisions such as crash recovery, window
 * placement, proxy flags and option parsing are run through tables of inputs and expected results,
 * while the marker file, the hand-over socket and thread priorities are tried on the real system
 * and read back. Much of what is touched belongs to the whole process: the store, the message
 * handler, the working folder and nice values. Tests that lower the whole program therefore do it
 * in a forked child, which reports through its exit code, and tests of a single role take it in a
 * short-lived thread.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "app/paths.h"
#include "app/registries/running_parts.h"
#include "app/startup/command_line.h"
#include "app/startup/crash_recovery.h"
#include "app/startup/process_priority.h"
#include "app/startup/single_instance.h"
#include "app/startup/web_proxy.h"
#include "app/startup/window_placement.h"
#include "app/store.h"
#include "app/thread_role.h"
#include "test_support.h"

using namespace brv;

namespace {

// Collects the warnings logged while it lives.
struct StartupWarningRecorder {
  // Static because a Qt message handler is a plain function pointer: the lambda below can capture
  // nothing and reaches the list only this way. All recorders share this one list, so two alive at
  // once would mix their lines.
  static inline brv::test::LockedLines seen;
  QtMessageHandler previous;
  StartupWarningRecorder() {
    // Emptied before the handler goes in, so lines left by an earlier recorder are not counted.
    seen.clear();
    // The earlier handler is kept for the destructor but not called meanwhile: while a recorder
    // lives, messages of other types are dropped.
    previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
          if (type == QtWarningMsg) seen << text;
        });
  }
  ~StartupWarningRecorder() { qInstallMessageHandler(previous); }
};

}  // namespace

// The rows fix an order of precedence. A preset argument beats everything, then the option to open
// the last preset beats recovery, and only then does a found marker count. Recovery also needs a
// last preset on disk: a marker without one gives Nothing. The RecoverLast row alone asks for the
// recovered mark, which is what lets the following start tell a second abnormal end
// (RecoveredTwice) from a first.
TEST(CrashRecovery, DecisionTable) {
  struct Case {
    bool marker, recovered, lastExists, openLast;
    const char* preset;
    StartAction action;
    bool markRecovered;
  } cases[] = {
      {false, false, true, false, "", StartAction::Nothing, false},
      {true, false, true, false, "", StartAction::RecoverLast, true},
      {true, true, true, false, "", StartAction::RecoveredTwice, false},
      {true, false, false, false, "", StartAction::Nothing, false},
      {true, false, true, true, "", StartAction::OpenLast, false},
      {false, false, false, true, "", StartAction::OpenLast, false},
      {true, false, true, false, "a.brvp", StartAction::OpenPreset, false},
      {true, true, true, true, "a.brvp", StartAction::OpenPreset, false},
  };
  for (const auto& c : cases) {
    RecoveryInput in;
    in.markerFound = c.marker;
    in.wasRecovery = c.recovered;
    in.lastPresetExists = c.lastExists;
    in.openLast = c.openLast;
    in.presetArg = c.preset;
    const RecoveryDecision d = decideRecovery(in);
    // The inputs are streamed after the check because the rows have no name: a failure then shows
    // which combination it was.
    EXPECT_EQ(d.action, c.action) << c.marker << c.recovered << c.lastExists << c.openLast
                                  << c.preset;
    EXPECT_EQ(d.markRecovered, c.markRecovered);
  }
}

// Goes through the marker's life in a temporary data folder: absent, written, overwritten,
// removed. An absent marker reads as empty text rather than as an error.
TEST(CrashRecovery, MarkerFile) {
  QTemporaryDir dir;
  Paths::setDataDirOverride(dir.path());
  EXPECT_FALSE(runningMarkerExists());
  EXPECT_EQ(readRunningMarker(), "");
  ASSERT_TRUE(writeRunningMarker(1234, true));
  EXPECT_EQ(readRunningMarker(), "1234 recovered");
  // The second write replaces the first: had it been appended, or had the old text been kept, "
  // recovered" would still be there.
  ASSERT_TRUE(writeRunningMarker(1234, false));
  EXPECT_EQ(readRunningMarker(), "1234");
  removeRunningMarker();
  EXPECT_FALSE(runningMarkerExists());
}

// What runs is kept in the marker, so that the notice after an abnormal end
// says what is off now: the recording, each stream, the play list and a
// feature's part (the running rundown). A name with "recovered" in it does
// not make the run a recovery's.
TEST(CrashRecovery, TheMarkerKeepsWhatRunsAndTheNoticeSaysItIsOff) {
  QTemporaryDir dir;
  Paths::setDataDirOverride(dir.path());
  // A reference into the shared store, so the flags set below are seen by RunningParts::now(). The
  // line after it takes a copy, from which they are put back.
  OutputStatus& outputs = Store::get().production.outputStatus;
  const OutputStatus before = outputs;
  outputs.recording = true;
  // Streams are counted from one in the text: index 1 is reported as "stream 2".
  outputs.streaming[1] = true;
  outputs.playList = true;
  // The text is chosen to be awkward: it holds the word "Recovered", which must not pass for the
  // recovery mark, and a line break, which must not split the entry in two.
  RunningParts::add("test",
                    [] { return QStringLiteral("the running rundown (2/3 Recovered\nfunds)"); });
  const QStringList running = RunningParts::now();
  // The part and the flags are taken back before the first ASSERT, since a failing ASSERT leaves
  // the test at once and would hand the changed store on to later tests.
  RunningParts::remove("test");
  outputs = before;
  ASSERT_EQ(running, (QStringList{"the recording", "stream 2", "the play list",
                                  "the running rundown (2/3 Recovered\nfunds)"}));
  ASSERT_TRUE(writeRunningMarker(1234, false, running));
  const QString marker = readRunningMarker();
  EXPECT_FALSE(markerSaysRecovered(marker));
  // The list comes back with the same four entries, in order. The one difference is the line break
  // inside the last, now a blank: "Recovered\nfunds" is read as "Recovered funds".
  EXPECT_EQ(markerRunning(marker), (QStringList{"the recording", "stream 2", "the play list",
                                                "the running rundown (2/3 Recovered funds)"}));
  // Written again without a list: the recovery mark is now found, and nothing of the earlier list
  // remains.
  ASSERT_TRUE(writeRunningMarker(1234, true));
  EXPECT_TRUE(markerSaysRecovered(readRunningMarker()));
  EXPECT_TRUE(markerRunning(readRunningMarker()).isEmpty());

  const QStringList off{"the recording", "stream 2", "the running rundown (2/3 Interview)"};
  // Both notices must carry the same sentence, with the entries joined by commas in the order
  // given. Without a list, as checked after the loop, the sentence is left out altogether.
  for (const QString& notice : {recoverToast(std::nullopt, off), recoveredTwiceToast("", off)})
    EXPECT_TRUE(notice.contains(
        ". Off now, running when it ended: the recording, stream 2, the running rundown (2/3 "
        "Interview)"))
        << notice.toStdString();
  EXPECT_FALSE(recoverToast(std::nullopt).contains("Off now"));
  removeRunningMarker();
}

TEST(SingleInstance, NamesAndMessages) {
  const QString name = instanceServerName("/tmp/x");
  EXPECT_TRUE(name.startsWith("Brivane-"));
  // "Brivane-" is 8 characters long and 16 more follow, whatever the length of the folder's path.
  EXPECT_EQ(name.size(), 8 + 16);
  // Lowering the whole name and putting back the capital of the prefix must change nothing, which
  // holds only if the 16 characters after it have no capitals.
  EXPECT_EQ(name, name.toLower().replace("brivane-", "Brivane-"));
  EXPECT_NE(name, instanceServerName("/tmp/y"));
  // One folder, however it is written, is one instance; one relative path
  // from two working folders is two.
  QTemporaryDir dir;
  QDir(dir.path()).mkpath("a/data");
  QDir(dir.path()).mkpath("b/data");
  const QString data = dir.filePath("a/data");
  EXPECT_EQ(instanceServerName(data), instanceServerName(dir.filePath("a/./data/")));
  EXPECT_EQ(instanceServerName(data), instanceServerName(dir.filePath("b/../a/data")));
  // The working folder belongs to the whole process. Both names are worked out first and the
  // folder is put back before anything is checked, so a failed check cannot leave later tests in
  // another folder.
  const QString cwd = QDir::currentPath();
  QDir::setCurrent(dir.filePath("a"));
  const QString fromA = instanceServerName("data");
  QDir::setCurrent(dir.filePath("b"));
  const QString fromB = instanceServerName("data");
  QDir::setCurrent(cwd);
  EXPECT_EQ(fromA, instanceServerName(data));
  EXPECT_NE(fromA, fromB);
  // With no preset and no files the message is still one line break, not empty bytes. The parser
  // turns that back into an empty list, as the last check here shows.
  EXPECT_EQ(handOverMessage("", {}), QByteArray("\n"));
  EXPECT_EQ(handOverMessage("X", {"A", "B"}), QByteArray("X\nA\nB\n"));
  // Blanks around a path are cut and empty lines skipped, and the last line needs no line break: "
  // A " becomes "A", and the two empty lines before "B" add nothing.
  EXPECT_EQ(parseHandOver("X\n  A \n\n\nB"), (QStringList{"X", "A", "B"}));
  EXPECT_TRUE(parseHandOver("\n").isEmpty());
}

TEST(SingleInstance, SecondStartHandsOverToTheFirst) {
  QTemporaryDir dir;
  const QString name = instanceServerName(dir.path());
  int raised = 0;
  QStringList opened;
  // The first callback asks for the window to be raised, the second gets the paths. The server
  // lives in this thread, so its callbacks run while waitFor below lets events through.
  SingleInstanceServer server(
      name, [&] { ++raised; }, [&](const QStringList& paths) { opened = paths; });
  ASSERT_TRUE(server.listening());
  // The hand-over blocks while it connects, so it runs in a helper thread.
  bool handed = false;
  std::thread client([&] { handed = handOverToRunningInstance(name, "X\nA\nB\n"); });
  ASSERT_TRUE(brv::test::waitFor([&] { return !opened.isEmpty(); }));
  client.join();
  // Read only after the join: the helper thread writes this flag, and before the join the two
  // threads would race for it.
  EXPECT_TRUE(handed);
  EXPECT_GE(raised, 1);
  EXPECT_EQ(opened, (QStringList{"X", "A", "B"}));
  EXPECT_FALSE(handOverToRunningInstance(instanceServerName(dir.path() + "/other"), "\n"))
      << "another data folder has no instance";
}

// A start without files still has to reach the first instance and bring its window forward, but
// must not call the open callback, not even with an empty list.
TEST(SingleInstance, SecondStartWithoutFilesOnlyRaisesTheWindow) {
  QTemporaryDir dir;
  const QString name = instanceServerName(dir.path());
  int raised = 0, openCalls = 0;
  SingleInstanceServer server(
      name, [&] { ++raised; }, [&](const QStringList&) { ++openCalls; });
  ASSERT_TRUE(server.listening());
  bool handed = false;
  std::thread client(
      [&] { handed = handOverToRunningInstance(name, handOverMessage("", QStringList())); });
  // Waits for the raise, as there is no opened path to wait for in this case.
  ASSERT_TRUE(brv::test::waitFor([&] { return raised > 0; }));
  client.join();
  // One more round of events, so that a second raise or a late open call would have happened
  // before the counts are checked.
  brv::test::processPending();
  EXPECT_TRUE(handed);
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(openCalls, 0) << "nothing to open";
}

// A saved window is restored only if remembering is on, it is more than 200 wide and 150 high, and
// the middle of its title bar is on a screen. That point lies half the width along and 20 below
// the top: x 1600 with width 800 gives 2000, off a 1920 screen; y -30 gives -10, off; y -20 gives
// 0, just on.
TEST(Startup, WindowPlacement) {
  const QRect screen(0, 0, 1920, 1080);
  struct Case {
    const char* what;
    bool remember, startMaximised;
    std::optional<WindowGeometry> saved;
    bool restored, maximised;
  } cases[] = {
      {"nothing saved, start maximised", true, true, std::nullopt, false, true},
      {"nothing saved, start normal", true, false, std::nullopt, false, false},
      {"saved normal window", true, false, WindowGeometry{100, 100, 800, 600, false}, true, false},
      {"saved maximised window", true, false, WindowGeometry{100, 100, 800, 600, true}, true, true},
      {"start maximised wins", true, true, WindowGeometry{100, 100, 800, 600, false}, true, true},
      {"not remembered", false, false, WindowGeometry{100, 100, 800, 600, true}, false, false},
      {"200 wide is too narrow", true, false, WindowGeometry{100, 100, 200, 600, true}, false,
       false},
      {"150 high is too low", true, true, WindowGeometry{100, 100, 800, 150, false}, false, true},
      {"201 by 151 is enough", true, false, WindowGeometry{100, 100, 201, 151, false}, true, false},
      {"title bar right of the screen", true, false, WindowGeometry{1600, 100, 800, 600, true},
       false, false},
      {"title bar above the screen", true, false, WindowGeometry{100, -30, 800, 600, false}, false,
       false},
      {"title bar just on the screen", true, false, WindowGeometry{100, -20, 800, 600, false}, true,
       false},
  };
  for (const Case& c : cases) {
    AppSettings settings;
    settings.options.rememberWindow = c.remember;
    settings.options.startMaximised = c.startMaximised;
    settings.window = c.saved;
    // The screen test is passed in as a function, so the decision needs no display: here one fixed
    // rectangle answers for the screens.
    const WindowPlacement placement =
        decideWindowPlacement(settings, [&](const QPoint& p) { return screen.contains(p); });
    EXPECT_EQ(placement.geometry.has_value(), c.restored) << c.what;
    // Maximised is judged apart from the geometry. A window too low to restore still starts
    // maximised if that option is on, while a saved maximised state counts only where the saved
    // window is restored.
    EXPECT_EQ(placement.maximised, c.maximised) << c.what;
    // The second half of the condition keeps a wrong result from being dereferenced: the check
    // above has then reported it already, and the loop goes on to the other rows.
    if (c.restored && placement.geometry) {
      EXPECT_EQ(*placement.geometry, QRect(c.saved->x, c.saved->y, c.saved->width, c.saved->height))
          << c.what;
    }
  }

  // The probe is the middle of the title bar, halved as integers.
  AppSettings settings;
  // The odd width shows the halving: 801 / 2 is 400, so the point is x 10 + 400 = 410 and y 30 +
  // 20 = 50.
  settings.window = WindowGeometry{10, 30, 801, 600, false};
  QPoint probe;
  decideWindowPlacement(settings, [&](const QPoint& p) {
    probe = p;
    return true;
  });
  EXPECT_EQ(probe, QPoint(10 + 400, 50));
}

// applyPriority gets its remembered value and the function that sets the nice value from the
// caller, so refusals can be played here without touching the real process.
TEST(Startup, RefusedPriorityRaiseWarnsOnce) {
  const StartupWarningRecorder recorder;
  std::vector<int> niceValues;
  const auto refuseAll = [&](int nice) {
    niceValues.push_back(nice);
    return false;
  };
  struct Case {
    const char* priority;
    int nice;
    bool warns;
  } cases[] = {{"High", -10, true},        {"AboveNormal", -5, true}, {"Normal", 0, false},
               {"BelowNormal", 10, false}, {"Idle", 19, false},       {"high", 0, false}};
  for (const Case& c : cases) {
    // A fresh, empty value for each row: the first call sees a change and applies it, the second
    // finds the same name and must not try again.
    std::string lastApplied;
    niceValues.clear();
    StartupWarningRecorder::seen.clear();
    applyPriority(c.priority, lastApplied, refuseAll);
    applyPriority(c.priority, lastApplied, refuseAll);
    EXPECT_EQ(niceValues, std::vector<int>{c.nice})
        << c.priority << ": the same value again does nothing";
    // The name is remembered even when the system refused it. Were it kept only on success, each
    // later call would try and warn again.
    EXPECT_EQ(lastApplied, c.priority);
    // Only the raises, with a nice value below 0, warn when refused. For 0 and above a refusal
    // stays silent, as does the unknown name "high", which is treated like Normal.
    if (c.warns) {
      ASSERT_EQ(StartupWarningRecorder::seen.all().size(), 1) << c.priority;
      EXPECT_EQ(StartupWarningRecorder::seen.all()[0],
                QString("Application Priority %1 needs administrator rights on this system")
                    .arg(c.priority));
    } else {
      EXPECT_TRUE(StartupWarningRecorder::seen.all().isEmpty()) << c.priority;
    }
  }

  // An accepted raise says nothing; a change of value applies again.
  std::string lastApplied;
  StartupWarningRecorder::seen.clear();
  // High is accepted and Normal is refused without a word, since its value is 0. The second High
  // differs from the remembered Normal, so it is tried again and gives the one warning counted
  // below.
  applyPriority("High", lastApplied, [](int) { return true; });
  applyPriority("Normal", lastApplied, refuseAll);
  applyPriority("High", lastApplied, refuseAll);
  EXPECT_EQ(StartupWarningRecorder::seen.all().size(), 1);
}

// Flags are made only from a complete and exact setting: type "http" or "socks5" in lower case, a
// host that is not empty, and a numeric port from 1 to 65535. Anything else gives an empty text
// instead of part of the flags. The host with a blank in it is turned down because the flags are
// separated by blanks: the rest of it would be read as a switch of its own.
TEST(WebProxy, FlagsTable) {
  struct Case {
    const char* ext;
    const char* flags;
  } cases[] = {
      {R"({"browser":{"proxy":{"type":"socks5","host":"H","port":1080}}})",
       "--proxy-server=socks5://H:1080 --proxy-bypass-list=<local>"},
      {R"({"browser":{"proxy":{"type":"http","host":"10.0.0.1","port":65535}}})",
       "--proxy-server=http://10.0.0.1:65535 --proxy-bypass-list=<local>"},
      {R"({"browser":{"proxy":{"type":"socks5","host":"H","port":0}}})", ""},
      {R"({"browser":{"proxy":{"type":"socks5","host":"","port":1080}}})", ""},
      {R"({"browser":{"proxy":{"type":"ftp","host":"H","port":1080}}})", ""},
      {R"({"browser":{"proxy":{"type":"HTTP","host":"H","port":1080}}})", ""},
      {R"({"browser":{"proxy":{"type":"http","host":"H","port":70000}}})", ""},
      {R"({"browser":{"proxy":{"type":"http","host":"H --no-sandbox","port":80}}})", ""},
      {R"({"browser":{"proxy":{"type":"http","host":"H","port":"80"}}})", ""},
      {R"({"browser":{"proxy":"http://H:80"}})", ""},
      {R"({"browser":5})", ""},
      {R"([])", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(webProxyFlags(json::parse(c.ext)), c.flags) << c.ext;

  // Flags already in the environment must survive: the proxy's are added after them with a blank
  // between.
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--old");
  applyWebProxy(json::parse(cases[0].ext));
  EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"),
            "--old --proxy-server=socks5://H:1080 --proxy-bypass-list=<local>");
}

TEST(Startup, PriorityAndEvalWait) {
  EXPECT_EQ(niceForPriority("Idle"), 19);
  EXPECT_EQ(niceForPriority("BelowNormal"), 10);
  EXPECT_EQ(niceForPriority("AboveNormal"), -5);
  EXPECT_EQ(niceForPriority("High"), -10);
  EXPECT_EQ(niceForPriority("Normal"), 0);
  // Names are matched by exact case; one that is not known gets Normal's 0.
  EXPECT_EQ(niceForPriority("high"), 0);
  EXPECT_EQ(parseEvalWait("250"), 250);
  EXPECT_EQ(parseEvalWait("abc"), 0);
  // The number is too large for a 32-bit int and gives 0, as text that is no number does, rather
  // than a value cut to size.
  EXPECT_EQ(parseEvalWait("99999999999"), 0);
}

TEST(Startup, CommandLine) {
  QCommandLineParser parser;
  defineOptions(parser);
  // parse() only reports what it finds, where process() would end the program on an error. The
  // first entry is the program's name and is not taken as a file.
  ASSERT_TRUE(parser.parse({"brivane", "--user-data", "/d", "--eval-wait", "abc", "--preset",
                            "p.brvp", "a.brvp", "b.brvp", "--quit-after-snapshot"}));
  const StartupOptions o = readOptions(parser);
  EXPECT_EQ(o.userData, "/d");
  // An option given with a bad value is not the same as one left out: "abc" gives 0, while the
  // second parser below, without the option, gives the default of 1500.
  EXPECT_EQ(o.evalWaitMs, 0);
  EXPECT_TRUE(o.quitAfterSnapshot);
  EXPECT_EQ(o.presetArg(), "p.brvp") << "only the preset option is opened at start";
  EXPECT_EQ(o.files, (QStringList{"a.brvp", "b.brvp"}));

  QCommandLineParser defaults;
  defineOptions(defaults);
  ASSERT_TRUE(defaults.parse({"brivane", "x.brvp"}));
  const StartupOptions d = readOptions(defaults);
  EXPECT_EQ(d.evalWaitMs, 1500);
  // Without the preset option the first positional file takes its place.
  EXPECT_EQ(d.presetArg(), "x.brvp");
}

// The process's own arguments are judged before any application object:
// the window system's options are left to it, ours are checked.
TEST(Startup, CommandLineJudgedBeforeTheDisplay) {
  struct Case {
    std::vector<std::string> args;
    // No value means that the start may go on; a value is the exit code to end with.
    std::optional<int> answer;
  };
  // Options of the window system are passed over together with their values, with one dash or two,
  // so "offscreen" and ":7" are not judged as ours. After a bare "--" even "-platform" is a file
  // name. Unknown options and options of ours without their value are answered with 2.
  const Case cases[] = {
      {{"brivane"}, std::nullopt},
      {{"brivane", "--user-data", "/d", "show.brvp"}, std::nullopt},
      {{"brivane", "-platform", "offscreen", "--user-data=/d"}, std::nullopt},
      {{"brivane", "--display", ":7", "-style=Fusion", "-reverse", "x.brvp"}, std::nullopt},
      {{"brivane", "--", "-platform"}, std::nullopt},
      {{"brivane", "--bogus"}, 2},
      {{"brivane", "--version"}, 2},
      {{"brivane", "--user-data"}, 2},
      {{"brivane", "-platform", "offscreen", "--eval"}, 2},
  };
  for (const Case& c : cases) {
    // argv needs writable characters, which the const table cannot give. The pointers stay good
    // because the copied strings are not changed after they are taken.
    std::vector<std::string> copies = c.args;
    std::vector<char*> argv;
    for (std::string& a : copies) argv.push_back(a.data());
    EXPECT_EQ(refuseBadOptions(static_cast<int>(argv.size()), argv.data()), c.answer)
        << c.args.back();
  }
}

// A library's worker threads, found by name, take the Interactive role; a
// thread of another name keeps its priority.
TEST(ThreadRole, ThreadsNamedByAPrefixTakeTheInteractiveRole) {
  // On Linux getpriority with a thread's id tells the nice value of that one thread, not of the
  // whole process. The checks of single threads from here on rest on this.
  const auto tid = [] { return static_cast<id_t>(::syscall(SYS_gettid)); };
  int interactive = 0;
  // Measured in a thread of its own, so the test's thread keeps its priority. The result is
  // compared instead of a fixed number, because what a role achieves depends on whether raising is
  // allowed.
  std::thread([&] {
    setThreadRole(ThreadRole::Interactive, 0);
    interactive = ::getpriority(PRIO_PROCESS, tid());
  }).join();
  const int ordinary = ::getpriority(PRIO_PROCESS, tid());
  // 0 is no thread's id and stands for "not there yet". Each thread sets its name before it stores
  // its id, so once both ids are seen both names can be found.
  std::atomic<id_t> worker{0}, other{0};
  std::atomic<bool> release{false};
  const auto park = [&](const char* name, std::atomic<id_t>& id) {
    pthread_setname_np(pthread_self(), name);
    id = tid();
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  // Linux allows thread names of at most 15 characters and refuses longer ones, so a new name here
  // has to stay short.
  std::thread a(park, "brvtest-work", std::ref(worker));
  std::thread b(park, "brvother-work", std::ref(other));
  while (worker == 0 || other == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  raiseThreadsNamed("brvtest-");
  EXPECT_EQ(::getpriority(PRIO_PROCESS, worker), interactive);
  EXPECT_EQ(::getpriority(PRIO_PROCESS, other), ordinary);
  // Let go only after both priorities were read: a thread that has ended has none to ask for.
  release = true;
  a.join();
  b.join();
}

namespace {

// Each thread's nice value as /proc shows it (the stat line's 19th field),
// by thread id.
std::map<long, int> threadNiceValues() {
  std::map<long, int> out;
  // The kernel lists one folder for each thread of the process, named by the thread's id.
  for (const QString& tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile stat("/proc/self/task/" + tid + "/stat");
    // A thread may end between the listing and this line; it is then left out.
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray line = stat.readAll();
    // The name in parentheses may hold blanks: the fields after it count.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // What follows the name starts at the 3rd field, so the 19th has index 19 - 3 = 16. The size
    // check skips a line that was cut short.
    if (fields.size() > 16) out[tid.toLong()] = fields[16].toInt();
  }
  return out;
}

}  // namespace

// The process priority setting puts the whole program behind other
// programs' work: every thread it has (the GUI thread raised for its role,
// an encoder's raised thread, an ordinary one) and every thread it makes
// after, from any of them. Run in a child process, whose priority nobody
// needs back.
TEST(ProcessPriority, BelowNormalAndIdleReachEveryThread) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer cannot follow threads made in a child forked from a process "
                  "with threads";
#endif
  Store::get();  // made before the fork, in the parent
  // Each priority gets its own child of the unchanged parent, so Idle is not measured on top of
  // BelowNormal.
  for (const auto& [priority, nice] : {std::pair{"BelowNormal", 10}, std::pair{"Idle", 19}}) {
    SCOPED_TRACE(priority);
    // The child starts with a copy of this thread alone, and of the memory: its changes to the
    // store and to nice values do not reach the parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::atomic<bool> done{false};
      // -100 lies outside the nice range of -20 to 19, so it can only mean "not measured yet".
      std::atomic<int> madeByEncoder{-100};
      std::atomic<bool> startOne{false};
      setThreadRole(ThreadRole::Gui, 0);
      std::thread ordinary([&] {
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      });
      std::thread encoder([&] {
        // The role is taken before the wait, and the inner thread is made only after startOne: it
        // shows what a thread inherits from a raised one once the priority has changed.
        setThreadRole(ThreadRole::Encoding, 0);
        while (!startOne) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::thread([&] {
          madeByEncoder = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
        }).join();
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      });
      Store::get().settings.performance.priority = priority;
      // Takes no argument: the value set in the store on the line before is what it applies.
      applyProcessPriority();
      startOne = true;
      int madeByGui = -100, encoderAgain = -100;
      std::thread([&] {
        madeByGui = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
        // A role taken after the change keeps the thread where the setting put it.
        setThreadRole(ThreadRole::Encoding, 0);
        encoderAgain = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
      }).join();
      while (madeByEncoder == -100) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // Taken while the ordinary thread and the encoder are still held by done, so they appear in
      // the list along with the GUI thread.
      const std::map<long, int> seen = threadNiceValues();
      // Failures are counted by hand, because a failed EXPECT in the child would not be known to
      // the parent: only the exit code gets there.
      int failures = 0;
      for (const auto& [tid, value] : seen)
        if (value != nice) {
          std::fprintf(stderr, "thread %ld has nice %d, not %d\n", tid, value, nice);
          ++failures;
        }
      // Guards the loop above, which would find nothing wrong in an empty or partial list. The
      // main thread, the ordinary one and the encoder must be there.
      if (seen.size() < 3) ++failures;
      for (const int made : {madeByGui, madeByEncoder.load(), encoderAgain})
        if (made != nice) {
          std::fprintf(stderr, "a thread made after the change has nice %d, not %d\n", made, nice);
          ++failures;
        }
      // Has to come before the joins, as both threads loop until they see it.
      done = true;
      ordinary.join();
      encoder.join();
      // _exit, used so that the child does not run the parent's clean-up, does not flush streams
      // either.
      std::fflush(stderr);
      ::_exit(failures == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so this comes before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's lines above name the threads";
  }
}

// Going from Idle back to Normal gives every thread that took a role its
// place again (a render thread ahead of ordinary work, a decode just behind
// the encoder), as a start at Normal would, without a restart.
TEST(ProcessPriority, BackToNormalGivesTheRolesTheirPlaceAgain) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer cannot follow threads made in a child forked from a process "
                  "with threads";
#endif
  Store::get();  // made before the fork, in the parent
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::atomic<bool> done{false};
    const ThreadRole roles[] = {ThreadRole::Interactive, ThreadRole::Encoding, ThreadRole::Decoding,
                                ThreadRole::MultiviewDecoding};
    // Each thread stores its id after taking its role, so waiting for ids other than 0 also means
    // that the roles are in place before the first measurement.
    std::atomic<id_t> tids[4] = {0, 0, 0, 0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
      threads.emplace_back([&, i] {
        setThreadRole(roles[i], 0);
        tids[i] = static_cast<id_t>(::syscall(SYS_gettid));
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      });
    for (auto& tid : tids)
      while (tid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The same four threads are measured three times. The first values are the reference, since
    // where a role puts a thread depends on the system: one placed at 3 has to read 3, then 19,
    // then 3 again.
    int placed[4], idle[4], again[4];
    for (int i = 0; i < 4; ++i) placed[i] = ::getpriority(PRIO_PROCESS, tids[i]);
    Store::get().settings.performance.priority = "Idle";
    applyProcessPriority();
    for (int i = 0; i < 4; ++i) idle[i] = ::getpriority(PRIO_PROCESS, tids[i]);
    Store::get().settings.performance.priority = "Normal";
    applyProcessPriority();
    for (int i = 0; i < 4; ++i) again[i] = ::getpriority(PRIO_PROCESS, tids[i]);
    int failures = 0;
    for (int i = 0; i < 4; ++i)
      if (idle[i] != 19 || again[i] != placed[i]) {
        std::fprintf(stderr, "role %d: nice %d as placed, %d at Idle, %d back at Normal\n", i,
                     placed[i], idle[i], again[i]);
        ++failures;
      }
    done = true;
    for (std::thread& t : threads) t.join();
    std::fflush(stderr);
    ::_exit(failures == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's lines above name the threads";
}

// A program put behind other programs' work (its priority setting, or a
// start under nice) keeps its decoding behind its encoding and interactive
// threads: decoding's privileged place would put it ahead of them all.
TEST(ThreadRole, ALoweredProgramsDecodingStaysBehindItsOtherThreads) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer cannot follow threads made in a child forked from a process "
                  "with threads";
#endif
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Lowers the child before any role is taken, so the roles below are placed in a program that
    // already stands at 5.
    setProcessNice(5);
    // A new thread for each role, so that no role is measured from the place an earlier one left.
    const auto niceOf = [](ThreadRole role) {
      int nice = -100;
      std::thread([&] {
        setThreadRole(role, 0);
        nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
      }).join();
      return nice;
    };
    const int decoding = niceOf(ThreadRole::Decoding), encoding = niceOf(ThreadRole::Encoding),
              interactive = niceOf(ThreadRole::Interactive);
    // A higher nice value means further behind. Encoding 5, interactive 5 and decoding 6 would
    // pass; decoding 4 would be ahead of both and fail, and so would an encoder at 4, which had
    // left the lowered program's place. The exit code below repeats these conditions the other way
    // round.
    if (decoding <= encoding || decoding <= interactive || encoding < 5 || interactive < 5)
      std::fprintf(stderr, "decoding %d, encoding %d, interactive %d\n", decoding, encoding,
                   interactive);
    std::fflush(stderr);
    ::_exit(decoding > encoding && decoding > interactive && encoding >= 5 && interactive >= 5 ? 0
                                                                                               : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's line above names the nice values";
}

// A decode thread runs behind the threads that make and encode the
// pictures: just behind the encoder where raising is allowed, else below
// where it stood, so on either kind of system the renderer goes first.
TEST(ThreadRole, DecodingRunsBehindThePicturesAndTheEncoder) {
  int ordinary = 0, interactive = 0, encoding = 0, decoding = 0;
  std::thread([&] {
    const id_t self = static_cast<id_t>(::syscall(SYS_gettid));
    // Read before the role is taken, as the thread's own starting place is what the last checks
    // compare with.
    ordinary = ::getpriority(PRIO_PROCESS, self);
    setThreadRole(ThreadRole::Decoding, 0);
    decoding = ::getpriority(PRIO_PROCESS, self);
  }).join();
  std::thread([&] {
    setThreadRole(ThreadRole::Interactive, 0);
    interactive = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
  }).join();
  std::thread([&] {
    setThreadRole(ThreadRole::Encoding, 0);
    encoding = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
  }).join();
  EXPECT_GT(decoding, interactive);
  EXPECT_GT(decoding, encoding);
  // Whether raising is allowed is seen from the encoder's result, not asked for. With ordinary 0
  // and encoding -4, decoding must lie from -3 to -1; with both at 0 it must be 1 or more.
  if (encoding < ordinary)
    EXPECT_LT(decoding, ordinary) << "raising is allowed: still ahead of other programs";
  else
    EXPECT_GT(decoding, ordinary);
}

// The decode of a file only a multiview shows runs behind the other decodes,
// and beside them again once it is needed elsewhere, where raising is
// allowed.
TEST(ThreadRole, AMultiviewOnlyDecodeRunsBehindTheOtherDecodes) {
  int ordinary = 0, decoding = 0, multiview = 0, back = 0;
  // One thread changes its role three times, since the point is the move back and not only the
  // place of each role.
  std::thread([&] {
    const id_t self = static_cast<id_t>(::syscall(SYS_gettid));
    ordinary = ::getpriority(PRIO_PROCESS, self);
    setThreadRole(ThreadRole::Decoding, 0);
    decoding = ::getpriority(PRIO_PROCESS, self);
    setThreadRole(ThreadRole::MultiviewDecoding, 0);
    multiview = ::getpriority(PRIO_PROCESS, self);
    setThreadRole(ThreadRole::Decoding, 0);
    back = ::getpriority(PRIO_PROCESS, self);
  }).join();
  EXPECT_GT(multiview, decoding);
  // Where raising is not allowed, a thread once lowered cannot come back, so the last value may
  // stay at the multiview's place but must not be ahead of the first.
  if (decoding < ordinary)
    EXPECT_EQ(back, decoding) << "raising is allowed";
  else
    EXPECT_GE(back, decoding);
}

// The GUI thread, which makes the plan the render thread waits for each
// frame, runs beside the encoder where raising is allowed, and takes the
// role again after its nice value was set anew (a change of the process's
// priority); a thread it starts begins at the ordinary priority, as threads
// it started did before it was raised.
TEST(ThreadRole, TheGuiThreadRunsBesideTheEncoderAndTheThreadsItStartsDoNot) {
  const auto nice = [] {
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
  };
  int ordinary = 0, encoding = 0, gui = 0, again = 0, started = 0;
  std::thread([&] {
    ordinary = nice();
    setThreadRole(ThreadRole::Encoding, 0);
    encoding = nice();
  }).join();
  std::thread([&] {
    setThreadRole(ThreadRole::Gui, 0);
    gui = nice();
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
    // The role is the same as before, but the nice value was moved to 10 behind its back: it must
    // be placed anew and not skipped as already held.
    setThreadRole(ThreadRole::Gui, 0);
    again = nice();
    // On Linux a new thread inherits its maker's nice value, so this shows whether the GUI
    // thread's raise leaks into the threads it starts.
    std::thread([&] { started = nice(); }).join();
  }).join();
  // Still true although the thread that took the role has ended.
  EXPECT_TRUE(guiRoleTaken());
  if (encoding < ordinary) {
    EXPECT_EQ(gui, encoding) << "raising is allowed";
    EXPECT_EQ(again, encoding);
    EXPECT_EQ(started, 0);
  } else {
    // Without the right to raise, the role leaves the thread where it was, and a thread it starts
    // simply has the same value as its maker.
    EXPECT_EQ(gui, ordinary);
    EXPECT_EQ(started, again);
  }
}

TEST(ThreadRole, RealtimeConstraintAndSleep) {
  // The first number is taken times 1,000,000, then times 3 and over 125: 10,000,000 * 3 / 125 =
  // 240,000. The computation is a third of the period and the constraint two thirds.
  RealtimeConstraint a = realtimeConstraint(10, 125, 3);
  EXPECT_EQ(a.period, 240000u);
  EXPECT_EQ(a.computation, 80000u);
  EXPECT_EQ(a.constraint, 160000u);
  RealtimeConstraint b = realtimeConstraint(10, 1, 1);
  EXPECT_EQ(b.period, 10000000u);
  // Thirds are cut, not rounded: two thirds of 10,000,000 are 6,666,666.67 and give 6,666,666.
  EXPECT_EQ(b.computation, 3333333u);
  EXPECT_EQ(b.constraint, 6666666u);
  // Uncapped this would be 10^15, far more than 32 bits hold; the cap of 4,000,000,000 still fits
  // an unsigned 32-bit number.
  EXPECT_EQ(realtimeConstraint(1e9, 1, 1).period, 4000000000u) << "capped";

  // Roles never fail, whatever the process may do.
  std::thread([] {
    setThreadRole(ThreadRole::Realtime, 10);
    setThreadRole(ThreadRole::Interactive, 0);
    setThreadRole(ThreadRole::Gui, 0);
  }).join();
  const auto before = std::chrono::steady_clock::now();
  // A moment already past must return at once: waiting out the 5 seconds' difference would break
  // the limit of one second below.
  sleepUntil(before - std::chrono::seconds(5));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
}
