// The program timeline as an FCPXML 1.9 document: one spine item per shot,
// ZiredAvazoz files as assets where a take covers the shot, gaps with title
// cards elsewhere, cross dissolves between assets and the markers.
#include <QDateTime>
#include <QFileInfo>
#include <QUrl>
#include <cmath>
#include <algorithm>
#include <cstdio>

#include "app/store.h"
#include "insight/asrun/asrun_log.h"
#include "insight/asrun/export_text.h"

namespace brv::asrun {

namespace {

// Escapes markup and drops the control bytes XML 1.0 cannot hold.
std::string xml(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Where char is signed, the bytes of non-ASCII UTF-8 are negative and would be dropped as
    // control bytes without this cast.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// One item of the spine, all numbers in frames: offset and duration on the timeline, sourceStart
// within the take's file. `shot` points into the vector of shots in fcpxml(), which must outlive
// the items and not grow. An empty assetId means a gap.
struct Item {
  std::int64_t offset = 0, duration = 0, transition = 0;
  const Shot* shot = nullptr;
  std::string assetId;
  std::int64_t sourceStart = 0;
};

}  // namespace

// Works in whole frames and turns them into seconds only as text is written, so neighbouring items
// meet exactly. The order matters: durations come first, then the assets, which are matched
// against them, then the spine, where a dissolve depends on the assets of both neighbours.
std::string Log::fcpxml(Range which) const {
  const auto [from, to] = range(which, nullptr);
  const std::vector<Shot> shots = program(from, to);
  const McTake* take = mcFor(from, to);
  const double rate = fps();
  const std::int64_t total = frames(to - from);

  // FCPXML gives times as fractions of a second, and a frame lasts num/timebase: 1001/30000s at
  // 29.97, 1/25s at 25.
  std::int64_t num = 1, timebase = std::llround(rate);
  // Stays true when one of the 1001 rates below fits. 119.88 leaves the label empty, and with it
  // the format's name.
  bool ntsc = true;
  std::string label;
  if (std::fabs(rate - 24000.0 / 1001) < 0.011) num = 1001, timebase = 24000, label = "2398";
  else if (std::fabs(rate - 30000.0 / 1001) < 0.011) num = 1001, timebase = 30000, label = "2997";
  else if (std::fabs(rate - 60000.0 / 1001) < 0.011) num = 1001, timebase = 60000, label = "5994";
  else if (std::fabs(rate - 120000.0 / 1001) < 0.011) num = 1001, timebase = 120000;
  else ntsc = false, label = std::to_string(timebase);
  const std::string tc =
      ntsc && exportOptions().dropFrame && (timebase == 30000 || timebase == 60000) ? "DF" : "NDF";
  int width = 1920, height = 1080;
  {
    int w = 0, h = 0;
    char rest = 0;
    const std::string size = outputSize();
    // The last %c catches text after the height: "1280x720" fills two values and is used, while
    // "1280x720p" fills three and leaves 1920 by 1080.
    if (std::sscanf(size.c_str(), "%dx%d%c", &w, &h, &rest) == 2) width = w, height = h;
  }
  std::string formatName;
  if ((height == 720 || height == 1080 || height == 2160) && !label.empty())
    formatName = height == 2160 ? fmt("FFVideoFormat%dx%dp%s", width, height, label.c_str())
                                : fmt("FFVideoFormat%dp%s", height, label.c_str());
  // At 29.97, 30 frames become 30030/30000s; the fraction is not reduced.
  auto time = [&](std::int64_t n) {
    return n == 0 ? std::string("0s")
                  : fmt("%lld/%llds", static_cast<long long>(n * num),
                        static_cast<long long>(timebase));
  };
  const std::string oneFrame =
      fmt("%lld/%llds", static_cast<long long>(num), static_cast<long long>(timebase));

  // 1. Spine items, the edit point in the middle of each dissolve.
  std::vector<Item> items;
  for (const Shot& s : shots) {
    const std::int64_t a = frames(s.start - from), b = frames(s.end - from);
    if (a >= b) continue;
    Item item;
    item.shot = &s;
    item.offset = a;
    // The first item has nothing to dissolve from. For others the edit point moves to the middle
    // of the dissolve: a shot from frame 100 with 20 frames of dissolve starts at 110, and the
    // shot before runs on until there.
    if (!items.empty() && s.effect != "Cut") {
      item.transition = std::min(b - a, frames(s.transitionMs));
      item.offset = a + item.transition / 2;
    }
    items.push_back(item);
  }
  for (std::size_t i = 0; i < items.size(); ++i)
    items[i].duration = (i + 1 < items.size() ? items[i + 1].offset : total) - items[i].offset;
  std::erase_if(items, [](const Item& item) { return item.duration <= 0; });

  // 2. Assets from the take's files.
  std::map<std::string, std::string> assetIdOf;
  std::map<std::string, std::int64_t> assetFrames;
  std::string assets;
  if (take && !items.empty()) {
    // Leads from a frame of the range to one of the take's files. With a range that begins 10
    // seconds into the take at 25 fps it is 250, so an item at 110 starts at frame 360 of its
    // file. It is negative when the take began after the range.
    const std::int64_t mcOffset = std::llround((from - take->start) * rate / 1000);
    // A take without an end counts as running until now.
    const std::int64_t takeFrames = frames((take->end <= 0 ? now() : take->end) - take->start);
    // r1 to r3 are the format and the two effects in the resources below.
    int nextAsset = 4;
    for (Item& item : items) {
      const std::string& key = item.shot->inputKey;
      const auto file = take->files.find(key);
      if (key.empty() || file == take->files.end()) continue;
      const std::int64_t src = item.offset + mcOffset;
      // The file has to cover the whole item. One that reaches past either end of the take keeps
      // an empty assetId and becomes a gap.
      if (src < 0 || src + item.duration > takeFrames) continue;
      // Several shots of one input share one asset, as an id may be declared only once.
      if (!assetIdOf.count(key)) {
        const std::string id = "r" + std::to_string(nextAsset++);
        assetIdOf[key] = id;
        assetFrames[key] = takeFrames;
        const QString path = QString::fromStdString(file->second);
        const std::string url =
            QUrl::fromLocalFile(path).toEncoded(QUrl::FullyEncoded).toStdString();
        assets += "    <asset id=\"" + id + "\" name=\"" +
                  xml(QFileInfo(path).completeBaseName().toStdString()) +
                  "\" start=\"0s\" duration=\"" + time(takeFrames) +
                  "\" hasVideo=\"1\" format=\"r1\" hasAudio=\"1\" audioSources=\"1\" "
                  "audioChannels=\"2\" audioRate=\"48000\">\n      <media-rep "
                  "kind=\"original-media\" src=\"" +
                  xml(url) + "\"/>\n    </asset>\n";
      }
      item.assetId = assetIdOf[key];
      item.sourceStart = src;
    }
  }

  // The markers of the window, in time order (frame numbers grow with time).
  std::vector<const Event*> markerList;
  for (const Event& e : events)
    if (e.kind == Kind::Marker && e.time >= from && e.time <= to) markerList.push_back(&e);
  // `base` is the item's own time at its first frame, since a marker's start is counted in the
  // time of the clip that holds it. In a clip from file frame 360 placed at 110, a marker at 120
  // gets 370. Gaps start at 0s and pass 0.
  auto markers = [&](const Item& item, std::int64_t base) {
    std::string out;
    // A binary search, which needs markerList in time order.
    auto m = std::partition_point(markerList.begin(), markerList.end(), [&](const Event* e) {
      return frames(e->time - from) < item.offset;
    });
    for (; m != markerList.end(); ++m) {
      const Event& e = **m;
      const std::int64_t g = frames(e.time - from);
      // A marker on the first frame of the next item is left to that item.
      if (g >= item.offset + item.duration) break;
      out += "              <marker start=\"" + time(base + g - item.offset) + "\" duration=\"" +
             oneFrame + "\" value=\"" + xml(oneLine(e.details)) + "\"/>\n";
    }
    return out;
  };

  // 4. Spine.
  std::string spine;
  // Numbers the text styles, whose ids must differ within the document.
  int gap = 1;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    const Shot& s = *item.shot;
    const std::string name = xml(s.inputKey.empty() ? "Black" : oneLine(s.title));
    // Only two clips with files can dissolve, and below 2 frames one side of the edit would get
    // none.
    if (i > 0 && item.transition >= 2 && !item.assetId.empty() && !items[i - 1].assetId.empty()) {
      const std::int64_t half = item.transition / 2;
      const Item& prev = items[i - 1];
      // The dissolve shows frames beyond both clips: the incoming file needs `half` frames before
      // its start, the outgoing one the rest after its end. For 21 frames that is 10 and 11. If
      // either is short, the edit stays a cut.
      if (item.sourceStart >= half &&
          prev.sourceStart + prev.duration + (item.transition - half) <=
              assetFrames[prev.shot->inputKey])
        spine += "            <transition name=\"Cross Dissolve\" offset=\"" +
                 time(item.offset - half) + "\" duration=\"" + time(item.transition) +
                 "\">\n              <filter-video ref=\"r3\" name=\"Cross Dissolve\"/>\n"
                 "            </transition>\n";
    }
    if (!item.assetId.empty()) {
      spine += "            <asset-clip ref=\"" + item.assetId + "\" offset=\"" +
               time(item.offset) + "\" name=\"" + name + "\" start=\"" + time(item.sourceStart) +
               "\" duration=\"" + time(item.duration) + "\" format=\"r1\" tcFormat=\"" + tc +
               "\" audioRole=\"dialogue\">\n" + markers(item, item.sourceStart) +
               "            </asset-clip>\n";
      continue;
    }
    spine += "            <gap name=\"" + name + "\" offset=\"" + time(item.offset) +
             "\" start=\"0s\" duration=\"" + time(item.duration) + "\">\n";
    // A black shot stays a bare gap; the card is for an input whose file does not cover it.
    if (!s.inputKey.empty()) {
      const std::string ts = "ts" + std::to_string(gap);
      spine += "              <title ref=\"r2\" lane=\"1\" offset=\"0s\" name=\"" + name +
               "\" start=\"0s\" duration=\"" + time(item.duration) +
               "\">\n                <text>\n                  <text-style ref=\"" + ts +
               "\">" + name +
               "</text-style>\n                </text>\n                <text-style-def id=\"" +
               ts +
               "\">\n                  <text-style font=\"Helvetica\" fontSize=\"72\" "
               "fontFace=\"Bold\" fontColor=\"1 1 1 1\" alignment=\"center\"/>\n"
               "                </text-style-def>\n              </title>\n";
    }
    spine += markers(item, 0) + "            </gap>\n";
    ++gap;
  }

  const QDateTime start = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(from), Qt::LocalTime);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n\n"
                    "<fcpxml version=\"1.9\">\n  <resources>\n    <format id=\"r1\"";
  // Without a name the format is still described by its frame duration and size.
  if (!formatName.empty()) out += " name=\"" + formatName + "\"";
  out += " frameDuration=\"" + oneFrame + "\" width=\"" + std::to_string(width) + "\" height=\"" +
         std::to_string(height) +
         "\" colorSpace=\"1-1-1 (Rec. 709)\"/>\n"
         "    <effect id=\"r2\" name=\"Basic Title\" uid=\".../Titles.localized/"
         "Bumper:Opener.localized/Basic Title.localized/Basic Title.moti\"/>\n"
         "    <effect id=\"r3\" name=\"Cross Dissolve\" "
         "uid=\"FxPlug:4731E73A-8DAC-4113-9A30-AE85B1761265\"/>\n" +
         assets + "  </resources>\n  <library>\n    <event name=\"Brivane As-Run " +
         start.toString("yyyy-MM-dd").toStdString() + "\">\n      <project name=\"" +
         xml(oneLine(presetName()) + " As-Run " +
             start.toString("yyyy-MM-dd HH-mm-ss").toStdString()) +
         "\">\n        <sequence format=\"r1\" duration=\"" + time(total) +
         "\" tcStart=\"0s\" tcFormat=\"" + tc +
         "\" audioLayout=\"stereo\" audioRate=\"48k\">\n          <spine>\n" + spine +
         "          </spine>\n        </sequence>\n      </project>\n    </event>\n"
         "  </library>\n</fcpxml>\n";
  return out;
}

}  // namespace brv::asrun
