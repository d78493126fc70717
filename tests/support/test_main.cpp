// Entry of every test executable: a QApplication on the offscreen platform,
// so tests can use timers, signals and widgets without a display, and the
// test environment (BRV_TEST) for every test, run by ctest or by hand.
// Drawing tests run on the xcb platform, on the display that `make test`
// starts; run by hand, a drawing program takes the X display DISPLAY names,
// and without one (or on another platform) its tests skip and say why.
// Each test program keeps the data folder (settings, presets, the secrets
// file) and the user's configuration folder in a folder of its own, removed
// when it ends: ctest runs many programs side by side, and one program's save
// must never write over, or clear the secrets of, another's. Every process a
// test starts (the application, ffmpeg, stand-ins, X servers) ends with the
// program, even when a time limit or kill -9 ends it (program_group.h). A
// test that runs long has a line on standard error every 30 s naming it
// (progress_watch.h), so that a slow test is told from a stuck one. A test
// that leaves the application's look changed fails (AppLookKept). A run
// whose every test skipped ends with status 77.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

#include "app/remote_disk_room.h"
#include "app/session_bus.h"
#include "drawing.h"
#include "port_claims.h"
#include "program_group.h"
#include "progress_watch.h"
#include "test_support.h"

namespace {

// The shared display of a loaded machine can refuse a connection for a
// moment, and Qt's platform plugin then aborts the program at once: wait up
// to ten seconds for it to answer.
bool displayAnswers() {
  for (int attempt = 0; attempt < 40; ++attempt) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool answered = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (answered) return true;
    ::usleep(250'000);
  }
  return false;
}

// Names the running test in the progress lines.
class ProgressPhases : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo& test) override {
    brv::test::setProgressPhase(std::string("the test ") + test.test_suite_name() + "." +
                                test.name());
  }
  void OnTestEnd(const testing::TestInfo& test) override {
    brv::test::setProgressPhase(std::string("after the test ") + test.test_suite_name() + "." +
                                test.name());
  }
};

// The ports a test claimed go back when it ends (port_claims.h).
class PortClaimsEnd : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override { brv::test::releasePortClaims(); }
};

// What a test may change of the whole application's look for itself (its
// style sheet, style, palette, font and override cursor) is as it found it
// when it ends: one that leaves it changed fails, naming what it left, and
// the look is put back, so that the tests after it draw as they would alone.
class AppLookKept : public testing::EmptyTestEventListener {
  struct Look {
    QString sheet, style;
    QPalette palette;
    QFont font;
    bool cursor = false;
  };
  static Look now() {
    return {qApp->styleSheet(), QApplication::style() ? QApplication::style()->name() : QString(),
            QApplication::palette(), QApplication::font(),
            QApplication::overrideCursor() != nullptr};
  }
  void OnTestStart(const testing::TestInfo&) override { before_ = now(); }
  void OnTestEnd(const testing::TestInfo&) override {
    const Look after = now();
    QStringList left;
    if (after.sheet != before_.sheet) {
      left << QString("the application's style sheet (%1 characters, %2 before)")
                  .arg(after.sheet.size())
                  .arg(before_.sheet.size());
      qApp->setStyleSheet(before_.sheet);
    } else if (after.style != before_.style) {
      left << QString("the application's style (%1, %2 before)").arg(after.style, before_.style);
    }
    if (after.palette != before_.palette) {
      left << "the application's palette";
      QApplication::setPalette(before_.palette);
    }
    if (after.font != before_.font) {
      left << QString("the application's font (%1, %2 before)")
                  .arg(after.font.toString(), before_.font.toString());
      QApplication::setFont(before_.font);
    }
    if (after.cursor && !before_.cursor) {
      left << "an override cursor";
      while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    }
    if (!left.isEmpty())
      ADD_FAILURE() << "The test left " << left.join(", ").toStdString()
                    << " changed: the tests after it would see it (put back for them)";
  }
  Look before_;
};

}  // namespace

#if defined(__SANITIZE_THREAD__)
// Qt starts a process by clone(CLONE_VM | CLONE_VFORK): the child runs in the
// parent's memory until it executes the program. ThreadSanitizer takes every
// clone for a fork and, in the child of a process with threads, turns its
// checks off for good (such a child only waits to execute something) - in
// memory the two share, so in the parent: from the first process a thread
// started on, that thread's reads, writes and locks went unchecked (its
// races unseen, the order its locks and joins give lost, so others' reads
// reported against it), and threads made later were left unmodelled. Such
// a clone is made here one of the child's own memory, as Qt makes it when a
// process is given a child modifier (its child works either way), and the
// sanitizer's own handling of it then holds for the child alone.
extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) {
  va_list more;
  va_start(more, arg);
  pid_t* const parentTid = va_arg(more, pid_t*);
  void* const tls = va_arg(more, void*);
  pid_t* const childTid = va_arg(more, pid_t*);
  va_end(more);
  using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
  static const Clone next = reinterpret_cast<Clone>(::dlsym(RTLD_NEXT, "clone"));
  if ((flags & CLONE_VM) && !(flags & CLONE_THREAD)) flags &= ~(CLONE_VM | CLONE_VFORK);
  return next(fn, stack, flags, arg, parentTid, tls, childTid);
}
#endif

namespace brv {
// The program's own, when it links the store: a test program is the local
// harness, whose edits are the operator's.
[[gnu::weak]] void harnessIsTheOperator();
// The program's own, when it links the free-space floor of remote callers'
// writes.
[[gnu::weak]] void setFreeSpaceProbe(FreeSpaceProbe probe);
}  // namespace brv

int main(int argc, char** argv) {
  // First, before any thread: whatever the program starts ends with it.
  brv::test::endChildrenWithProgram();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    const bool screen =
        brv::test::programDraws() && !qEnvironmentVariableIsEmpty("DISPLAY") && displayAnswers();
    qputenv("QT_QPA_PLATFORM", screen ? "xcb" : "offscreen");
  }
  if (qEnvironmentVariableIsEmpty("BRV_TEST")) qputenv("BRV_TEST", "1");
  // As the program does: no library here (Qt's accessibility bridge, a web
  // page's engine) launches a session bus where none exists.
  brv::keepLibrariesFromLaunchingABus();
  // The software renderer starts a drawing thread for each processor of the
  // machine, and every frame waits for the slowest of them: on a busy
  // machine, where each gets a small share of a processor, a drawing test
  // took three times as long as with four threads (which are as fast on a
  // quiet one). The applications a test starts inherit it.
  if (qEnvironmentVariableIsEmpty("LP_NUM_THREADS")) qputenv("LP_NUM_THREADS", "4");
  // A test program that a test starts again (a death test's child, a child
  // that ends without unwinding) keeps its parent's folders.
  std::unique_ptr<QTemporaryDir> dataHome;
  if (qEnvironmentVariableIsEmpty("BRV_TEST_HOME_FOLDERS"))
    dataHome = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/brv-test-data-XXXXXX");
  if (dataHome && dataHome->isValid()) {
    qputenv("XDG_DATA_HOME", dataHome->filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", dataHome->filePath("config").toUtf8());
    qputenv("BRV_TEST_HOME_FOLDERS", dataHome->path().toUtf8());
  }
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new ProgressPhases);
  testing::UnitTest::GetInstance()->listeners().Append(new PortClaimsEnd);
  testing::UnitTest::GetInstance()->listeners().Append(new AppLookKept);
  if (qgetenv("QT_QPA_PLATFORM") == "xcb" && qEnvironmentVariableIsEmpty("DISPLAY")) {
    std::fprintf(stderr,
                 "This test draws and needs an X display: run it through `make test`, which "
                 "starts one Xvfb for the whole run.\n");
    return 1;
  }
  if (qgetenv("QT_QPA_PLATFORM") == "xcb" && !displayAnswers()) {
    std::fprintf(stderr, "The X display %s did not answer in ten seconds.\n", qgetenv("DISPLAY").constData());
    return 1;
  }
  // As the application does: shared contexts and an OpenGL 3.3 core default.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QSurfaceFormat format;
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setSwapInterval(0);
  format.setDepthBufferSize(0);
  QSurfaceFormat::setDefaultFormat(format);
  QApplication app(argc, argv);
  if (brv::harnessIsTheOperator) brv::harnessIsTheOperator();
  // The disk a test writes to has room, however full the machine's disk
  // is: a remote caller's change is refused below the free-space floor
  // (1 GB), and only the tests of that floor give the disk less.
  if (brv::setFreeSpaceProbe) brv::setFreeSpaceProbe(brv::test::diskWithRoom);
  brv::test::skipTestsWithoutScreen();
  brv::test::watchProgress(program_invocation_short_name, 30, 0);
  const int result = RUN_ALL_TESTS();
  // 77 says every test that ran skipped, the status ctest's entries take
  // for a skip: whatever fails after it (a crash on the way out, a
  // sanitizer's report at exit) replaces it, and the entry fails.
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  if (result == 0 && unit.skipped_test_count() > 0 && unit.successful_test_count() == 0) return 77;
  return result;
}
