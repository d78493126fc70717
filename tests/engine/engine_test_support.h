// Shared fixtures of the engine tests: a fresh production in the store, a
// separate engine per test and a capture of logged warnings.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>
#include <string>

#include "app/store.h"
#include "engine/engine.h"

namespace brv::test {

// Collects the warnings logged while it lives.
class WarningCapture {
 public:
  WarningCapture() {
    messages().clear();
    previous_ = qInstallMessageHandler(&WarningCapture::handle);
  }
  ~WarningCapture() { qInstallMessageHandler(previous_); }
  const QStringList& warnings() const { return messages(); }

 private:
  static QStringList& messages() {
    static QStringList list;
    return list;
  }
  static void handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg) messages().append(text);
  }
  QtMessageHandler previous_ = nullptr;
};

// Adds an input to the stored production and numbers the inputs.
inline InputState& addInput(const std::string& key, const std::string& title,
                            const std::string& type = "Colour") {
  Store& store = Store::get();
  InputState in;
  in.key = key;
  in.title = title;
  in.type = type;
  store.production.inputs.push_back(in);
  store.renumber();
  return store.production.inputs.back();
}

inline void resetProduction() {
  Store::get().production = ProductionState();
  Store::get().settings = AppSettings();
}

}  // namespace brv::test
