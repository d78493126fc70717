// The object through which one running script reaches the program, set as
// the global "__api" of the run's engine (the prelude wraps it in API,
// Sleep, Console, Input, Dynamic and XmlDocument). Its methods run on the
// script's thread; whatever reads or changes the production is handed to
// the GUI thread and waited for.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "control/scripts/scripting.h"

class QJSEngine;

namespace brv {

namespace net {
class XmlDoc;
}

class ScriptApi : public QObject {
  Q_OBJECT

 public:
  // Documents a run keeps at once; the oldest goes first.
  static constexpr int kMaxDocs = 24;

  ScriptApi(std::shared_ptr<Scripting::Run> run, QJSEngine* engine);
  ~ScriptApi() override;

  Q_INVOKABLE void Function(const QString& fn, const QVariant& a0 = {}, const QVariant& b = {},
                            const QVariant& c = {}, const QVariant& d = {},
                            const QVariant& e = {}, const QVariant& f = {});
  Q_INVOKABLE QString XML();
  Q_INVOKABLE void Sleep(int ms);
  Q_INVOKABLE void print(const QString& s);
  Q_INVOKABLE QVariant findInput(const QString& ref);
  Q_INVOKABLE QString dynamicValue(int n);
  Q_INVOKABLE int xmlParse(const QString& xml);
  Q_INVOKABLE void xmlFree(int h);
  Q_INVOKABLE QVariant xmlSelect(int h, int ctx, const QString& path);
  Q_INVOKABLE QVariant xmlInfo(int h, int node);
  Q_INVOKABLE QVariant xmlNodeText(int h, int node, int what);

  void waitForCompletion(const QString& reference, double timeoutMs);

  // Runs `work` on the GUI thread and waits for it; false (with `error`
  // set) when the application is quitting and it could not run.
  static bool runOnGui(const std::function<void()>& work, QString* error);
  // The text of a call parameter: 1000 gives "1000", null gives "".
  static QString parameterText(const QVariant& v);

 private:
  bool stopping();
  void scriptError(const QString& message);
  // For a script a remote caller started: waits on the script's thread
  // while its call would have to wait for the operator's checkpoint writer,
  // as the caller's own calls wait, until `until` (set at the first wait).
  // False when the script stops or the call of `fn` is refused (the error
  // raised).
  bool waitForCheckpointWriter(const QString& fn,
                               std::optional<std::chrono::steady_clock::time_point>& until);

  std::shared_ptr<Scripting::Run> run_;
  QJSEngine* engine_;
  std::map<int, std::shared_ptr<net::XmlDoc>> docs_;
  int lastHandle_ = 0;
};

}  // namespace brv
