// The data source registry: keeps the sources' tables current (reload
// timers), steps through rows (auto-advance timers) and writes the current
// values into bound title fields. GUI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "state/production_records.h"

class QTimer;

namespace brv::datasources {

class DataSources : public QObject {
 public:
  static DataSources& instance();
  // Ends the timers and pending loads (module shutdown); instance() builds
  // a fresh registry afterwards.
  static void destroy();

  // Reloads one source; `done` (may be empty) gets the error text, empty on
  // success. Nothing happens for an unknown id. While a load of the source
  // is pending, another is not started (`done` then gets "busy").
  void refresh(const std::string& id, std::function<void(const QString&)> done = {});
  // Keeps the reload timer of a source from loading it until the next
  // refresh() (imported sources wait for the operator).
  void hold(const std::string& id) { held_.insert(id); }
  bool held(const std::string& id) const { return held_.count(id) != 0; }
  // Runs `fn` on every source with this id in one store update.
  void edit(const std::string& id, const std::function<void(DataSource&)>& fn, bool markUnsaved);
  // Writes the source's current values into every field bound to it; no
  // store write when nothing differs.
  void apply(const std::string& id);
  void step(const std::string& id, int delta);
  void select(const std::string& id, int row);
  // "source[,table]": the id of the source (names compared without outer
  // spaces and ASCII case), making a named table current.
  std::optional<std::string> byNameTable(const std::string& value);
  // The global source list in the settings.
  void loadGlobal();
  void saveGlobal();
  // Brings the timers in line with the sources.
  void reconcile();

  // The running timers' intervals (0 when none), for the window and tests.
  int reloadInterval(const std::string& id) const;
  int autoNextInterval(const std::string& id) const;
  bool loading(const std::string& id) const { return pending_.count(id) != 0; }
  // Called with the source's id each time a load of it ends, well or not
  // (a failed load changes nothing in the store, which the windows
  // follow); while `owner` lives.
  void onLoadEnded(QObject* owner, std::function<void(const std::string& id)> listener);
  // The error of the source's last reload; empty after a good one.
  QString lastError(const std::string& id) const {
    const auto it = errors_.find(id);
    return it == errors_.end() ? QString() : it->second;
  }

  // Stores loaded tables into the source (clamping the table index) and
  // applies them.
  void storeTables(const std::string& id, std::vector<DataTable> tables, bool markUnsaved);

 private:
  DataSources() = default;
  struct Timer {
    QTimer* timer = nullptr;
    int interval = 0;
  };
  void ensureTimer(std::map<std::string, Timer>& timers, const std::string& id, int interval,
                   std::function<void()> action);

  std::string savedGlobalJson_;
  std::map<std::string, Timer> reloadTimers_;
  std::map<std::string, Timer> autoNextTimers_;
  std::set<std::string> pending_;
  std::set<std::string> held_;
  std::map<std::string, QString> errors_;
  std::map<QObject*, std::function<void(const std::string&)>> loadListeners_;
};

}  // namespace brv::datasources
