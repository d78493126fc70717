// The rows of the Statistics window's tabs: one header list, the rows and a
// footer per tab, built from the production, the sources, the compositor and
// the outputs' statistics document.
#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace brv {
class Engine;
}

namespace brv::stats {

struct Table {
  QStringList headers;
  std::vector<QStringList> rows;
  QString footer;
};

// "01:02:05" of a duration in ms (negative counts as 0; hours not wrapped).
QString hmsText(double ms);
// "1.5 MB", or "-" for a negative count.
QString megabytesText(double bytes);

// The running output sessions (the "brv.outputs" object's statsJson).
QJsonArray outputsStatsJson();

// Counters kept across refreshes and windows; Reset moves the baselines.
struct Baselines {
  std::int64_t outputDropped = 0;
  std::map<std::string, std::int64_t> skipped;  // by input key
  struct Sample {
    std::int64_t timeMs, savable, rendererDropped;
  };
  struct Track {
    std::vector<Sample> samples;
    std::int64_t lostAtMs = 0;
  };
  std::map<std::string, Track> queues;  // by input key
};
Baselines& baselines();

// The Queue cell of an input with its queue off, from its sample track:
// "Off", or "Off – lost to timing" for 15 s after the savable drops (at
// least 4 within about 5.5 s) made up at least half of its renderer drops.
QString queueOffText(Baselines::Track& track, const Baselines::Sample& now);

// The tables read `engine`'s sources and frame loop.
Table overview(Engine& engine);
Table srt(Engine& engine, const QJsonArray& sessions);
Table encoders(const QJsonArray& sessions);
Table ndiOmt(Engine& engine);
Table fillKey(Engine& engine);

// Restarts the dropped counts the window shows.
void reset(Engine& engine);

}  // namespace brv::stats
