// The supervisor of the fly-through worker: a Python script run as a child
// process that renders fly-throughs and solves camera calibrations. It
// finds the interpreter, starts the child on first need, holds commands
// back until the worker says "hello", matches replies to requests by
// number and turns every failure of the process into error replies, so a
// requester always gets exactly one final reply. GUI thread only.
//
// The protocol: one JSON object per line each way. Commands carry "cmd"
// (and "id", given by send); replies carry "event" (and the request's "id").
#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

namespace brv {

class ChildGuard;

class FlyWorker : public QObject {
  Q_OBJECT

 public:
  enum State { NotRunning = 0, Starting = 1, Ready = 2, PackagesMissing = 3, Failed = 4 };
  using Handler = std::function<void(const nlohmann::json&)>;

  // The longest line the worker may write; a longer one fails the worker.
  static constexpr int kMaxLine = 4 * 1024 * 1024;

  static FlyWorker& get();
  FlyWorker();
  ~FlyWorker() override;

  static QStringList packages();
  QString python() const;
  QString status() const;
  void start();
  void stop();
  // Ends the child at quit: no "quit" line, no handlers called.
  void end();
  int send(nlohmann::json command, Handler final, Handler progress = {});
  void fail(const QString& reason);
  void onLine(const QByteArray& line);

  int state = NotRunning;
  QString device;
  QString error;
  QString log;
  QStringList missing;

  // ---- seams for tests: the script and the interpreter, when set ----
  QString scriptOverride;
  QString pythonOverride;
  // The lines written to the child, in order (tests read them).
  QList<QByteArray> written;
  bool accepting() const { return accepting_; }
  QProcess* process() const { return process_; }
  std::size_t pending() const { return pending_.size(); }

 Q_SIGNALS:
  void stateChanged();

 private:
  struct Request {
    Handler final;
    Handler progress;
  };
  void readOutput();
  void readError();
  void finished(int code);
  void write(const QByteArray& line);
  void cutLog();
  static nlohmann::json errorReply(int id, const QString& message);

  QProcess* process_ = nullptr;
  std::unique_ptr<ChildGuard> guard_;
  QByteArray buffer_;
  int nextId_ = 1;
  std::map<int, Request> pending_;
  std::deque<QByteArray> outgoing_;
  bool accepting_ = false;
};

// The interpreter setting of the "freezefly" settings blob when it names a
// regular executable file; empty otherwise (a set but unusable value is
// logged once per value).
QString flyPythonSetting();
// The system's Python 3 for script inputs: the "custom" blob's "python"
// when it names an executable file, else python3 from a fixed list.
QString scriptPythonPath();

}  // namespace brv
