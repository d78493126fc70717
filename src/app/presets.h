// The preset manager: opens and saves preset documents and keeps the Last
// Preset. This first version opens a preset's production and flushes the
// Last Preset; the document versions, autosave and recent list follow.
#pragma once

#include <QObject>
#include <QString>
#include <string>

namespace brv {

class Presets : public QObject {
  Q_OBJECT
 public:
  static Presets& get();

  void init();
  // Opens a preset file and installs its production. Returns false with a
  // message for the user in *error.
  bool open(const QString& path, bool isLastPreset, std::string* error);
  // Writes the Last Preset when it is behind the production.
  void flushLast();
  QString lastPresetPath() const;

 Q_SIGNALS:
  void loaded();

 private:
  Presets() = default;
  std::uint64_t savedRevision_ = 0;
};

}  // namespace brv
