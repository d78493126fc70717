/*
 * Condenses each frame's facts and the settings into a single alert text, where the first matching
 * condition in the chain wins. Two time stamps, 0 while their condition is absent, carry quiet
 * sound and overload from frame to frame, so short spells raise nothing. Only a text that differs
 * from the stored one reaches the beep and the listeners.
 */
#include "engine/status/alerts.h"

#include <algorithm>
#include <cmath>

#include <QString>
#include <QVariant>

#include "state/app_settings.h"
#include "state/test_hooks.h"

namespace brv {

namespace {

constexpr double kSustainedOverloadMs = 3000.0;
constexpr double kCpuOverloadPercent = 90.0;

}  // namespace

void AlertMonitor::update(const AlertFacts& facts, const AppSettings& settings, double now) {
  const AlertsSettings& alerts = settings.alerts;
  const double level = std::max(facts.masterLeft, facts.masterRight);
  // A level of 0.5 gives about -6 dB; silence has no logarithm and is set to -100.
  const double db = level > 0 ? 20.0 * std::log10(level) : -100.0;

  bool lowVolume = false;
  if (alerts.volume && db < alerts.volumeDb) {
    if (lowSince_ == 0) lowSince_ = now;
    // Even a setting of 0 seconds needs 1000 ms of unbroken quiet.
    lowVolume = now - lowSince_ >= 1000.0 * std::max(alerts.volumeSeconds, 1.0);
  } else {
    lowSince_ = 0;
  }

  // Ninety percent of a frame's time: 18 ms at 50 fps. The floor of 1 keeps a zero rate from
  // dividing.
  const double frameLimitMs = 0.9 * 1000.0 / std::max(facts.fps, 1.0);
  const bool overload = settings.performance.gpuAlerts &&
                        (facts.renderMs > frameLimitMs || facts.cpuSystem > kCpuOverloadPercent);
  if (overload) {
    if (overloadSince_ == 0) overloadSince_ = now;
  } else {
    overloadSince_ = 0;
  }
  const bool sustained = overload && now - overloadSince_ >= kSustainedOverloadMs;

  std::string text;
  if (alerts.ftb && facts.fadeToBlack)
    text = "FADE TO BLACK";
  else if (lowVolume)
    text = "LOW VOLUME";
  else if (sustained)
    text = facts.cpuSystem > kCpuOverloadPercent ? "CPU OVERLOAD" : "GPU OVERLOAD";
  else if (alerts.noRecording && !facts.recording)
    text = "NO RECORDING";

  if (text == current_) return;
  // Stored before the calls below, so a listener that asks for the current alert gets the new
  // text.
  current_ = text;
  if (!current_.empty() && settings.audio.notificationSounds && beep_) beep_();
  // A listener may add another while it runs: each is called from a copy,
  // and one added now hears the next change.
  const std::size_t count = listeners_.size();
  for (std::size_t i = 0; i < count; ++i) {
    const Listener listener = listeners_[i];
    listener(current_);
  }
}

AlertMonitor& statusAlerts() {
  static AlertMonitor monitor;
  return monitor;
}

std::string currentAlert() { return statusAlerts().current(); }

void onAlertChanged(AlertMonitor::Listener listener) {
  statusAlerts().addListener(std::move(listener));
}

void addAlertTestOperation() {
  TestOperations::add("alert", [](const QVariantList&) {
    return QVariant(QString::fromStdString(currentAlert()));
  });
}

}  // namespace brv
