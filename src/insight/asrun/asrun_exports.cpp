// The text exports of the log: the CSV of every event, the CMX 3600 EDL of
// the program timeline, chapter lists and the screen-time report, and the
// file they are written to.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/paths.h"
#include "app/remote_write.h"
#include "app/store.h"
#include "insight/asrun/asrun_log.h"
#include "insight/asrun/export_text.h"
#include "insight/asrun/timecode.h"
#include "state/api_error.h"

namespace brv::asrun {

namespace {

// Formats epoch milliseconds in the machine's own time zone; a fraction of a millisecond is cut
// off.
std::string local(double ms, const char* pattern) {
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::LocalTime)
      .toString(pattern)
      .toStdString();
}

// Whole seconds, cut and not rounded, with negatives shown as zero: 3725.9 gives 01:02:05. The
// hours do not wrap at 24.
std::string hms(double seconds) {
  const long long s = static_cast<long long>(std::max(seconds, 0.0));
  return fmt("%02lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
}

}  // namespace

std::string Log::csv() const {
  std::string out =
      "Date,Time,Timecode,Event,Input Number,Input,Details,Effect,Transition (ms),Duration,"
      "Recording\n";
  // Runs parallel to `events`: lengths[i] belongs to events[i], and a negative length leaves the
  // Duration column empty.
  const std::vector<double> lengths = durations(nullptr);
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Event& e = events[i];
    out += local(e.time, "yyyy-MM-dd") + "," + local(e.time, "HH:mm:ss.zzz") + "," +
           timecode(e.time - e.origin) + "," + csvField(e.event) + "," +
           (e.input != 0 ? std::to_string(e.input) : std::string()) + "," + csvField(e.title) +
           "," + csvField(e.details) + "," + csvField(e.effect) + "," +
           (e.transitionMs > 0 ? fmt("%.0f", e.transitionMs) : std::string()) + "," +
           (lengths[i] >= 0 ? timecodeFrames(frames(lengths[i])) : std::string()) + "," +
           (e.recording ? "1" : "0") + "\n";
  }
  return out;
}

// Gives a source one reel name and remembers it in `reels`, so the caller must pass the same map
// for every shot of a document. The name is the title's ASCII letters and digits in capitals, cut
// to 8 characters: "Camera 1 Wide" gives CAMERA1W.
std::string Log::reelFor(const std::string& inputKey, const std::string& title, int input,
                         std::map<std::string, std::string>& reels) {
  if (inputKey.empty()) return "BL";
  if (auto it = reels.find(inputKey); it != reels.end()) return it->second;
  std::string name;
  for (char c : title) {
    if (c >= 'a' && c <= 'z') name += static_cast<char>(c - 'a' + 'A');
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) name += c;
  }
  // A title without a single ASCII letter or digit would leave no name at all; input 5 becomes
  // IN5.
  if (name.empty()) name = "IN" + std::to_string(input);
  auto taken = [&](const std::string& candidate) {
    // BL means black and AX an auxiliary source in a CMX EDL, so neither may name an input: one
    // titled "BL" with number 3 gets BL3.
    if (candidate == "BL" || candidate == "AX") return true;
    for (const auto& [key, reel] : reels)
      if (reel == candidate) return true;
    return false;
  };
  // The suffix stays whole and the name gives way to it. If CAMERA1W is taken, input 12 gets
  // CAMERA12, and another source with the same title and number gets CAME12_2.
  auto withSuffix = [&](const std::string& suffix) {
    const std::size_t room = suffix.size() >= 8 ? 0 : 8 - suffix.size();
    return name.substr(0, std::min(name.size(), room)) + suffix;
  };
  std::string candidate = name.substr(0, 8);
  if (taken(candidate)) {
    const std::string n = std::to_string(input);
    candidate = withSuffix(n);
    for (int k = 2; taken(candidate) && k <= 999; ++k) candidate = withSuffix(n + "_" + std::to_string(k));
  }
  reels[inputKey] = candidate;
  return candidate;
}

// Writes one numbered event per shot. The source and record columns carry the same timecodes, both
// counted in frames from the start of the range.
std::string Log::edl(Range which) const {
  const auto [from, to] = range(which, nullptr);
  const std::vector<Shot> shots = program(from, to);
  const McTake* take = mcFor(from, to);
  const double rate = fps();
  const bool dropOption = exportOptions().dropFrame;
  // The options are read once for the whole document.
  auto tcf = [&](std::int64_t n) { return timecodeText(n, rate, dropOption); };
  // Drop frame exists only at 29.97 and 59.94, so the option alone does not decide the header. The
  // tolerance takes in 30000/1001, about 29.97003, and keeps out 30.
  const bool drop = dropOption &&
                    (std::fabs(rate - 29.97) < 0.011 || std::fabs(rate - 59.94) < 0.011);
  std::string out = "TITLE: " + oneLine(presetName()) + " As-Run " +
                    local(from, "yyyy-MM-dd HH:mm:ss") +
                    "\nFCM: " + (drop ? "DROP FRAME" : "NON-DROP FRAME") + "\n\n";
  int count = 0;
  std::string prevReel, prevClip;
  std::map<std::string, std::string> reels;
  std::vector<const Event*> markers;
  for (const Event& e : events)
    if (e.kind == Kind::Marker) markers.push_back(&e);
  auto line = [&](int n, const std::string& reel, const char* code, const std::string& length,
                  std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
    out += fmt("%03d  %-8s V     %-4s %3s %s %s %s %s\n", n, reel.c_str(), code, length.c_str(),
               tcf(a).c_str(), tcf(b).c_str(), tcf(c).c_str(),
               tcf(d).c_str());
  };
  for (const Shot& shot : shots) {
    const std::int64_t t = frames(shot.start - from), u = frames(shot.end - from);
    // A shot that starts and ends on the same frame gets no event and uses up no number.
    if (t >= u) continue;
    // An input put in place of another under its key has a reel of its own.
    const std::string source = shot.replacement == 0 || shot.inputKey.empty()
                                   ? shot.inputKey
                                   : shot.inputKey + "\n" + std::to_string(shot.replacement);
    const std::string reel = reelFor(source, shot.title, shot.input, reels);
    const std::string clip = shot.inputKey.empty() ? "BLACK" : oneLine(shot.title);
    const int n = count + 1;
    // The first event has nothing to dissolve from and is always a cut. A transition is held to
    // the length of its shot: 50 frames in a shot of 30 become 30.
    const std::int64_t dissolve =
        count != 0 && shot.effect != "Cut" ? std::min(u - t, frames(shot.transitionMs)) : 0;
    if (dissolve > 0) {
      // A dissolve is two lines under one number: a cut of zero length on the outgoing reel, then
      // the incoming reel with the dissolve's frames.
      line(n, prevReel, "C", "", t, t, t, t);
      line(n, reel, "D", fmt("%03lld", static_cast<long long>(dissolve)), t, u, t, u);
      out += "* FROM CLIP NAME: " + prevClip + "\n* TO CLIP NAME: " + clip +
             "\n* EFFECT NAME: CROSS DISSOLVE\n";
      // Every effect but a cut is written as a dissolve, so the name of any other than Fade is
      // kept in a comment line.
      if (shot.effect != "Fade") out += "* BRIVANE TRANSITION: " + shot.effect + "\n";
    } else {
      line(n, reel, "C", "", t, u, t, u);
      out += "* FROM CLIP NAME: " + clip + "\n";
    }
    if (take && !shot.inputKey.empty())
      if (auto it = take->files.find(shot.inputKey); it != take->files.end())
        out += "* SOURCE FILE: " + it->second + "\n";
    // The markers are in time order, like the log: find the first of the shot.
    auto m = std::lower_bound(markers.begin(), markers.end(), std::max(shot.start, from),
                              [](const Event* e, double t) { return e->time < t; });
    // The shot's end is exclusive, so a marker right on the edit between two shots is listed with
    // the later one.
    for (; m != markers.end() && (*m)->time <= to && (*m)->time < shot.end; ++m)
      out += "* LOC: " + tcf(frames((*m)->time - from)) + " YELLOW  " +
             oneLine((*m)->details) + "\n";
    out += "\n";
    count = n;
    // The next dissolve comes from this shot. Shots skipped above do not get here, so the outgoing
    // reel is one that has an event.
    prevReel = reel;
    prevClip = clip;
  }
  return out;
}

// Collects shots (if asked for) and markers as candidates, sorts them by time and keeps those at
// least `gap` seconds apart, a marker winning over a shot. At the end, chapters that would start
// less than `gap` before the end of the range are dropped, except the first.
std::string Log::chapters(Range which, bool programChapters) const {
  const auto [from, to] = range(which, nullptr);
  const double gap = exportOptions().chapterGap;
  const double length = (to - from) / 1000;
  struct Chapter {
    double seconds;
    std::string title;
    bool marker;
  };
  std::vector<Chapter> candidates;
  std::vector<Shot> shots;
  if (programChapters) {
    shots = program(from, to);
    for (const Shot& s : shots)
      candidates.push_back({(s.start - from) / 1000,
                            s.inputKey.empty() ? "Black" : oneLine(s.title), false});
  }
  for (const Event& e : events)
    if (e.kind == Kind::Marker && e.time >= from && e.time <= to)
      candidates.push_back({(e.time - from) / 1000, oneLine(e.details), true});
  // The sort is stable and the shots were added first, so at equal times a shot stays ahead of a
  // marker.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Chapter& a, const Chapter& b) { return a.seconds < b.seconds; });
  std::vector<Chapter> list;
  // The list opens at 0 whatever the candidates are, and the loop below relies on back() having an
  // entry.
  list.push_back({0,
                  programChapters && !shots.empty()
                      ? (shots[0].inputKey.empty() ? "Black" : oneLine(shots[0].title))
                      : "Start",
                  false});
  for (const Chapter& c : candidates) {
    Chapter& last = list.back();
    if (c.seconds - last.seconds < gap) {
      // A marker too close to a shot's chapter takes it over. With a gap of 10 and chapters at 0
      // and 20, a marker at 25 moves the second to 25 and names it. A marker at 4 only renames the
      // first, which stays at 0. A marker close to another marker's chapter is dropped.
      if (c.marker && !last.marker) {
        if (list.size() >= 2 && c.seconds - list[list.size() - 2].seconds >= gap)
          last.seconds = c.seconds;
        last.title = c.title;
        last.marker = true;
      }
    } else if (c.marker || c.title != last.title) {
      // Reached by a marker, or by a shot whose title differs from the chapter before, so a run of
      // shots with one title makes one chapter.
      list.push_back(c);
    }
  }
  while (list.size() >= 2 && length - list.back().seconds < gap) list.pop_back();
  std::string out;
  for (const Chapter& c : list) {
    const long long s = static_cast<long long>(std::floor(c.seconds));
    // The length of the range picks the form, so that all lines of a list look alike: 75 seconds
    // is 01:15 in a short range and 0:01:15 in one of an hour or more.
    out += (length >= 3600 ? fmt("%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60)
                           : fmt("%02lld:%02lld", s / 60, s % 60)) +
           " " + c.title + "\n";
  }
  return out;
}

// The closing row names the range from `actual`, which range() can set, and not from the one asked
// for.
std::string Log::screenTimeCsv(Range which) const {
  Range actual = which;
  const auto [from, to] = range(which, &actual);
  std::string out =
      "Input Number,Input,On Program (s),On Program,Percent,Appearances,Longest Shot (s),"
      "Average Shot (s)\n";
  for (const ScreenTimeRow& r : screenTime(from, to)) {
    out += (r.input != 0 ? std::to_string(r.input) : std::string()) + "," +
           csvField(r.inputKey.empty() ? "Black" : r.title) + "," +
           fmt("%.3f", r.onAirMs / 1000) + "," + hms(r.onAirMs / 1000) + "," +
           fmt("%.2f", r.percent) + "," + std::to_string(r.shots) + "," +
           fmt("%.3f", r.longestMs / 1000) + "," +
           fmt("%.3f", r.shots > 0 ? r.onAirMs / static_cast<double>(r.shots) / 1000 : 0.0) +
           "\n";
  }
  const double seconds = (to - from) / 1000;
  // The empty fields at the end bring this row to the same eight columns as the header.
  out += "Range," +
         csvField(rangeName(actual) + " " + local(from, "yyyy-MM-dd HH:mm:ss") + " - " +
                  local(to, "HH:mm:ss")) +
         "," + fmt("%.3f", seconds) + "," + hms(seconds) + ",100.00,,,\n";
  return out;
}

// The folder is the first one set of the export folder, the recording folder and the documents
// folder.
std::string Log::defaultPath(const std::string& label, const std::string& extension) const {
  std::string folder = options().exportFolder;
  if (folder.empty()) folder = Store::get().settings.recording.folder;
  if (folder.empty()) folder = Paths::documents().toStdString();
  std::string name = Store::get().production.presetName + " " + label + " " +
                     local(now(), "yyyy-MM-dd HH-mm-ss");
  // Replaces what Windows does not allow in file names, both slashes included, in the name alone,
  // as the folder needs its separators: "News 10:30" becomes "News 10_30".
  for (char& c : name)
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
  return folder + "/" + name + "." + extension;
}

// One check for the whole process, empty unless set. When it returns false, write() fails as it
// would on a disk error.
std::function<bool()>& Log::writeCheck() {
  static std::function<bool()> check;
  return check;
}

// Returns the absolute path of the file written and throws ApiError on any failure, so a caller
// that gets a path has a complete file.
std::string Log::write(const std::string& path, const std::string& content,
                       const std::string& remoteFolder) {
  const QFileInfo info(QString::fromStdString(path));
  const QString folder = info.absolutePath();
  if (!QDir().mkpath(folder))
    throw ApiError("Unable to create the folder " + folder.toStdString());
  if (!remoteFolder.empty()) {
    QString reason;
    const bool ok =
        (!writeCheck() || writeCheck()()) &&
        writeRemoteFileAtomically(info.absoluteFilePath(), QByteArray::fromStdString(content),
                                  {QString::fromStdString(remoteFolder)},
                                  &reason) == AtomicWriteResult::Written;
    if (!ok) {
      // The reason goes to the log only; the caller is told just that the path could not be
      // written.
      if (!reason.isEmpty()) qWarning("As-run export %s: %s", path.c_str(), qPrintable(reason));
      throw ApiError("Unable to write " + path);
    }
    return info.absoluteFilePath().toStdString();
  }
  // The file is replaced only once every byte is written: a full disk
  // leaves the old file as it was.
  QSaveFile file(info.absoluteFilePath());
  // The check stands between the last byte and commit(), so when it fails the old file has not
  // been touched yet.
  const bool ok = file.open(QIODevice::WriteOnly) &&
                  file.write(content.data(), static_cast<qint64>(content.size())) ==
                      static_cast<qint64>(content.size()) &&
                  (!writeCheck() || writeCheck()()) && file.commit();
  if (!ok) {
    file.cancelWriting();
    throw ApiError("Unable to write " + path);
  }
  return info.absoluteFilePath().toStdString();
}

}  // namespace brv::asrun
