// Sources, audio and pictures. The live parts read the engine; pictures,
// cameras, jobs and the other media services answer through the
// operations their subsystems register, neutrally until then.
#include "state/json_reader.h"
#include <QImage>
#include <QStringList>
#include <cmath>

#include "app/store.h"
#include "engine/audio_engine.h"
#include "engine/engine.h"
#include "engine/frame/frame_loop.h"
#include "engine/mix/audio_types.h"
#include "engine/sources/source.h"
#include "state/json_map.h"
#include "updater/harness/test_api.h"

namespace brv {

namespace {

// "x,y;x,y": empty parts are points; a coordinate that is no int reads 0.
QList<QPoint> parsePoints(const QString& text) {
  QList<QPoint> points;
  for (const QString& part : text.split(';')) {
    const QStringList xy = part.split(',');
    // value() gives an empty string past the end of the list, so a part without a comma still
    // makes a point: "3,4;;5" becomes (3,4), (0,0) and (5,0).
    points << QPoint(xy.value(0).toInt(nullptr, 10), xy.value(1).toInt(nullptr, 10));
  }
  return points;
}

// Gives one "r,g,b" per point, in the order asked, so a script matches answers to points by
// position. A point outside the image, or any point of a null image, reads 0,0,0, which looks the
// same as a black pixel.
QString colours(const QImage& image, const QString& points) {
  QStringList out;
  for (const QPoint& p : parsePoints(points)) {
    if (!image.isNull() && image.rect().contains(p)) {
      const QColor c = image.pixelColor(p);
      out << QString("%1,%2,%3").arg(c.red()).arg(c.green()).arg(c.blue());
    } else {
      out << "0,0,0";
    }
  }
  return out.join(';');
}

}  // namespace

QString TestApi::sourceStats(const QString& key) {
  Engine& engine = engine_;
  // The store resolves the script's key first, and the resolved input's own key then finds the
  // source. If either lookup fails, the answer is an empty object.
  InputState* input = Store::get().resolve(key.toStdString());
  Source* source = input ? engine.sources().source(input->key) : nullptr;
  if (!source) return "{}";
  json j = json::object();
  const double fps = source->measuredFps();
  j["fps"] = fps;
  // Jitter is reported only while a frame rate is measured; at 0 fps a value left from earlier
  // frames would mislead.
  j["jitterMs"] = fps > 0 ? source->jitterMs.load() : 0.0;
  // Clamped before the cast, because a negative counter would turn into a huge unsigned number: -1
  // would read 18446744073709551615.
  j["serial"] = static_cast<std::uint64_t>(std::max<std::int64_t>(0, source->feed->counter.load()));
  j["gpuSurfaces"] = subsystem("gpuWrapsSurfaces", {}, false).toBool();
  // The four members below describe the one frame taken here, so they agree with each other even
  // when the feed moves on. Without a current frame they are absent, not zero.
  if (const auto frame = source->feed->current()) {
    j["width"] = frame->width;
    j["height"] = frame->height;
    j["fmt"] = static_cast<int>(frame->format);
    j["pixelBuffer"] = frame->pixelBuffer != nullptr;
  }
  return QString::fromStdString(dumpJson(j, -1));
}

namespace {

// The source's own dropped frames; 0 without a source or a count.
std::int64_t sourceDropped(Engine& engine, const QString& key) {
  // The key goes to the engine's sources as given, without the store lookup that sourceStats
  // makes.
  Source* source = engine.sources().source(key.toStdString());
  const std::int64_t dropped = source ? source->queueDropped() : 0;
  return std::max<std::int64_t>(dropped, 0);
}

}  // namespace

double TestApi::rendererDropped(const QString& key) {
  // Adds the renderer's count to the source's own: 3 and 2 give 5 here, while rendererDroppedParts
  // gives "3 2" for the same key.
  const qlonglong renderer = subsystem("rendererDropped", {key}, 0).toLongLong();
  return static_cast<double>(renderer + sourceDropped(engine_, key));
}

QString TestApi::rendererDroppedParts(const QString& key) {
  const qlonglong renderer = subsystem("rendererDropped", {key}, 0).toLongLong();
  return QString("%1 %2").arg(renderer).arg(sourceDropped(engine_, key));
}

double TestApi::frameQueueSavable(const QString& key) {
  return subsystem("frameQueueSavable", {key}, 0.0).toDouble();
}

double TestApi::fps() {
  // Rounds to two decimals: 29.9749 is scaled to 2997.49, rounded to 2997 and returned as 29.97.
  return std::round(engine_.frameLoop().runTimeStatus()->renderFps * 100.0) / 100.0;
}

QString TestApi::cpuStats() {
  // Both figures are read from the one status fetched here, so they belong to the same reading.
  const auto status = engine_.frameLoop().runTimeStatus();
  return QString::fromStdString(
      dumpJson(json{{"process", status->cpuProcess}, {"system", status->cpuSystem}}, -1));
}

// The fallback is an empty JSON list, so a script can parse the answer before any camera operation
// is registered.
QString TestApi::cameras() { return subsystem("cameras", {}, QString("[]")).toString(); }

int TestApi::pickCamera(const QString& devices, const QString& id, const QString& label,
                        const QString& taken) {
  return subsystem("pickCamera", {devices, id, label, taken}, -1).toInt();
}

QString TestApi::syphonServers() {
  return subsystem("syphonServers", {}, QString("[]")).toString();
}

QString TestApi::syphonOutputs() {
  return subsystem("syphonOutputs", {}, QString("[]")).toString();
}

QString TestApi::omtSources() { return subsystem("omtSources", {}, QString("[]")).toString(); }

QString TestApi::channelMeters(const QString& key, int count) {
  // A count of 0 or less asks for 8 channels, and a larger one is capped at the size of the meter
  // block, which keeps the index below in range.
  const int n = count <= 0 ? 8 : std::min(count, StripMeters::kChannels);
  AudioEngine* audio = engine_.audioEngine();
  // The meter block is made, all zero, for a key that had none.
  const auto m = audio ? audio->meters(key.toStdString()) : nullptr;
  // Without an audio engine each level prints as 0.000, so the list still has n entries. Only the
  // first value of each channel's entry is reported.
  QStringList levels;
  for (int i = 0; i < n; ++i)
    levels << QString::number(m ? m->channels[i][0].load() : 0.0f, 'f', 3);
  return levels.join(',');
}

QString TestApi::postMeters(const QString& key) {
  AudioEngine* audio = engine_.audioEngine();
  if (!audio) return "0.0000,0.0000";
  const auto m = audio->meters(key.toStdString());
  return QString("%1,%2").arg(m->postL.load(), 0, 'f', 4).arg(m->postR.load(), 0, 'f', 4);
}

QString TestApi::meters() {
  // These are the mix's master levels, not a single input's. The 'g' format keeps six significant
  // digits and turns to exponents for tiny values, 0.00001 reading "1e-05", so compare them as
  // numbers and not as text.
  const MeterPair& l = engine_.mix().meterLevels().master;
  return QString("%1,%2").arg(l[0], 0, 'g', 6).arg(l[1], 0, 'g', 6);
}

// Pictures: the registered "readView" gives a view's picture by view name
// ("" or "Output" the program, "Preview" the preview, ...); none while no
// compositor draws.
bool TestApi::saveOutput(const QString& png) {
  const QImage image = subsystem("readView", {QString("Output")}, QImage()).value<QImage>();
  // False covers both cases: no picture was there to save, or writing the file failed.
  return !image.isNull() && image.save(png);
}

bool TestApi::savePreview(const QString& png) {
  const QImage image = subsystem("readView", {QString("Preview")}, QImage()).value<QImage>();
  return !image.isNull() && image.save(png);
}

QString TestApi::outputPixels(const QString& points) {
  return colours(subsystem("readView", {QString("Output")}, QImage()).value<QImage>(), points);
}

void TestApi::watchView(const QString& source, bool on) {
  subsystem("watchView", {source, on}, {});
}

bool TestApi::saveView(const QString& source, const QString& png) {
  // The watch must be on before the wait, and the wait must come before the read, so that the view
  // has time to be drawn. sleep() runs the event loop, so other GUI work goes on meanwhile. The
  // watch is ended before the picture is judged, so a null picture does not leave it on.
  watchView(source, true);
  sleep(300);
  const QImage image = subsystem("readView", {source}, QImage()).value<QImage>();
  watchView(source, false);
  return !image.isNull() && image.save(png);
}

QString TestApi::viewPixels(const QString& source, const QString& points, const QString& png) {
  // Unlike saveView, this neither switches the watch on nor waits; it reads the view as it is now.
  // The file and the colours come from the same picture, so they agree. An empty png skips the
  // file.
  const QImage image = subsystem("readView", {source}, QImage()).value<QImage>();
  if (!png.isEmpty() && !image.isNull()) image.save(png);
  return colours(image, points);
}

QString TestApi::addInput(const QString& type, const QString& sourceJson) {
  // Bad source settings reach the script as an error and add nothing.
  json source;
  std::string error;
  if (!brv::readJson(sourceJson.toStdString(), source, &error)) {
    scriptError("bad JSON: " + QString::fromStdString(error));
    return {};
  }
  // The parsed value served only as a check; the operation receives the original text.
  return subsystem("addInput", {type, sourceJson}, QString()).toString();
}

QString TestApi::renderPptx(const QString& file, const QString& dir) {
  return subsystem("renderPptx", {file, dir}, QString("failed")).toString();
}

QString TestApi::mediaJob(const QString& kind, const QString& src, const QString& dst) {
  return subsystem("mediaJob", {kind, src, dst}, QString("failed")).toString();
}

QString TestApi::replayExportLast(int mode, const QString& path) {
  return subsystem("replayExportLast", {mode, path}, QString("no event")).toString();
}

}  // namespace brv
