// A sound server for the tests: the one that answers, else a private
// `pulseaudio -n --daemonize=no` in a temporary folder, which this process
// and the tools it starts (pactl, paplay) then talk to. Tests skip with a
// message when PulseAudio is not installed.
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <vector>

#include "audio/pulse/pulse_client.h"
#include "test_support.h"

namespace brv::test {

class PrivatePulse {
 public:
  PrivatePulse() {
    if (answers()) {
      ok = true;
      return;
    }
    if (QStandardPaths::findExecutable("pulseaudio").isEmpty() ||
        QStandardPaths::findExecutable("pactl").isEmpty()) {
      skip = "PulseAudio (pulseaudio, pulseaudio-utils) is not installed";
      return;
    }
    const QString runtime = dir.path();
    for (const char* name : kEnvironment) saved_.push_back(EnvValue{name, qEnvironmentVariableIsSet(name), qgetenv(name)});
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    qputenv("HOME", runtime.toLocal8Bit());
    qputenv("PULSE_SERVER", ("unix:" + runtime + "/pulse/native").toLocal8Bit());
    server.setProgram("pulseaudio");
    server.setArguments({"-n", "--daemonize=no", "--exit-idle-time=-1", "--log-target=file:" + runtime + "/pa.log",
                         "-L", "module-null-sink sink_name=t rate=48000", "-L", "module-native-protocol-unix"});
    server.setProcessChannelMode(QProcess::ForwardedChannels);
    server.start();
    for (int i = 0; i < 100 && !answers(); ++i) QThread::msleep(50);
    ok = answers();
    if (ok)
      run("pactl", {"set-default-sink", "t"});
    else
      skip = "the private PulseAudio server did not start";
    // The process's sound client connects to this server at its next call.
    brv::pulse::Client::get().forgetServer();
  }
  ~PrivatePulse() {
    if (server.state() != QProcess::NotRunning) {
      server.terminate();  // by its process id, through QProcess
      if (!server.waitForFinished(2000)) server.kill();
    }
    // The rest of the process finds the sound server, the home and the
    // runtime folder it had before (this one's folder is gone).
    for (const EnvValue& v : saved_) {
      if (v.set)
        qputenv(v.name, v.value);
      else
        qunsetenv(v.name);
    }
    if (!saved_.empty()) brv::pulse::Client::get().forgetServer();
  }

  static bool answers() { return run("pactl", {"info"}) == 0; }
  static int run(const QString& program, const QStringList& args, QString* out = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(5000)) {
      p.kill();
      p.waitForFinished();
      return -1;
    }
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }

  QTemporaryDir dir;
  QProcess server;
  bool ok = false;
  std::string skip;

 private:
  static constexpr const char* kEnvironment[] = {"XDG_RUNTIME_DIR", "HOME", "PULSE_SERVER"};
  struct EnvValue {
    const char* name;
    bool set;
    QByteArray value;
  };
  std::vector<EnvValue> saved_;
};

#define BRV_NEED_PULSE(pulse) \
  if (!(pulse).ok) GTEST_SKIP() << (pulse).skip

}  // namespace brv::test
