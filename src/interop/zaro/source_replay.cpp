/*
 * Reads the replay folder named by an element's text, with the settings file inside it, and puts
 * the folder back as text on export. Reading may turn the preset's path into another folder
 * through io.folderResolver, so it stores both forms in io.inputRecord. Writing looks there first:
 * while the folder still equals the resolved form, the preset's own text goes back unchanged. This
 * needs the same record in both calls.
 */
#include "interop/zaro/source_replay.h"

#include <QDir>

#include "app/safe_path.h"
#include "interop/zaro/conversions.h"
#include "interop/zaro/input_types.h"
#include "interop/zaro/net_text.h"
#include "interop/zaro/source_fields.h"

namespace brv::zaro {

namespace {

// replay2.xml is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxReplaySettingsBytes = 1024 * 1024;

// A missing child takes the fallback, but a child whose text is no number gives 0:
// recordingBufferSeconds is 1 when absent and 0 when it reads "abc". An empty fallback also ends
// as 0.
int childInteger(const XNode& root, const char* child, const char* fallback) {
  const XNode* c = root.child(QString::fromLatin1(child));
  bool ok = false;
  const int v = (c ? c->text : QString::fromLatin1(fallback)).trimmed().toInt(&ok);
  return ok ? v : 0;
}

// The file counts cameras from 0 and the names from 1, so 3 gives "Camera4". A missing child
// arrives as 0 and becomes "Camera1", like an unknown code.
std::string audioSourceName(int code) {
  if (code >= 0 && code <= 7) return "Camera" + std::to_string(code + 1);
  if (code == 100) return "Master";
  if (code == 200) return "Follow";
  return "Camera1";
}

// A missing child arrives as 0 and takes the default, "Master".
std::string channelName(int code) {
  switch (code) {
    case 1:
      return "MA";
    case 2:
      return "BusA";
    case 3:
      return "BusB";
    case 4:
      return "BusC";
    case 5:
      return "BusD";
    case 6:
      return "BusE";
    case 7:
      return "BusF";
    case 8:
      return "BusG";
    case 20:
      return "AB";
    case 24:
      return "CD";
    case 26:
      return "DE";
    case 30:
      return "FG";
    default:
      return "Master";
  }
}

// Changes r only after the file was read, parsed and found to have the root "replay", so a failure
// leaves the defaults whole. Expects r.cameras to have eight entries already, as readReplaySource
// sets them up.
void readSettingsFile(const QString& folder, ReplaySource& r) {
  const auto bytes = readRegularFile(QDir(folder).filePath(QStringLiteral("replay2.xml")),
                                     kMaxReplaySettingsBytes);
  XNode root;
  if (!bytes || !parseXml(QString::fromUtf8(*bytes), root) || root.name != QStringLiteral("replay"))
    return;
  auto text = [&root](const char* child, const char* fallback) {
    const XNode* c = root.child(QString::fromLatin1(child));
    return c ? c->text : QString::fromLatin1(fallback);
  };
  r.audioSource = audioSourceName(childInteger(root, "audioSource", ""));
  r.audioChannels = channelName(childInteger(root, "masterAudioChannels", ""));
  // Each transition is a pair of children, such as inTransition for the effect and
  // inTransitionDuration for the length.
  auto transition = [&](const char* name, ReplayTransition& t) {
    t.effect = text(name, "Fade").toStdString();
    t.duration = toDouble(text((std::string(name) + "Duration").c_str(), "500"), 500);
  };
  transition("inTransition", r.inTransition);
  transition("outTransition", r.outTransition);
  transition("eventTransition", r.eventTransition);
  r.matchSpeed = toBool(text("eventTransitionMatchSpeed", ""), false);
  r.recordingBuffer = childInteger(root, "recordingBufferSeconds", "1");
  r.live = toBool(text("liveMode", ""), false);
  if (const XNode* video = root.child(QStringLiteral("video"))) {
    auto part = [video](const char* child, const char* fallback) {
      const XNode* c = video->child(QString::fromLatin1(child));
      return c ? c->text : QString::fromLatin1(fallback);
    };
    r.size = (part("width", "1920") + QLatin1Char('x') + part("height", "1080")).toStdString();
    r.frameRate =
        rateFromTicks(part("interval", "400000"), part("fieldOrder", "0").trimmed().toInt() != 0);
  }
  // A stream without a camera path still uses up its slot, so later cameras keep their positions:
  // a path in the second stream alone lands in cameras[1]. The limit of eight keeps the index
  // inside the vector.
  std::size_t slot = 0;
  for (const XNode* stream : root.childrenNamed(QStringLiteral("stream"))) {
    if (slot >= 8) break;
    const QString camera = stream->childText(QStringLiteral("cameraPath"));
    if (!camera.isEmpty()) r.cameras[slot] = camera.toStdString();
    ++slot;
  }
}

}  // namespace

void readReplaySource(const XNode& node, InputState& input, SourceIo& io) {
  ReplaySource r;
  r.cameras.assign(8, std::nullopt);
  if (typeCode(node) == 3000 && !node.text.isEmpty()) {
    const QString resolved = io.folderResolver ? io.folderResolver(node.text) : QString();
    r.folder = (resolved.isEmpty() ? node.text : resolved).toStdString();
    if (io.inputRecord && io.inputRecord->is_object()) {
      (*io.inputRecord)["path"] = node.text.toStdString();
      (*io.inputRecord)["resolved"] = r.folder;
    }
    // An unresolved folder keeps the preset's text as its path, and the settings keep their
    // defaults.
    if (!resolved.isEmpty()) readSettingsFile(resolved, r);
  }
  input.source.replay = r;
}

void writeReplaySource(XNode& node, const InputState& input, SourceIo& io) {
  if (!input.source.replay) return;
  const std::string& folder = input.source.replay->folder;
  if (const json* record =
          io.inputRecord && io.inputRecord->is_object() ? io.inputRecord : nullptr) {
    const auto resolved = record->find("resolved");
    const auto text = record->find("path");
    if (resolved != record->end() && resolved->is_string() && *resolved == folder &&
        text != record->end() && text->is_string()) {
      setElementText(node, QString::fromStdString(text->get<std::string>()));
      return;
    }
  }
  // Nothing was named before and nothing is now, so the element is left alone.
  if (folder.empty() && node.text.isEmpty()) return;
  setElementText(node, zaroNativePath(QString::fromStdString(folder)));
}

}  // namespace brv::zaro
