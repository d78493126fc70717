/*
 * Runs the worker that starts a Python host, exchanges lines of JSON with it and publishes
 * pictures. Rig plays the application: it fills the Shared block, asks for frames while a test
 * waits and collects what is published. Most tests use a small fake host whose answers they
 * choose, the others the shipped host with real scripts. Status and log are read from the hub
 * under the name of the running test, so several Rigs in one test share them.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <chrono>
#include <mutex>
#include <thread>

#include <signal.h>

#include "custom_test_support.h"
#include "engine/sources/video_frame.h"
#include "sources/custom/python_env.h"
#include "sources/custom/runner.h"
#include "sources/custom/status_hub.h"

namespace brv {
namespace {

using namespace custom;

// A stand-in host in plain Python: greets, declares a picture port "in",
// answers config, and runs FRAME for every frame and QUIT on quit.
std::string fakeHost(const std::string& frame, const std::string& quit = "break",
                     const std::string& greeting = R"(send({"t": "hello", "python": "fake", "numpy": "none"}))") {
  // The frame and quit texts are pasted in at a fixed indent, so each must be a single line of
  // Python. cfg is kept for frame code that needs the config message. The ready answer mixes in a
  // numeric kind, a port that is only a string and a control without a type, which the worker has
  // to put up with.
  return R"(import json, os, sys, time
def send(m):
    sys.stdout.write(json.dumps(m) + "\n"); sys.stdout.flush()
)" + greeting + R"(
cfg = {}
for line in sys.stdin:
    m = json.loads(line)
    t = m.get("t")
    if t == "load":
        send({"t": "ready", "ports": [{"name": "in", "kind": 5}, "odd"], "controls": [{"name": "amount"}]})
    elif t == "config":
        cfg = m
        send({"t": "configured"})
    elif t == "frame":
)" + "        " + frame + R"(
    elif t == "quit":
        )" + quit + "\n";
}

// One worker on its own thread, fed a wanted frame every 20 ms while a
// test waits.
class Rig {
 public:
  Rig(const QString& host, const QString& script, Timeouts timeouts = fast())
      : shared_(std::make_shared<Shared>()) {
    // Shared is filled without its lock because the worker thread starts only at the end of the
    // constructor.
    shared_->key = key();
    shared_->width = 64;
    shared_->height = 36;
    shared_->script = script;
    VideoSlot slot;
    slot.name = "in";
    slot.capturing = true;
    slot.fresh = true;
    // A picture of one colour, 64 * 36 pixels of 32, 64, 128, 255, so that looking at the first
    // pixel is enough.
    for (int i = 0; i < 64 * 36; ++i)
      slot.ready.insert(slot.ready.end(), {32, 64, 128, 255});
    shared_->video.push_back(std::move(slot));
    RunnerEnv env;
    env.python = [] { return QStringLiteral("/usr/bin/python3"); };
    env.host = [host] { return host; };
    env.timeouts = timeouts;
    // Called on the worker's thread while the test reads from its own, hence the lock. It captures
    // this, so the worker must have ended before the Rig goes; the destructor sees to that through
    // stop().
    env.publish = [this](std::shared_ptr<VideoFrame> frame) {
      std::lock_guard lock(mutex_);
      last_ = std::move(frame);
      ++published_;
    };
    runner_ = std::make_unique<Runner>(shared_, std::move(env));
    thread_ = std::thread([this] { runner_->run(); });
  }
  ~Rig() { stop(); }

  static Timeouts fast() {
    Timeouts t;
    t.greetingMs = 3000;
    t.frameMs = 2000;
    t.restartMs = 300;
    t.fatalRestartMs = 400;
    return t;
  }
  // Works only while a test runs, since it asks for the current test.
  static std::string key() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  // Polls until done() holds or the time is up, with one last look at the end. Frames are asked
  // for only in here, so nothing new is wanted between two waits. done() is called outside the
  // lock because pid() takes the same mutex.
  bool waitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
      if (timer.elapsed() > ms) return done();
      {
        // As the source's apply does once the GUI thread saw the declarations.
        std::lock_guard lock(shared_->mutex);
        shared_->frameWanted = true;
        shared_->readyAck = shared_->readyCount;
      }
      shared_->wake.notify_all();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  int published() {
    std::lock_guard lock(mutex_);
    return published_;
  }
  // The first pixel of the last picture, or four times -1 before there is one, a value no byte can
  // have.
  std::array<int, 4> pixel() {
    std::lock_guard lock(mutex_);
    if (!last_) return {-1, -1, -1, -1};
    const std::uint8_t* p = last_->data[0];
    return {p[0], p[1], p[2], p[3]};
  }
  long long pid() {
    std::lock_guard lock(shared_->mutex);
    return shared_->pid;
  }
  Status status() { return Hub::get().status(key()); }
  // The state, error and log, for failure messages.
  std::string dump() {
    const Status s = status();
    return s.state + " / " + s.error + "\n" + Hub::get().log(key()).join("\n").toStdString();
  }
  bool logHas(const QString& text) {
    for (const QString& line : Hub::get().log(key()))
      if (line.contains(text)) return true;
    return false;
  }
  // The values and their generation change under one lock, so the worker cannot see one without
  // the other.
  void setValues(const nlohmann::json& values) {
    std::lock_guard lock(shared_->mutex);
    shared_->values = values;
    ++shared_->valuesGeneration;
  }
  // Stops the worker; the milliseconds it took.
  qint64 stop() {
    // The flag is set under the lock and the worker woken after it. A second call, as from the
    // destructor after a test stopped the Rig itself, finds the thread joined and does nothing
    // more.
    QElapsedTimer timer;
    timer.start();
    {
      std::lock_guard lock(shared_->mutex);
      shared_->stop = true;
    }
    shared_->wake.notify_all();
    if (thread_.joinable()) thread_.join();
    return timer.elapsed();
  }

 private:
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<Runner> runner_;
  std::thread thread_;
  std::mutex mutex_;
  std::shared_ptr<const VideoFrame> last_;
  int published_ = 0;
};

const char* kDone = R"(send({"t": "done", "video": 1}))";

class CustomRunner : public ::testing::Test {
 protected:
  // Each call writes the same host.py again. The loops below end one Rig before they write the
  // next host.
  QString host(const std::string& body) { return test::writeScript(dir_, "host.py", body); }
  QString script() { return test::writeScript(dir_, "script.py", "x = 1\n"); }
  QTemporaryDir dir_;
};

TEST_F(CustomRunner, TheShippedHostRunsTheInvertExampleAndTakesNewValues) {
  Rig rig(hostScript(), scriptFile("example:invert.py"));
  // Inverting gives 255 - 32 = 223, 255 - 64 = 191 and 255 - 128 = 127, with the alpha left at
  // 255. An amount of 0 later brings the input colour back.
  ASSERT_TRUE(rig.waitUntil([&] { return rig.pixel()[0] == 223; }, 20000)) << rig.dump();
  EXPECT_EQ(rig.pixel(), (std::array<int, 4>{223, 191, 127, 255}));
  EXPECT_EQ(rig.status().state, "running");
  EXPECT_EQ(rig.status().python.rfind("3.", 0), 0u);
  rig.setValues({{"amount", 0.0}});
  EXPECT_TRUE(rig.waitUntil([&] { return rig.pixel()[0] == 32; }, 10000));
  EXPECT_EQ(rig.pixel(), (std::array<int, 4>{32, 64, 128, 255}));
}

// Every shipped example runs from the examples folder, which holds a copy.py;
// a script of the operator's own beside a copy.py that would break the
// standard module still gets the standard one, and its own helper module.
TEST_F(CustomRunner, EveryExampleLoadsBesideFilesNamedLikeStandardModules) {
  QStringList scripts = exampleScripts();
  ASSERT_FALSE(scripts.isEmpty());
  test::writeScript(dir_, "copy.py",
                    "raise ImportError('the copy.py beside the script was imported')\n");
  test::writeScript(dir_, "card_colour.py", "COLOUR = (10, 20, 30, 255)\n");
  scripts << test::writeScript(dir_, "card.py", R"(import copy
from PIL import Image
import brv
import card_colour
brv.text("title", default="x")
def process(f):
    return Image.new("RGBA", (f.width, f.height), copy.deepcopy(card_colour.COLOUR))
)");
  for (const QString& script : scripts) {
    SCOPED_TRACE(script.toStdString());
    Rig rig(hostScript(), script);
    // The count of pictures starts at 0 with each Rig, while the hub still holds the status of the
    // script before. So the wait goes by the pictures and the status is read after it.
    EXPECT_TRUE(rig.waitUntil([&] { return rig.published() > 0; }, 20000)) << rig.dump();
    EXPECT_EQ(rig.status().state, "running");
    EXPECT_EQ(rig.status().error, "");
  }
}

TEST_F(CustomRunner, FailuresOfTheHostReachTheStatusAndRestartIt) {
  struct Case {
    std::string body;
    std::string error;
  };
  // One failure for each stage: a host that reports a fatal error, one that sleeps far beyond the
  // 3 s allowed for the greeting and one that exits at its first frame. The three texts differ, so
  // a status left by one case cannot satisfy the next.
  const std::vector<Case> cases = {
      {fakeHost(kDone, "break", R"(send({"t": "fatal", "err": "boom", "code": "numpy"}))"),
       "boom\nInput Settings > Custom > Set up Python... installs numpy into Brivane's own Python environment."},
      {fakeHost(kDone, "break", "time.sleep(30)"),
       "Python (/usr/bin/python3) did not start the Brivane host."},
      {fakeHost("sys.exit(3)"), "Python stopped while the script ran (see the log)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    Rig rig(host(c.body), script());
    EXPECT_TRUE(rig.waitUntil([&] { return rig.status().error == c.error; }, 10000))
        << rig.status().error;
    // Started again after its pause: a new process greets or fails again.
    const std::uint64_t revision = rig.status().revision;
    // More than one further status change is needed, so a single late update of the first failure
    // is not taken for a restart.
    EXPECT_TRUE(rig.waitUntil([&] { return rig.status().revision > revision + 1; }, 10000));
  }
}

TEST_F(CustomRunner, StrayLinesBetweenAnswersDoNotDisturbTheExchange) {
  // Ahead of the answer come a line that is not JSON, an array, an unknown type and a line of
  // 10,000,000 characters. The answer itself has members of the wrong type. Three published
  // pictures show that the exchange keeps going past them.
  const std::string frame =
      R"(print("not json"); print("[1, 2]"); send({"t": "other"}); sys.stdout.write("x" * 10000000 + "\n"); send({"t": "done", "video": 1, "premul": "yes", "audio": [], "ms": "slow", "set": 3}))";
  Rig rig(host(fakeHost(frame)), script());
  EXPECT_TRUE(rig.waitUntil([&] { return rig.published() >= 3; }, 20000)) << rig.status().error;
  EXPECT_EQ(rig.status().state, "running");
  EXPECT_TRUE(rig.logHas("over-long"));
}

TEST_F(CustomRunner, APictureOfTheWrongSizeOrACutFileIsDropped) {
  // The first host claims 10x10 for a 64x36 picture. The second cuts the shared file to 100 bytes,
  // where one picture alone needs 64 * 36 * 4 = 9,216.
  for (const std::string& frame :
       {std::string(R"(send({"t": "done", "video": 1, "w": 10, "h": 10}))"),
        std::string(R"(os.truncate(cfg["shm"], 100); send({"t": "done", "video": 1}))")}) {
    Rig rig(host(fakeHost(frame)), script());
    EXPECT_TRUE(rig.waitUntil([&] { return rig.logHas("Dropped a picture"); }, 10000));
    EXPECT_EQ(rig.published(), 0);
  }
}

TEST_F(CustomRunner, AScriptThatNeverAnswersIsRestartedAfterEightSecondsThenThree) {
  Timeouts real;  // the 8 s wait and the 3 s pause as shipped
  Rig rig(host(fakeHost("pass")), script(), real);
  ASSERT_TRUE(rig.waitUntil([&] { return rig.pid() != 0 && rig.status().state == "running"; }, 20000));
  const long long first = rig.pid();
  QElapsedTimer timer;
  timer.start();
  ASSERT_TRUE(rig.waitUntil([&] {
    return rig.status().error == "The script did not answer for 8 seconds; restarting it.";
  }, 30000));
  // The timer starts when the test sees the running state, a little after the worker may have
  // begun its own wait, so the bounds are half a second below 8 s and 3 s.
  EXPECT_GE(timer.elapsed(), 7500);
  ASSERT_TRUE(rig.waitUntil([&] { return rig.pid() != 0 && rig.pid() != first; }, 30000));
  EXPECT_GE(timer.elapsed(), 7500 + 2500);
  EXPECT_TRUE(rig.waitUntil([&] { return rig.status().error == kHangNote; }, 10000));
}

TEST_F(CustomRunner, StoppingAHostThatIgnoresQuitKillsItInTime) {
  // The inserted function never returns and ignores SIGTERM, so neither the quit message nor a
  // polite signal ends this host.
  Rig rig(host(fakeHost(kDone, "signal_ignore_and_wait()") .insert(0,
              "import signal\ndef signal_ignore_and_wait():\n    signal.signal(signal.SIGTERM, signal.SIG_IGN)\n    while True: time.sleep(1)\nimport time\n")),
          script(), Timeouts{});
  ASSERT_TRUE(rig.waitUntil([&] { return rig.published() > 0; }, 20000));
  const long long pid = rig.pid();
  EXPECT_LE(rig.stop(), 2800);
  // Signal 0 only asks whether the process exists. It would still be found if it had ended without
  // being collected, so this checks both.
  EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0);
}

TEST_F(CustomRunner, MissingScriptShowsItsReasonAndKeepsPython) {
  Rig rig(hostScript(), dir_.filePath("later.py"));
  // The file is missing at first, yet the Python process stays up. Once the file is written the
  // worker picks it up without being told.
  EXPECT_TRUE(rig.waitUntil([&] { return rig.status().error == "Script not found: " + dir_.filePath("later.py").toStdString(); }, 15000));
  EXPECT_NE(rig.pid(), 0);
  test::writeScript(dir_, "later.py", "import brv\nbrv.video_in('in')\ndef process(f):\n    return f.video['in']\n");
  EXPECT_TRUE(rig.waitUntil([&] { return rig.published() > 0; }, 15000)) << rig.status().error;
}

}  // namespace
}  // namespace brv
