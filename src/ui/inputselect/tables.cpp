/*
 * Holds the fixed choice lists of the input selection pages, with small helpers for icons, file
 * dialog filters and file suffixes. Many strings are both shown and compared in code, so a changed
 * wording can alter behaviour elsewhere. The lists are globals filled during start-up, so the
 * constructor of a global in another source file must not rely on them.
 */
#include "ui/inputselect/tables.h"

#include <map>

namespace brv {

// "Stream / SRT", "Instant Replay" and "Video Delay" are also the keys under which the page
// builders store their functions in `results`, so both spellings must change together.
const QStringList INPUT_SELECT_TYPES = {
    "Video",       "DVD",    "List",       "Camera",      "NDI / OMT / Desktop Capture",
    "Stream / SRT", "Instant Replay", "Image Sequence / Stinger", "Video Delay", "Image",
    "Photos",      "PowerPoint", "Colour",  "Audio",       "Audio Input",
    "Title",       "Virtual Set", "Web Browser", "Video Call", "Zoom",
    "Telestrator"};

// The lookup is exact, including case. A page without an entry, such as "DVD", gets "grid".
QString inputPageIcon(const QString& page) {
  static const std::map<QString, QString> icons = {
      {"Video", "monitor"},  {"Camera", "camera"}, {"Audio", "music"},
      {"Audio Input", "headphones"}, {"Image", "folder"}, {"Photos", "folder"},
      {"Colour", "bars"},    {"Instant Replay", "restore"}, {"Title", "edit"},
      {"List", "menu"},      {"Web Browser", "search"}};
  const auto it = icons.find(page);
  return it == icons.end() ? QString("grid") : it->second;
}

// Also names pages that INPUT_SELECT_TYPES does not list, such as "Syphon" and "Clock", so neither
// table can stand in for the other.
const std::vector<std::pair<QString, QStringList>> INPUT_SELECT_GROUPS = {
    {"Video and Pictures",
     {"Video", "DVD", "List", "Image", "Photos", "PowerPoint", "Image Sequence / Stinger",
      "Video Delay", "Instant Replay"}},
    {"Cameras and Live Sources", {"Camera", "NDI / OMT / Desktop Capture", "Syphon", "Stream / SRT"}},
    {"Video Calls", {"Video Call", "Zoom", "Telemost", "Jitsi / Kontur Talk", "Teams", "MTS Link"}},
    {"Audio", {"Audio", "Audio Input", "Audio Monitor", "Audio Visualizer"}},
    {"Graphics and Tools",
     {"Title", "Colour", "Virtual Set", "Web Browser", "Telestrator", "Clock", "Scoreboard",
      "QR Code", "Test Signals", "Teleprompter", "Placeholder", "Custom (Python)"}},
};

// Extensions are lower case and without a dot, the form fileSuffix returns and fileFilter expects.
const QStringList VIDEO_EXTENSIONS = {"mp4", "mov", "m4v", "webm", "mkv", "avi", "mpg", "mpeg",
                                      "ts",  "mts", "m2ts", "wmv", "flv", "mxf", "ogv", "3gp"};
const QStringList AUDIO_EXTENSIONS = {"mp3", "wav", "m4a", "aac", "flac", "ogg", "opus", "wma", "aiff"};
const QStringList IMAGE_EXTENSIONS = {"png", "jpg", "jpeg", "bmp", "gif", "webp", "tif", "tiff", "tga"};
const QStringList CAPTURE_SIZES = {"640x360",   "640x480",   "720x480",   "720x576",
                                   "800x600",   "960x540",   "1024x576",  "1024x768",
                                   "1280x720",  "1280x960",  "1280x1024", "1600x900",
                                   "1920x1080", "2560x1440", "3840x2160", "4096x2160"};
const QStringList CAPTURE_PIXEL_FORMATS = {"Default", "UYVY",   "YUY2",   "HDYC",  "H264",
                                           "H264 Low Latency", "YV12", "NV12", "ARGB32",
                                           "RGB32",   "RGB24",  "I420",   "MJPG"};
// The stream page looks for the prefix "SRT" and the word "Listener" in these texts, and it starts
// on the first entry, which has to be a type that takes an address.
const QStringList STREAM_TYPES = {"RTSP over UDP",
                                  "RTSP over TCP",
                                  "Transport Stream over UDP",
                                  "Transport Stream over TCP",
                                  "Transport Stream over TCP Pull",
                                  "VLC (RTMP,UDP,RTP,RTSP,TS)",
                                  "SRT (Caller)",
                                  "SRT (Listener)",
                                  "SRT (Rendezvous)"};
const QStringList AUDIO_TRACKS = {"All",     "Track 1", "Track 2", "Track 3", "Track 4",
                                  "Track 5", "Track 6", "Track 7", "Track 8"};
// Gives 18 entries: "Camera1" to "Camera16", matching the 16 camera boxes of the replay page, then
// "Master" and "Follow".
const QStringList REPLAY_AUDIO_SOURCES = [] {
  QStringList list;
  for (int i = 1; i <= 16; ++i) list << QString("Camera%1").arg(i);
  list << "Master" << "Follow";
  return list;
}();

// "Video" with mp4 and mov gives "Video (*.mp4 *.mov);;All Files (*)", where ";;" separates the
// filters of a Qt file dialog.
QString fileFilter(const QString& label, const QStringList& extensions) {
  QStringList patterns;
  for (const QString& e : extensions) patterns << "*." + e;
  return label + " (" + patterns.join(' ') + ");;All Files (*)";
}

QString fileSuffix(const QString& path) {
  const int dot = path.lastIndexOf('.');
  const int slash = path.lastIndexOf('/');
  // A dot before the last "/" belongs to a folder: "/a.b/clip" has its dot at 2 and its slash at
  // 4, so the result is empty, while "/v/Clip.MP4" gives "mp4".
  if (dot < 0 || dot < slash) return {};
  return path.mid(dot + 1).toLower();
}

}  // namespace brv
