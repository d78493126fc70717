// The Signal Monitor's alarm: the chosen WAV, else the built-in three
// beeps written once into the per-user cache, else the system beep.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSoundEffect>
#include <QStandardPaths>
#include <QUrl>
#include <cmath>
#include <memory>
#include <cstdio>
#include <numbers>

#include "audio/device/audio_device_out.h"
#include "control/automation/watchdog/monitor.h"

namespace brv::automation {

namespace {

constexpr int kRate = 48000;
constexpr int kTone = 7680;  // 160 ms
constexpr int kGap = 2880;   // 60 ms
constexpr int kSamples = 3 * (kTone + kGap);
constexpr int kDataBytes = kSamples * 2;
constexpr int kFileBytes = 44 + kDataBytes;

class SoundEffectPlayer : public AlarmPlayer {
 public:
  // The effect is the player's own, so the module's end can let it go
  // while the application still exists.
  explicit SoundEffectPlayer(QObject*) : effect_(std::make_unique<QSoundEffect>()) {}
  void play(const QString& path, double volume) override {
    const QUrl url = QUrl::fromLocalFile(path);
    // An unchanged sound is not loaded again.
    if (effect_->source() != url) effect_->setSource(url);
    effect_->setVolume(static_cast<float>(volume));
    effect_->play();
  }
  void beep() override { QApplication::beep(); }

 private:
  std::unique_ptr<QSoundEffect> effect_;
};

// Without a sound system the alarm is only said on standard output; a
// sound effect would wait for a sound server that never answers.
class SilentPlayer : public AlarmPlayer {
 public:
  void play(const QString& path, double) override {
    std::printf("[alarm] %s\n", qPrintable(path));
    std::fflush(stdout);
  }
  void beep() override {
    std::printf("[alarm] beep\n");
    std::fflush(stdout);
  }
};

AlarmPlayerFactory& playerFactory() {
  static AlarmPlayerFactory factory;
  return factory;
}

void put32(QByteArray& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put16(QByteArray& out, std::uint16_t v) {
  out.append(static_cast<char>(v & 0xFF));
  out.append(static_cast<char>(v >> 8));
}

}  // namespace

void setAlarmPlayerFactory(AlarmPlayerFactory factory) { playerFactory() = std::move(factory); }

std::int16_t alarmSample(double frequency, int i) {
  const double envelope = std::min(std::min(i, kTone - i) / 480.0, 1.0);
  const double v = std::sin(2.0 * std::numbers::pi * frequency * i / kRate) * 0.6 * envelope * 32767.0;
  return static_cast<std::int16_t>(v);
}

QByteArray alarmWav() {
  QByteArray out;
  out.reserve(kFileBytes);
  out.append("RIFF", 4);
  put32(out, kDataBytes + 36);
  out.append("WAVEfmt ", 8);
  put32(out, 16);
  put16(out, 1);
  put16(out, 1);
  put32(out, kRate);
  put32(out, kRate * 2);
  put16(out, 2);
  put16(out, 16);
  out.append("data", 4);
  put32(out, kDataBytes);
  for (const double f : {880.0, 660.0, 880.0}) {
    for (int i = 0; i < kTone; ++i) put16(out, static_cast<std::uint16_t>(alarmSample(f, i)));
    for (int i = 0; i < kGap; ++i) put16(out, 0);
  }
  return out;
}

QString builtinAlarmPath() {
  // The program's own folder of the user's cache ("~/.cache/Brivane"); the
  // application cache location would name the program twice.
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (cache.isEmpty()) return {};
  const QString folder = cache + QStringLiteral("/Brivane");
  const QString path = folder + QStringLiteral("/brivane-watchdog-alarm.wav");
  // The cache belongs to this user, but a file there is only reused when
  // it is the alarm: its size and its header must match.
  static const QByteArray wav = alarmWav();
  QFileInfo info(path);
  if (info.isFile() && !info.isSymLink() && info.size() == wav.size()) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.read(44) == wav.left(44)) return path;
  }
  QSaveFile out(path);
  if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) return {};
  if (!out.open(QIODevice::WriteOnly) || out.write(wav) != wav.size() || !out.commit()) return {};
  return path;
}

void Monitor::playAlarm() {
  QString path;
  if (!soundFile.isEmpty() && QFileInfo::exists(soundFile)) path = soundFile;
  else path = builtinAlarmPath();
  if (!alarm) {
    if (playerFactory()) alarm = playerFactory()(this);
    else if (audioBackend() == AudioBackend::Real) alarm = std::make_unique<SoundEffectPlayer>(this);
    else alarm = std::make_unique<SilentPlayer>();
  }
  if (path.isEmpty()) alarm->beep();
  else alarm->play(path, 0.8);
}

}  // namespace brv::automation
