// Capture hardware that modules offer on the Add Input dialog's Camera page
// beside the platform's cameras (capture cards, for instance). A provider
// lists its devices and turns a device and the page's choices into a new
// input. Filled while modules start, read afterwards; GUI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

#include "app/registries/new_input.h"

namespace brv {

class CameraDeviceRegistry {
 public:
  struct KeySource {
    QString id;
    QString label;
  };

  struct Device {
    QString id;
    QString name;
    QString detail;  // shown after the name when not empty
    QStringList inputs;
    QStringList resolutions;
    QStringList videoFormats;
    QStringList audioInputs;
    // Frame-rate choices of each resolution, in order.
    std::vector<std::pair<QString, QStringList>> frameRates;
    std::vector<KeySource> keySources;
  };

  struct Choices {
    QString input;
    QString resolution;
    QString frameRate;
    QString videoFormat;
    QString audioInput;
    bool audioEnabled = true;
    QString keyFrom;  // a key source's id; empty: none
  };

  // `devices` and `build` are required; the others may be empty.
  struct Provider {
    std::function<std::vector<Device>()> devices;
    std::function<NewInput(const Device&, const Choices&)> build;
    // True when the platform camera of that name is this provider's.
    std::function<bool(const QString& cameraName)> hidesCamera;
    // Why the provider cannot be used; empty when it works.
    std::function<QString()> status;
    // Starts device discovery ahead of need.
    std::function<void()> prescan;
  };

  static std::vector<Provider>& list();
  static bool add(Provider provider);
};

}  // namespace brv
