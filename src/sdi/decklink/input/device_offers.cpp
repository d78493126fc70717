/*
 * Turns the device list into dialog entries and a chosen entry back into a new input. deviceOffers
 * derives each card's sizes and rates from its capture modes and sorts them so that the likeliest
 * choice stands first. newInputOf gets only the chosen texts, so it looks the device up again and
 * compares the same size and rate texts to find the driver's mode name.
 */
#include "sdi/decklink/input/device_offers.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "app/store.h"
#include "sdi/decklink/device_list.h"
#include "sdi/decklink/device_texts.h"
#include "sdi/decklink/device_users.h"
#include "sdi/decklink/hooks.h"
#include "sdi/decklink/modes.h"

namespace brv::dl {

namespace {

QString sizeText(const Mode& m) { return QString("%1x%2").arg(m.width).arg(m.height); }

// Sort key with height before width: "1920x1080" gives 1080 * 10000 + 1920 = 10801920, above
// 7201280 for "1280x720". A part that is not a number counts as 0.
std::int32_t resolutionKey(const QString& size) {
  bool ok = false;
  int w = size.section('x', 0, 0).toInt(&ok);
  if (!ok) w = 0;
  int h = size.section('x', 1).toInt(&ok);
  if (!ok) h = 0;
  return std::int32_t(std::uint32_t(h) * 10000u + std::uint32_t(w));
}

QString shownName(const Device& d) { return d.label.isEmpty() ? d.name : d.label; }

}  // namespace

std::vector<CameraDeviceRegistry::Device> deviceOffers() {
  const std::vector<Device> list = devices(false);
  const QString outputSize = QString::fromStdString(Store::get().settings.display.outputSize);
  const QString frameRateSetting = QString::fromStdString(Store::get().settings.display.frameRate);
  const double engineFps = renderFps() ? renderFps()() : 25.0;
  std::vector<CameraDeviceRegistry::Device> offers;
  for (const Device& d : list) {
    if (!d.canCapture) continue;
    CameraDeviceRegistry::Device o;
    o.id = d.id;
    o.name = shownName(d);
    const QString line = listText(d, usersOf(d.id));
    const QString head = o.name + QString::fromUtf8("  \u2014  ");
    // The list text repeats the name in front of the detail; a text without that exact prefix
    // leaves the detail unset.
    if (line.startsWith(head)) o.detail = line.mid(head.size());
    for (const Device& other : list)
      if (other.canCapture && other.id != d.id) o.keySources.push_back({other.id, shownName(other)});
    o.inputs << "Default" << connectionNames(d.inputConnections);

    QStringList sizes;
    std::map<QString, QStringList> rates;
    std::map<QString, double> rateValue;
    for (const Mode& m : d.inputModes) {
      const QString size = sizeText(m);
      if (!sizes.contains(size)) sizes << size;
      QStringList& names = rates[size];
      if (!names.contains(rateName(m))) names << rateName(m);
    }
    // Interlaced modes are compared by field rate, so 25 interlaced frames count as 50.
    for (const Mode& m : d.inputModes) rateValue[rateName(m)] = m.interlaced ? 2 * m.fps : m.fps;
    std::stable_sort(sizes.begin(), sizes.end(),
                     [](const QString& a, const QString& b) { return resolutionKey(a) > resolutionKey(b); });
    // The configured output size goes to the front, even ahead of larger ones, but only when the
    // card has it.
    if (sizes.removeOne(outputSize)) sizes.prepend(outputSize);
    o.resolutions = sizes;
    // The configured rate gets -1, below any distance, and so comes first; the rest follow by
    // distance from the engine rate. At 50 fps, "PAL 50p" gets 0 and "PAL 25p" gets 25. Equal
    // distances keep the driver's order.
    auto rateKey = [&](const QString& name) {
      return name == frameRateSetting ? -1.0 : std::fabs(rateValue[name] - engineFps);
    };
    for (auto& [size, names] : rates) {
      std::stable_sort(names.begin(), names.end(),
                       [&](const QString& a, const QString& b) { return rateKey(a) < rateKey(b); });
      o.frameRates.emplace_back(size, names);
    }
    o.videoFormats << "Default" << "UYVY";
    o.audioInputs << "Default";
    // The channel count is held between 2 and 16. With 8 channels k runs 1, 3, 5, 7 and gives the
    // pairs 1/2 to 7/8.
    const int limit = std::min(std::max(d.maxAudioChannels, 2), 16);
    for (int k = 1; k == 1 || k < limit; k += 2) o.audioInputs << QString("Embedded %1/%2").arg(k).arg(k + 1);
    o.audioInputs << "All Channels";
    offers.push_back(std::move(o));
  }
  return offers;
}

NewInput newInputOf(const CameraDeviceRegistry::Device& device, const CameraDeviceRegistry::Choices& choices) {
  NewInput in;
  in.type = "DeckLink";
  in.title = device.name.toStdString();
  in.source.deviceId = device.id.toStdString();
  in.source.deviceLabel = device.name.toStdString();
  // Stays "Auto" when the device is gone or no mode has both the chosen size and rate.
  QString mode = "Auto";
  if (const auto found = findDevice(device.id))
    for (const Mode& m : found->inputModes)
      if (sizeText(m) == choices.resolution && rateName(m) == choices.frameRate) {
        mode = m.name;
        break;
      }
  in.source.resolution = mode.toStdString();
  in.source.videoFormat = choices.videoFormat.toStdString();
  nlohmann::json params = {{"connection", choices.input.toStdString()},
                           {"audio", choices.audioEnabled},
                           {"audioInput", choices.audioInput.toStdString()}};
  // A key device that is not among the offered sources is ignored, and the title stays plain.
  if (!choices.keyFrom.isEmpty())
    for (const auto& key : device.keySources)
      if (key.id == choices.keyFrom) {
        params["keyDevice"] = key.id.toStdString();
        params["keyLabel"] = key.label.toStdString();
        in.title = device.name.toStdString() + " + Key";
      }
  in.source.params = params;
  return in;
}

}  // namespace brv::dl
