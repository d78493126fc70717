// The FCPXML 1.10 document: every recording an asset, one multicam clip
// with an angle per recording, and a project whose sequence cuts between
// the angles as the program did. The sound follows the last Master bus
// recording throughout when there is one; the other sound recordings lie
// on lanes under the first cut.
#include <QCryptographicHash>
#include <QUrl>

#include "ui/outputs/timeline/timeline.h"
#include "ui/outputs/timeline/xml_document.h"

namespace brv::nle {

namespace {

// Gives a time as an exact fraction of a second, so no rounding moves a cut off its frame. With a
// frameDurationNum of 1001 and a timescale of 30000, 30 frames become "30030/30000s"; the fraction
// is not reduced.
QString fcpTime(int64_t frames, const TimelineRate& rate) {
  if (frames == 0) return QStringLiteral("0s");
  return QStringLiteral("%1/%2s").arg(frames * rate.frameDurationNum).arg(rate.timescale);
}

// The uid is taken from the path and not from the contents: the same path gives the same uid in
// each export, and a moved recording gets another.
QString fileUid(const TakeFile& file) {
  return QString::fromLatin1(
      QCryptographicHash::hash(QByteArray::fromStdString(file.path), QCryptographicHash::Md5).toHex().toUpper());
}

QString fileUrl(const TakeFile& file) {
  return QUrl::fromLocalFile(QString::fromStdString(file.path)).toString(QUrl::FullyEncoded);
}

}  // namespace

// Resources are written first, and the clips of the library then refer to them by id. videoFrames
// and audioFrames run parallel to video and audio, so one index must fit both lists of a pair.
bool writeFcpxml(const Timeline& t, const QString& path, QString* error) {
  const TimelineRate& rate = t.rate;
  const auto time = [&rate](int64_t frames) { return fcpTime(frames, rate); };
  const size_t videoCount = t.video.size();
  // Ids must not collide: r1 is the format, the video recordings follow from r2, then the sound
  // recordings, then the multicam. Three video and two sound recordings take r2 to r4 and r5 to
  // r6, which leaves r7 for mediaId.
  const auto assetId = [videoCount](size_t i, bool audio) {
    return QStringLiteral("r%1").arg((audio ? videoCount : 0) + i + 2);
  };
  const QString mediaId = QStringLiteral("r%1").arg(videoCount + t.audio.size() + 2);
  const QString multicamName = t.take.name + " Multicam";
  // Stays -1 when no recording is of the Master bus. The loop does not stop at a match, so of two
  // such recordings the later one is kept and the earlier is handled like the other sound
  // recordings.
  int master = -1;
  for (size_t j = 0; j < t.audio.size(); ++j)
    if (t.audio[j].bus == "Master") master = static_cast<int>(j);

  XmlDocument doc(QStringLiteral("<!DOCTYPE fcpxml>"));
  QXmlStreamWriter& xml = doc.xml();
  xml.writeStartElement("fcpxml");
  xml.writeAttribute("version", "1.10");
  xml.writeStartElement("resources");
  // Attributes written after writeEmptyElement go to that element, and it takes no writeEndElement
  // of its own; an extra one would close the parent.
  xml.writeEmptyElement("format");
  xml.writeAttribute("id", "r1");
  xml.writeAttribute("frameDuration", time(1));
  xml.writeAttribute("width", QString::number(t.take.width));
  xml.writeAttribute("height", QString::number(t.take.height));
  xml.writeAttribute("colorSpace", "1-1-1 (Rec. 709)");

  const auto writeAsset = [&](const TakeFile& file, int64_t frames, const QString& id, bool video) {
    xml.writeStartElement("asset");
    xml.writeAttribute("id", id);
    xml.writeAttribute("name", QString::fromStdString(file.name));
    xml.writeAttribute("uid", fileUid(file));
    xml.writeAttribute("start", "0s");
    xml.writeAttribute("duration", time(frames));
    if (video) {
      xml.writeAttribute("hasVideo", "1");
      xml.writeAttribute("format", "r1");
    }
    // Tested for video recordings as well, since one may carry sound of its own.
    if (file.audio) {
      xml.writeAttribute("hasAudio", "1");
      xml.writeAttribute("audioSources", "1");
      xml.writeAttribute("audioChannels", QString::number(file.audioChannels));
      xml.writeAttribute("audioRate", "48000");
    }
    xml.writeEmptyElement("media-rep");
    xml.writeAttribute("kind", "original-media");
    xml.writeAttribute("src", fileUrl(file));
    // Closes the asset; the media-rep above is an empty element.
    xml.writeEndElement();
  };
  for (size_t i = 0; i < t.video.size(); ++i) writeAsset(t.video[i], t.videoFrames[i], assetId(i, false), true);
  for (size_t j = 0; j < t.audio.size(); ++j) writeAsset(t.audio[j], t.audioFrames[j], assetId(j, true), false);

  xml.writeStartElement("media");
  xml.writeAttribute("id", mediaId);
  xml.writeAttribute("name", multicamName);
  xml.writeStartElement("multicam");
  xml.writeAttribute("format", "r1");
  xml.writeAttribute("tcStart", "0s");
  xml.writeAttribute("tcFormat", "NDF");
  // Each angle holds one clip at offset 0s, so the recordings are lined up at their first frames.
  // The angle ids, V1 onwards for video and A1 onwards for sound, are what the mc-source elements
  // of the cuts select by, so both places must number alike.
  const auto writeAngle = [&](const TakeFile& file, int64_t frames, const QString& id, const QString& angle,
                              bool video) {
    const QString name = QString::fromStdString(file.name);
    xml.writeStartElement("mc-angle");
    xml.writeAttribute("name", name);
    xml.writeAttribute("angleID", angle);
    xml.writeEmptyElement("asset-clip");
    xml.writeAttribute("ref", id);
    xml.writeAttribute("offset", "0s");
    xml.writeAttribute("name", name);
    xml.writeAttribute("duration", time(frames));
    if (video)
      xml.writeAttribute("format", "r1");
    else
      xml.writeAttribute("audioRole", "dialogue");
    xml.writeEndElement();
  };
  for (size_t i = 0; i < t.video.size(); ++i)
    writeAngle(t.video[i], t.videoFrames[i], assetId(i, false), QStringLiteral("V%1").arg(i + 1), true);
  for (size_t j = 0; j < t.audio.size(); ++j)
    writeAngle(t.audio[j], t.audioFrames[j], assetId(j, true), QStringLiteral("A%1").arg(j + 1), false);
  xml.writeEndElement();  // multicam
  xml.writeEndElement();  // media
  xml.writeEndElement();  // resources

  xml.writeStartElement("library");
  xml.writeStartElement("event");
  xml.writeAttribute("name", "Brivane " + t.take.name);
  // The uncut multicam, placed in the event beside the project and spanning the full length.
  xml.writeEmptyElement("mc-clip");
  xml.writeAttribute("ref", mediaId);
  xml.writeAttribute("offset", "0s");
  xml.writeAttribute("name", multicamName);
  xml.writeAttribute("duration", time(t.length));
  xml.writeStartElement("project");
  xml.writeAttribute("name", t.take.name + " Program Edit");
  xml.writeStartElement("sequence");
  xml.writeAttribute("format", "r1");
  xml.writeAttribute("duration", time(t.length));
  xml.writeAttribute("tcStart", "0s");
  xml.writeAttribute("tcFormat", "NDF");
  xml.writeAttribute("audioLayout", "stereo");
  xml.writeAttribute("audioRate", "48k");
  xml.writeStartElement("spine");
  for (size_t c = 0; c < t.edit.size(); ++c) {
    const EditSegment& cut = t.edit[c];
    xml.writeStartElement("mc-clip");
    xml.writeAttribute("ref", mediaId);
    // Offset is the place in the sequence and start the place in the multicam. They are equal
    // because both run on the same clock: a cut from frame 100 to 250 sits at 100, reads from 100
    // and lasts 150 frames.
    xml.writeAttribute("offset", time(cut.start));
    xml.writeAttribute("name", multicamName);
    xml.writeAttribute("start", time(cut.start));
    xml.writeAttribute("duration", time(cut.end - cut.start));
    xml.writeEmptyElement("mc-source");
    xml.writeAttribute("angleID", QStringLiteral("V%1").arg(cut.angle + 1));
    // With a Master recording the angle gives only its picture and the second mc-source gives the
    // sound, so the two are not heard together. Without one, the angle brings its own sound.
    xml.writeAttribute("srcEnable", master >= 0 ? "video" : "all");
    if (master >= 0) {
      xml.writeEmptyElement("mc-source");
      xml.writeAttribute("angleID", QStringLiteral("A%1").arg(master + 1));
      xml.writeAttribute("srcEnable", "audio");
    }
    // These clips run for their whole recording, so they are attached once; attaching them to each
    // cut would repeat them. With no cuts, none are written.
    if (c == 0) {
      int lane = 0;
      for (size_t j = 0; j < t.audio.size(); ++j) {
        if (static_cast<int>(j) == master) continue;
        xml.writeEmptyElement("asset-clip");
        xml.writeAttribute("ref", assetId(j, true));
        // Lanes count downwards from -1, below the main storyline, and the skipped Master uses up
        // no number: with the Master second of three, the first and third recordings get lanes -1
        // and -2.
        xml.writeAttribute("lane", QString::number(--lane));
        xml.writeAttribute("offset", "0s");
        xml.writeAttribute("name", QString::fromStdString(t.audio[j].name));
        xml.writeAttribute("duration", time(t.audioFrames[j]));
        xml.writeAttribute("audioRole", "dialogue");
      }
    }
    xml.writeEndElement();  // mc-clip
  }
  xml.writeEndElement();  // spine
  xml.writeEndElement();  // sequence
  xml.writeEndElement();  // project
  xml.writeEndElement();  // event
  xml.writeEndElement();  // library
  xml.writeEndElement();  // fcpxml
  // The document reaches the path only here, and the caller receives the result of save.
  return doc.save(path, error);
}

}  // namespace brv::nle
