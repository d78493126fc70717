// A DeckLink device of the device list and one of its display modes.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "sdi/decklink/dlapi/dl_ref.h"

namespace brv::dl {

struct Mode {
  std::int32_t mode = 0;  // the driver's code (four characters)
  QString name;
  std::int32_t width = 0;
  std::int32_t height = 0;
  double fps = 0;  // frames per second; 0 without a frame rate
  bool interlaced = false;
  std::int64_t frameDuration = 0;
  std::int64_t timeScale = 0;
};

struct Device {
  QString id;  // "pid:<n>" or "name:<name>#<n>"
  QString name;
  QString label;  // unique within the list
  QString model;
  QString card;   // card and channel, for lists; often empty
  std::int32_t subDeviceIndex = -1;
  std::int32_t subDeviceCount = 0;
  bool canCapture = false;
  bool canPlay = false;
  bool formatDetection = false;
  bool internalKeying = false;
  bool externalKeying = false;
  std::int32_t maxAudioChannels = 2;
  std::int64_t inputConnections = 0;
  std::int64_t outputConnections = 0;
  std::vector<Mode> inputModes;
  std::vector<Mode> outputModes;
  Ref<dlapi::IDeckLink> deckLink;
};

}  // namespace brv::dl
