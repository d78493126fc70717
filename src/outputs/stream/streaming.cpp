// Starting and stopping the streams of the production's destinations: own
// sessions, sinks added to a session with the same encoding, renditions of
// stream 1 and the LAN HLS stream.
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QUrl>

#include "app/live_lan_dir.h"
#include "app/remote_address.h"
#include "app/store.h"
#include "outputs/enc/clock.h"
#include "outputs/manager/outputs.h"
#include "outputs/manager/stream_functions.h"
#include "outputs/manager/test_output.h"
#include "outputs/stream/stream_quality.h"
#include "outputs/stream/stream_url.h"
#include "state/api_error.h"
#include "state/masked_address.h"
#include "state/vocab/frame_rate.h"
#include "state/vocab/stream_helpers.h"

namespace brv {

namespace {

// A remote caller's stream address: refused when the rule refuses it, else
// its host resolved once, every address of the answer judged, and the host
// replaced by the first, so that FFmpeg's own lookup (which a name server
// may answer with loopback) is never asked. A TLS address keeps its name,
// which its handshake names and checks.
std::string approvedStreamUrl(const std::string& url, const StreamDestination& d,
                              const std::string& n) {
  // The base address leaves out the key and the credentials streamTargetUrl adds, so both messages
  // below are built from it and not from `url`.
  const std::string shown = maskedAddress(out::streamBaseUrl(d));
  const auto refuse = [&](const QString& why) {
    // The exact reason goes to the log only; the caller is told the general rule, not what the
    // lookup found.
    qWarning("Stream %s: the address %s a remote caller gave is refused: %s", n.c_str(),
             shown.c_str(), maskedAddresses(why.toStdString()).c_str());
    throw ApiError("Stream " + n + ": Unable to open " + shown + kRemoteAddressRule);
  };
  // The address is judged as text first, so one that is already refused causes no name lookup.
  if (const QString refusal = remoteAddressRefusal(QString::fromStdString(url)); !refusal.isEmpty())
    refuse(refusal);
  const QUrl parsed(QString::fromStdString(url));
  const std::string scheme = out::urlScheme(url);
  if (url.find("://") == std::string::npos || scheme == "file" || parsed.host().isEmpty())
    return url;
  const ApprovedAddresses approved =
      approvedAddresses(parsed.host(), parsed.port(out::defaultPort(scheme)),
                        currentRemoteAddressRule(), out::kLookupWaitMs);
  // refuse throws, so the code below can count on at least one approved address. That holds for
  // TLS addresses too: they keep their name, but only after the lookup has passed.
  if (approved.addresses.isEmpty()) refuse(approved.refusal);
  if (scheme == "rtmps" || scheme == "https" || scheme == "tls") return url;
  const QHostAddress& first = approved.addresses.front();
  // withHost inserts the text as it is, and without brackets the colons of an IPv6 address would
  // run into the port.
  const QString host = first.protocol() == QAbstractSocket::IPv6Protocol
                           ? QLatin1Char('[') + first.toString() + QLatin1Char(']')
                           : first.toString();
  return out::withHost(url, host.toStdString());
}

}  // namespace

// With an index only that slot is tried and its error is thrown at once. Without one each slot is
// tried, the first error is remembered, and it is thrown only if nothing started, so one bad
// destination does not hold back the others.
void Outputs::startStreaming(std::optional<int> index) {
  const auto& store = Store::get();
  const StreamingProfile profile = out::selectedStreamingProfile(store.settings.streaming);
  // This is a copy: the loop writes numbered keys and stream 1's server into it, and the stored
  // destinations stay as the operator entered them.
  std::vector<StreamDestination> dests = store.production.streamingDestinations;
  const int count = static_cast<int>(dests.size());
  bool anyRunning = false;
  // Taken before the loop, since afterwards the streams started here would count as running and
  // the start time would not be set.
  for (int i = 0; i < count; ++i) anyRunning = anyRunning || streamActive(i);
  std::string error;
  int started = 0;
  std::vector<int> startedSlots;
  const auto support = out::ProtocolSupport::system(store.settings.recording.folder);

  for (int i = 0; i < count; ++i) {
    if (index && *index != i) continue;
    // Read before the slot is rewritten: streamRendition clears useStream1Quality in the copy.
    const StreamingQualitySettings quality = out::streamQualitySettings(profile, dests, i);
    StreamDestination& d = dests[static_cast<size_t>(i)];
    // A slot that already runs is passed over without an error, so starting all again only adds
    // the missing ones.
    if (d.destination == "None" || streamActive(i)) continue;
    const std::string n = std::to_string(i + 1);
    try {
      if (d.destination == "LiveLAN") {
        startLiveLan(i, d);
        started += 1;
        startedSlots.push_back(i);
        continue;
      }
      if (d.destination == "Stream 1 Multi-Bitrate") {
        if (i == 0) {
          if (index) throw ApiError("Stream 1 cannot be its own Multi-Bitrate rendition");
          if (error.empty()) error = "Stream 1 cannot be its own Multi-Bitrate rendition";
          continue;
        }
        // Stream 1 comes from the store and not from dests[0], whose "%i" has been replaced by now
        // if slot 0 was visited. With the key "live_%i", slot 2 gets "live_3"; from the copy it
        // would get "live_1_3".
        d = out::streamRendition(d, store.production.streamingDestinations[0], i);
      }
      if (i == 0) out::replaceFirst(d.key, "%i", "1");
      std::string url = out::streamTargetUrl(d);
      if (url.empty()) {
        if (index) throw ApiError("Stream " + n + ": no URL configured");
        continue;
      }
      // An address a remote caller gave is judged as it connects, by the
      // rule as it stands now, and the stream goes to what it approved.
      if (isRemoteStreamAddress(out::streamBaseUrl(d))) url = approvedStreamUrl(url, d, n);
      // The sink's send buffer follows the resolved bit rates.
      const out::ResolvedQuality resolved = out::resolveStreamQuality(dests, i, quality);
      // This throws for a target that cannot be used, and so has to come before any session is
      // created. The encoding is worked out after it because it depends on the container chosen
      // here.
      const enc::SinkSpec setup = out::streamSinkSpec(url, d, i, quality, resolved, support);
      const out::StreamEncoding e = out::streamEncoding(d, quality, resolved, setup.format, store.settings.display);

      // Slots with an equal share key are encoded once. A session that is already stopping is left
      // out, since a sink added to it would end with it.
      EntryPtr shared;
      for (const auto& entry : entries_)
        if (entry->kind == "stream" && entry->shareKey == e.shareKey && !entry->session->stop.load())
          shared = entry;
      if (shared) {
        streamSlotStarts(i);
        // The sink's id is kept under the slot number; stopStreaming needs it to take this one
        // destination off the encoder.
        shared->streamSinks[i] = shared->session->addSink(setup);
        addLog("Stream " + n + ": streaming to " + setup.target + " (shared encoder)");
      } else {
        auto entry = createSession("stream", i, "Stream " + n, e.video, e.audio, e.tap, viewKind(e.source, 0), {setup});
        // From here on, later slots of the same loop can find this session and join it.
        entry->shareKey = e.shareKey;
        entry->viewName = e.source;
        entry->source = e.source;
        entry->audio = e.tap;
        entry->resolution = std::to_string(e.video.width) + "x" + std::to_string(e.video.height);
        entry->codec = resolved.codec + " " + resolved.profile + " " +
                       std::to_string(resolved.videoKbps) + " kbps";
        entry->target = setup.target;
        addLog("Stream " + n + ": streaming to " + setup.target);
      }
      started += 1;
      startedSlots.push_back(i);
    } catch (const ApiError& ex) {
      // For a single slot the exception leaves the function here, so the bookkeeping after the
      // loop does not run.
      if (index) throw;
      if (error.empty()) error = ex.what();
    }
  }
  // A destination that starts again leaves its last failure behind.
  noteStreamFailure(startedSlots, {});
  // The start time belongs to the first stream: one that joins while others run leaves the clock
  // as it is.
  if (started > 0 && !anyRunning) {
    const double now = enc::epochMs();
    Store::get().update([now](ProductionState& p) { p.outputStatus.streamingStart = now; }, false);
  }
  refreshFlags();
  // An error is dropped when at least one slot started. Asking for a single slot that already
  // runs, or that is set to "None", ends quietly.
  if (started == 0) {
    if (!error.empty()) throw ApiError(error);
    if (!index && !active("stream", -1) && !active("livelan", -1))
      throw ApiError(
          "No streaming destination configured: set one in Streaming Settings (the gear beside "
          "Stream)");
  }
}

void Outputs::startLiveLan(int index, const StreamDestination& destination) {
  const std::string n = std::to_string(index + 1);
  // The folder holds one playlist: a second LAN HLS slot would overwrite it.
  for (const auto& e : entriesOf("livelan"))
    throw ApiError("Stream " + n + ": LiveLAN already runs as Stream " + std::to_string(e->index + 1));
  const QString folder =
      hooks.liveLanDir ? QString::fromStdString(hooks.liveLanDir()) : liveLanFolder();
  if (folder.isEmpty()) throw ApiError("Stream " + n + ": no private folder for the LiveLAN files");
  QDir dir(folder);
  dir.mkpath(QStringLiteral("."));
  // Leftovers of an earlier run go, so players do not find old segments. This must stay behind the
  // check for a running LiveLAN stream, whose files it would delete.
  for (const QString& name : dir.entryList({"*.ts", "*.m3u8", "*.tmp"}, QDir::Files)) dir.remove(name);

  const auto& store = Store::get();
  const StreamingProfile profile = out::selectedStreamingProfile(store.settings.streaming);
  const out::ResolvedQuality r =
      out::resolveStreamQuality(store.production.streamingDestinations, index, profile.quality);
  const std::string path = folder.toStdString();

  enc::VideoSpec v;
  v.codec = "h264";
  v.profile = "main";
  v.hwEncoder = destination.hwEncoder;
  v.bitrateKbps = r.videoKbps;
  v.cbr = false;
  v.keyframeAligned = false;
  // The HLS muxer cuts only at key frames, so this interval has to fit hls_time below; with a
  // longer one the segments would outgrow their 2 seconds.
  v.keyframeSeconds = 2;
  v.preset = "veryfast";
  v.level.clear();
  v.lowLatency = true;
  fpsRational(frameRateToFps(store.settings.display.frameRate), &v.fpsNum, &v.fpsDen);
  // Only a landscape size is used. Both lines make the same test, so the pair stays consistent:
  // 1920x1080 is kept, 1080x1920 becomes 1280x720.
  v.width = r.height < r.width ? r.width : 1280;
  v.height = r.height < r.width ? r.height : 720;

  enc::AudioSpec a;
  a.channels = 2;
  a.codec = "aac";
  a.bitrateKbps = r.audioKbps;
  a.layout = 1;

  enc::SinkSpec s;
  s.url = path + "/index.m3u8";
  s.format = "hls";
  // The playlist lists six segments of 2 seconds, about 12 seconds, and older files are deleted.
  // omit_endlist leaves out the end mark, which would tell players that the stream is over.
  s.muxerOptions = {{"hls_time", "2"},
                    {"hls_list_size", "6"},
                    {"hls_flags", "delete_segments+independent_segments+omit_endlist"},
                    {"hls_segment_filename", path + "/seg%05d.ts"}};
  s.ioOptions = {{"protocol_whitelist", "file"}};
  s.label = "LiveLAN";
  s.target = "LiveLAN (/livelan/index.m3u8)";
  s.tag = index;

  auto entry = createSession("livelan", index, "Stream " + n + " (LiveLAN)", v, a, "Master", viewKind("Output", 0), {s});
  entry->source = "Output";
  entry->audio = "Master";
  entry->resolution = std::to_string(v.width) + "x" + std::to_string(v.height);
  entry->codec = "H264 HLS";
  entry->target = s.target;
  addLog("LiveLAN: HLS in " + path);
}

void Outputs::stopStreaming(std::optional<int> index) {
  for (const auto& e : entriesOf("livelan"))
    if (!index || e->index == *index) stopEntry(e);
  for (const auto& e : entriesOf("stream")) {
    if (!index) {
      stopEntry(e);
      continue;
    }
    const auto it = e->streamSinks.find(*index);
    if (it == e->streamSinks.end()) continue;
    // The last destination takes the whole session with it, so no encoder runs on without a sink.
    if (e->streamSinks.size() == 1) {
      stopEntry(e);
    } else {
      // A destination that leaves a shared encoder is judged by what it
      // took as it leaves.
      const int sinkId = it->second;
      // Read while the sink is still attached, then cut down to this sink alone, so the
      // destinations that stay on the encoder are not judged with it.
      enc::SessionStats one = e->session->stats();
      std::erase_if(one.sinks, [&](const enc::SinkStats& k) { return k.id != sinkId; });
      e->session->removeSink(sinkId);
      e->streamSinks.erase(it);
      // The plain "stopped" line is logged only when nothing is missing; otherwise the shortfalls
      // are noted in its place.
      const std::vector<SlotShortfall> undelivered = deliveryShortfalls(*e, one);
      if (undelivered.empty()) addLog("Stream " + std::to_string(*index + 1) + " stopped");
      for (const SlotShortfall& u : undelivered) noteUndelivered(u);
    }
  }
  refreshFlags();
  Q_EMIT sessionsChanged();
}

}  // namespace brv
