// The Diagnostics report: what the running system is made of, as plain
// text lines. The facts are gathered in one place (`collectFacts`) and
// written by a pure function, so the text can be checked from made-up facts.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <utility>
#include <vector>

#include "app/registries/door_states.h"

namespace brv::diagnostics {

struct Device {
  QString name;
  int channels = 2;
  bool isDefault = false;
};

struct Screen {
  QString name;
  int x = 0, y = 0, width = 0, height = 0;
  double refreshHz = 0;
  double scale = 1;
  bool primary = false;
};

struct Facts {
  QString version;
  QString when;  // "yyyy-MM-dd hh:mm:ss"
  QString product, cpuArch, qtVersion, buildArch;
  int logicalProcessors = 0;
  // Graphics: taken when the window was built.
  QString adapter, vendor, renderer, api, shaders;
  int maxTextureSize = 0;
  int outputWidth = 0, outputHeight = 0;
  double renderMs = 0, renderFps = 0;
  std::vector<Screen> screens;
  QString outputSize, frameRate, formatLabel, aspect, outputFormat;
  double engineFps = 0;
  QString masterDevice, headphonesDevice;
  std::array<QString, 7> busDevices;  // A to G
  std::vector<std::pair<QString, bool>> cameras;  // description, default
  std::vector<Device> captureDevices, playbackDevices;
  QStringList midiInputs, midiOutputs;
  QString ffmpegVersion;
  QStringList hwDecoders;
  // The encoders that can run here: the hardware ones that opened on this
  // machine, and the build's software ones.
  QStringList hwEncoders, swEncoders;
  // The control doors as they are: listening, not listening and why, or
  // disabled.
  std::vector<DoorState> doors;
  QStringList ipv4Addresses;
  double cpuApp = 0, cpuTotal = 0;
  QStringList inputs;  // "1 Camera [Capture] 1920x1080 Running"
  std::vector<std::pair<QString, QString>> outputs;  // name, target (secrets masked)
};

// One door's line: "Web Controller port 8088: not listening (the port is
// in use)".
QString doorLine(const DoorState& door);

// The report's lines joined with "\n", no newline after the last.
QString report(const Facts& facts);

// One input's line: "%1 %2 [%3] %4 %5%6".
QString inputLine(int number, const QString& title, const QString& type, bool hasVideo, int width,
                  int height, const QString& state, const QString* error);

}  // namespace brv::diagnostics
