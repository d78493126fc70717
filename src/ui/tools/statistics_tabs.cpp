/*
 * Turns live state into rows of text: the production's inputs, their sources, the frame loop's
 * status, the compositor's counters and the JSON of the outputs object. The dropped counts are
 * running totals, shown against the shared Baselines that reset moves. Overview also writes to
 * these Baselines, adding a queue sample per refresh, so its Queue cell depends on being called
 * again and again. A figure that a source or session does not have is mostly carried as a negative
 * number and shown as "-".
 */
#include "ui/tools/statistics_tabs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "app/registries/net_sender_stats.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/frame/frame_loop.h"
#include "engine/sources/frame_feed.h"
#include "engine/sources/source.h"
#include "engine/sources/source_manager.h"
#include "render/compositor/compositor.h"
#include "sources/media/ffmpeg_info.h"
#include "state/vocab/frame_rate.h"
#include "state/vocab/input_types.h"
#include "ui/tools/triggers_manager.h"

namespace brv::stats {

namespace {

// OpenGL has no query every driver answers for the memory a program holds
// on the card (Mesa answers none), so the footer says so rather than show a
// figure that never comes.
const QString kNoGpuMemoryFigure = QStringLiteral("- (OpenGL gives programs no figure for it)");

QString fixed(double v, int decimals) { return QString::number(v, 'f', decimals); }

Source* runningSource(Engine& engine, const InputState& input) {
  return engine.sources().source(input.key);
}

}  // namespace

// Fractions of a second are cut off: 3725900 ms is 3725 s and gives "01:02:05". The test for ms >
// 0 also turns NaN into 0 before the cast.
QString hmsText(double ms) {
  const qint64 s = ms > 0 ? qint64(ms / 1000.0) : 0;
  return QString("%1:%2:%3")
      .arg(s / 3600, 2, 10, QChar('0'))
      .arg(s / 60 % 60, 2, 10, QChar('0'))
      .arg(s % 60, 2, 10, QChar('0'));
}

// A megabyte here is 1048576 bytes, so 1572864 bytes give "1.5 MB".
QString megabytesText(double bytes) {
  if (bytes < 0) return "-";
  return fixed(bytes / 1048576.0, 1) + " MB";
}

// Finds the object by name and calls its method by name, so this code needs none of its types. The
// direct connection runs the method before invokeMethod returns, which is why text can be read at
// once. A missing application, object or method, or text that is no JSON array, gives an empty
// array, which the tabs treat as no sessions.
QJsonArray outputsStatsJson() {
  QObject* outputs = qApp ? qApp->findChild<QObject*>("brv.outputs") : nullptr;
  if (!outputs) return {};
  QString text;
  if (!QMetaObject::invokeMethod(outputs, "statsJson", Qt::DirectConnection,
                                 Q_RETURN_ARG(QString, text)))
    return {};
  return QJsonDocument::fromJson(text.toUtf8()).array();
}

Baselines& baselines() {
  static Baselines b;
  return b;
}

// The samples hold running totals, so the newest minus the oldest kept gives the drops within the
// window. With 6 savable more, 10 renderer drops more count as lost to timing (10 <= 2 * 6), but
// 13 do not; 3 savable are too few in any case.
QString queueOffText(Baselines::Track& track, const Baselines::Sample& now) {
  track.samples.push_back(now);
  // The sample just added always stays, so front() is valid. After a gap of more than 5.5 s it is
  // the only one, and the differences are 0.
  while (track.samples.size() > 1 && now.timeMs - track.samples.front().timeMs > 5500)
    track.samples.erase(track.samples.begin());
  const auto& front = track.samples.front();
  const std::int64_t savable = now.savable - front.savable;
  if (savable >= 4 && now.rendererDropped - front.rendererDropped <= 2 * savable)
    track.lostAtMs = now.timeMs;
  // Zero means that no loss was seen. Keeping the time of the last loss holds the text steady
  // between bursts; a new loss starts the 15 s again.
  if (track.lostAtMs != 0 && now.timeMs - track.lostAtMs <= 14999)
    return QString::fromUtf8("Off – lost to timing");
  return "Off";
}

// Makes a row per input and ends with one for the output. It calls queueOffText for inputs whose
// queue is off, so a refresh also feeds their sample tracks.
Table overview(Engine& engine) {
  Table t;
  t.headers = {"Input", "Video", "Frame Rate", "Jitter (ms)", "Source Dropped", "Renderer Dropped",
               "Queue", "Audio"};
  Baselines& base = baselines();
  const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
  const auto status = engine.frameLoop().runTimeStatus();
  const render::Compositor* compositor = render::compositor();
  for (const InputState& input : std::as_const(Store::get().production.inputs)) {
    const bool isVirtual = !input.virtualOf.empty();
    // A virtual input is given no source, so the cells that need one fall back to "-".
    Source* source = isVirtual ? nullptr : runningSource(engine, input);
    const double fps = source ? source->measuredFps() : 0;
    const std::int64_t dropped = source ? source->droppedFrames() : -1;
    double level = 0;
    // The louder of the first two meter values; an input without a meter entry stays at 0 and
    // reads "-inf dB".
    if (auto it = status->meters.inputs.find(input.key); it != status->meters.inputs.end())
      level = std::max(it->second[0], it->second[1]);
    QStringList row;
    row << inputNumberTitle(input)
        << (input.hasVideo ? QString("%1x%2").arg(input.width).arg(input.height) : QString("-"));
    row << (isVirtual ? QString("(virtual)") : fps > 0 ? fixed(fps, 2) + " fps" : QString("-"));
    // fps is above 0 only when source is set, so the pointer needs no test of its own here.
    row << (fps > 0 ? fixed(source->jitterMs.load(), 1) : QString("-"));
    row << (dropped >= 0 ? QString::number(dropped) : QString("-"));
    QString renderer = "-";
    if (source) {
      const std::int64_t skipped = source->queueDropped();
      // An input without a baseline gets 0 from operator[], so its whole count shows. With a
      // baseline of 9, a count of 12 shows 3; a counter that has restarted at 2 shows 0 rather
      // than -7.
      const std::int64_t sinceReset = std::max<std::int64_t>(0, skipped - base.skipped[input.key]);
      // A live source can lose pictures in the compositor and in its queue, so both are added up.
      // Other sources show the queue's count alone, and "-" when that is negative, meaning no
      // figure.
      if (source->live())
        renderer = QString::number((compositor ? compositor->rendererDropped(input.key) : 0) +
                                   (skipped >= 0 ? sinceReset : 0));
      else if (skipped >= 0)
        renderer = QString::number(sinceReset);
    }
    row << renderer;
    QString queue = "-";
    if (source && inputTypeHas(input.type, SourceCap::FrameQueue)) {
      Baselines::Track& track = base.queues[input.key];
      const Baselines::Sample sample{now,
                                     compositor ? compositor->frameQueueSavable(input.key) : 0,
                                     compositor ? compositor->rendererDropped(input.key) : 0};
      // Forgetting the last loss keeps an old verdict from showing again as soon as the queue is
      // turned off.
      if (source->queueFrames.load()) {
        track.lostAtMs = 0;
        std::size_t waiting = 0;
        if (source->feed) {
          // The queue may be read only under the feed's mutex, which is held just long enough to
          // take the size.
          std::lock_guard<std::mutex> lock(source->feed->mutex);
          waiting = source->feed->queue.size();
        }
        queue = QString("On (%1 waiting)").arg(waiting);
      } else {
        queue = queueOffText(track, sample);
      }
    }
    row << queue;
    // Muted wins over the level. An amplitude of 0.5 gives 20 * log10(0.5) = -6.0 dB; the
    // threshold of 0.00001 is -100 dB and keeps zero away from the logarithm.
    row << (!input.hasAudio       ? QString("-")
            : input.audio.muted   ? QString("Muted")
            : level > 0.00001     ? fixed(20 * std::log10(level), 1) + " dB"
                                  : QString("-inf dB"));
    t.rows.push_back(row);
  }
  // The window recognises this row by the text "Output" in its first cell and opens the Render
  // Graph when it is clicked. The cells have to match the order of the headers.
  const std::int64_t outputDropped = status->droppedFrames;
  t.rows.push_back({"Output", "-", fixed(status->renderFps, 2) + " fps", fixed(status->renderJitterMs, 1),
                    "-", QString::number(std::max<std::int64_t>(0, outputDropped - base.outputDropped)),
                    "-", "48000 Hz"});
  const auto& display = Store::get().settings.display;
  // This arg call fills %1 to %6 in a single pass, so inserted text is not searched for markers
  // again. A percent sign followed by a space is no marker and stays as it is.
  t.footer =
      QString::fromUtf8(
          "Render Time: %1 ms    FPS: %2    CPU Brivane: %3 %    Total: %4 %    GPU Memory: %5    "
          "Format: %6\nFrame Rate / Jitter: pictures per second as they arrive from the source and "
          "how unevenly (Output: how unevenly frames are rendered against the frame interval). "
          "Renderer Dropped: pictures that arrived but were never shown — two inside one output "
          "frame, or a file running ahead of a slow output; Output: frames the engine did not "
          "render "
          "in time. Source Dropped: lost by the source itself (OMT receiver).\nQueue: Input "
          "Settings ▸ "
          "Frame Queue (Off: each output frame shows the newest picture). “Lost to timing”: the "
          "input's pictures arrive right on the output's frame times and uneven frames lose them — "
          "turn on Frame Queue for that input (up to one frame more latency).")
          .arg(fixed(status->renderMs, 1), fixed(status->renderFps, 2),
               fixed(status->cpuProcess, 0), fixed(status->cpuSystem, 0), kNoGpuMemoryFigure,
               QString::fromStdString(formatLabel(display.outputSize, display.frameRate)));
  return t;
}

// Lists the output sessions of kind "srt" first, then the SRT stream inputs, whose figures come
// from their sources instead of the JSON.
Table srt(Engine& engine, const QJsonArray& sessions) {
  Table t;
  t.headers = {"Connection", "Duration", "Bandwidth (mbps)", "Packet Loss (%)", "Total Data", "RTT (ms)"};
  for (const QJsonValue& value : sessions) {
    const QJsonObject s = value.toObject();
    if (s.value("kind").toString() != "srt") continue;
    const QJsonArray sinks = s.value("sinks").toArray();
    // The first sink alone supplies target, loss and RTT; a session without sinks shows its own
    // target and "-" for the other two.
    const QJsonObject sink = sinks.isEmpty() ? QJsonObject() : sinks.first().toObject();
    // The default of -1 keeps a missing value apart from a measured 0, which is shown as "0.00".
    const double loss = sink.value("lossPct").toDouble(-1), rtt = sink.value("rttMs").toDouble(-1);
    t.rows.push_back({s.value("name").toString() + " " +
                          (sink.isEmpty() ? s.value("target").toString() : sink.value("target").toString()),
                      hmsText(s.value("durationMs").toDouble()),
                      fixed(s.value("kbps").toDouble() / 1000.0, 2),
                      !sink.isEmpty() && loss >= 0 ? fixed(loss, 2) : QString("-"),
                      megabytesText(s.value("bytes").toDouble()),
                      !sink.isEmpty() && rtt >= 0 ? fixed(rtt, 0) : QString("-")});
  }
  for (const InputState& input : std::as_const(Store::get().production.inputs)) {
    // The order matters: streamType is optional and is dereferenced only after the test that it is
    // set.
    if (input.type != "Stream" || !input.source.streamType ||
        !QString::fromStdString(*input.source.streamType).contains("SRT", Qt::CaseInsensitive))
      continue;
    Source::NetStats net;
    Source* source = engine.sources().source(input.key);
    const bool ok = source && source->netStats(net);
    const QString name = "Input " + inputNumberTitle(input);
    // net is filled by netStats, so it is read only once that call has succeeded.
    if (!ok) {
      t.rows.push_back({name, "not connected", "-", "-", "-", "-"});
      continue;
    }
    t.rows.push_back({name, hmsText(net.connectedMs), net.mbps < 0 ? "-" : fixed(net.mbps, 2),
                      net.lossPercent < 0 ? "-" : fixed(net.lossPercent, 2),
                      megabytesText(double(net.bytes)), net.rttMs < 0 ? "-" : fixed(net.rttMs, 0)});
  }
  t.footer = t.rows.empty() ? QString("No SRT connections")
                            : QString("Packet Loss and RTT come from libsrt (\"-\" where FFmpeg's own SRT "
                                      "is used); Bandwidth = data actually received / sent");
  return t;
}

// A key missing from a session reads as an empty string, 0 or false, so even a sparse session gets
// its seven cells. The delay is appended to the FPS cell only while "behind" is true.
Table encoders(const QJsonArray& sessions) {
  Table t;
  t.headers = {"Name", "Source", "Audio", "Resolution", "Codec", "FPS", "Dropped Frames"};
  for (const QJsonValue& value : sessions) {
    const QJsonObject s = value.toObject();
    t.rows.push_back({s.value("name").toString(), s.value("source").toString(),
                      s.value("audio").toString(), s.value("resolution").toString(),
                      QString::fromUtf8("%1 (%2) · %3 kbps")
                          .arg(s.value("codec").toString(), s.value("encoder").toString(),
                               QString::number(std::llround(s.value("kbps").toDouble()))),
                      fixed(s.value("fps").toDouble(), 1) +
                          (s.value("behind").toBool()
                               ? QString::fromUtf8(" · behind by %1 ms")
                                     .arg(std::llround(s.value("lagMs").toDouble()))
                               : QString()),
                      QString::number(s.value("dropped").toInteger())});
  }
  t.footer = "FFmpeg libraries " + QString::fromStdString(ffmpegInfo().version) +
             (t.rows.empty() ? QString::fromUtf8(" · No active encoders") : QString());
  return t;
}

// Puts senders and receivers in one table: first what the NDI and OMT outputs report, then the OMT
// inputs, where the last cell holds the data received instead of receivers and frames.
Table ndiOmt(Engine& engine) {
  Table t;
  t.headers = {"Name", "Bandwidth (mbps)", "FPS", "Dropped Frames", "Receivers / Data"};
  for (auto* slot : {&NetSenderStatsSlots::ndi(), &NetSenderStatsSlots::omt()}) {
    // A slot holds a function that may not be set; calling an empty one would fail, so it adds no
    // rows.
    if (!*slot) continue;
    for (const NetSenderStats& s : (*slot)())
      t.rows.push_back({QString::fromStdString(s.name), s.mbps < 0 ? QString("-") : fixed(s.mbps, 2), "-",
                        s.dropped < 0 ? QString("-") : QString::number(s.dropped),
                        QString::fromUtf8("%1 receivers \u00b7 %2 frames sent")
                            .arg(s.connections < 0 ? QString("-") : QString::number(s.connections),
                                 s.frames < 0 ? QString("-") : QString::number(s.frames))});
  }
  for (const InputState& input : std::as_const(Store::get().production.inputs)) {
    // A virtual input has no source of its own to ask, so it gets no row.
    if (input.type != "OMT" || !input.virtualOf.empty()) continue;
    Source::NetStats net;
    Source* source = engine.sources().source(input.key);
    if (!source || !source->netStats(net)) {
      t.rows.push_back({"Input " + inputNumberTitle(input), "-", "-", "-", "not connected"});
      continue;
    }
    const double fps = source->measuredFps();
    const std::int64_t dropped = source->droppedFrames();
    t.rows.push_back({"Input " + inputNumberTitle(input), "-", fps > 0 ? fixed(fps, 2) : QString("-"),
                      dropped < 0 ? QString("-") : QString::number(dropped),
                      megabytesText(double(net.bytes))});
  }
  if (t.rows.empty())
    t.footer = QString::fromUtf8(
        "No NDI / OMT outputs enabled (Settings ▸ Outputs / NDI / OMT / SRT) and no OMT inputs");
  return t;
}

// The source decides whether a row appears: fillKeyStats returns false where there is nothing to
// report, so no input type is tested here.
Table fillKey(Engine& engine) {
  Table t;
  t.headers = {"Input", "Key from", "State", "Pairs", "Fill Dropped", "Key Dropped", "Without Key",
               "Skew ms (mean / max)"};
  for (const InputState& input : std::as_const(Store::get().production.inputs)) {
    if (!input.virtualOf.empty()) continue;
    Source* source = engine.sources().source(input.key);
    FillKeyStats s;
    if (!source || !source->fillKeyStats(s)) continue;
    // With no pairs there is no skew to average, hence "-" instead of a misleading 0.00.
    t.rows.push_back({inputNumberTitle(input), QString::fromStdString(s.keyDevice),
                      QString::fromStdString(s.state), QString::number(s.pairs),
                      QString::number(s.fillDropped), QString::number(s.keyDropped),
                      QString::number(s.keyless),
                      s.pairs != 0 ? fixed(s.skewMs, 2) + " / " + fixed(s.maxSkewMs, 2) : QString("-")});
  }
  t.footer = t.rows.empty()
                 ? QString::fromUtf8("No DeckLink inputs with Key from (Add Input ▸ Camera ▸ Key from)")
                 : QString("Pairs: fill frames shown with the key captured at the same moment. Fill "
                           "Dropped: fills whose key never came (the picture repeats instead of a fill "
                           "with another frame's key). Key Dropped: keys without their fill. Without "
                           "Key: fills shown transparent while the key had no signal. Skew: capture "
                           "time between fill and key (hardware timestamps).");
  return t;
}

// Restarts the counts in two ways: the compositor and the sources are told to reset, while the
// output's and the queues' running totals are kept as new baselines for overview to subtract.
void reset(Engine& engine) {
  Baselines& base = baselines();
  base.outputDropped = engine.frameLoop().runTimeStatus()->droppedFrames;
  if (render::Compositor* compositor = render::compositor()) compositor->resetRendererDropped();
  // The samples hold renderer drop totals from before the compositor's reset, which cannot be
  // compared with those that follow.
  base.queues.clear();
  for (const InputState& input : std::as_const(Store::get().production.inputs)) {
    Source* source = engine.sources().source(input.key);
    if (!source) continue;
    // A negative count means no figure and is stored as 0, so that overview does not add to a
    // later count by subtracting a negative baseline.
    base.skipped[input.key] = std::max<std::int64_t>(0, source->queueDropped());
    source->resetStats();
  }
}

}  // namespace brv::stats
