// Helpers every output shares: file names of new recordings (template with
// base name and date placeholders, forbidden characters, numbering against
// clashes), the date-format language of those placeholders, extensions,
// display texts and sizes. The text and number helpers are pure; the date helpers read
// the recording clock, which tests replace.
#pragma once

#include <QDateTime>
#include <functional>
#include <string>
#include <utility>

namespace brv {

struct RecorderSettings;

// The name alone for an empty folder; no doubled separator.
std::string joinPath(const std::string& folder, const std::string& name);

}  // namespace brv

namespace brv::out {

// The clock the date placeholders read: local time now, unless replaced.
using RecordingClock = std::function<QDateTime()>;
RecordingClock& recordingClock();
QDateTime recordingNow();

// A start timecode for a recording of a source at a frame rate; empty
// until a provider installs it.
using TimecodeHook = std::function<std::string(const std::string& sourceKey, double fps)>;
TimecodeHook& recordingTimecode();

// `format` with its date tokens ("yyyy", "MMMM", "hh", "tt", ...) replaced
// by the parts of `when`, English names whatever the system language.
std::string formatDate(const std::string& format, const QDateTime& when);
// The same at the recording clock's time.
std::string formatDate(const std::string& format);

// Each of \ / : * ? " < > | replaced by "-".
std::string safeName(const std::string& text);
// The base name of a recorder's "filename": no folders, no extension;
// "capture" when empty.
std::string recordingBaseName(const std::string& filename);
// The file name (without extension) from the name template: "{0}" is the
// base name, "{1:<date format>}" the date; forbidden characters become "-".
std::string templateName(const std::string& filenameFormat, const std::string& base);

// `path` when `taken` says it is free, else the first free numbered form
// ("capture 2.mp4", "capture 3.mp4" ...); counting goes on past 999, so an
// existing path is never returned.
std::string numberedPath(const std::string& path, const std::function<bool(const std::string&)>& taken);

std::string recorderExt(const RecorderSettings& recorder);
// "zAro" replaced by "Brivane" in texts shown to the operator.
std::string brand(const std::string& text);
// "hh:mm:ss" with hours not wrapped; negative times as 0.
std::string fmtDuration(double milliseconds);
// Width and height from "WxH" when both are above 15 (made even); else the
// defaults.
std::pair<int, int> parseSize(const std::string& text, int defaultWidth, int defaultHeight);

}  // namespace brv::out
