// The xmeml (version 5) document: a program edit cut from the recordings
// and a multicam source sequence with every recording on its own track.
// Each file is described in full at its first clip and by id after that.
#include <QFileInfo>
#include <QUrl>
#include <map>

#include "ui/outputs/timeline/timeline.h"
#include "ui/outputs/timeline/xml_document.h"

namespace brv::nle {

namespace {

// Writes one document in one pass; the file ids and the clip counter build up as it goes, so an
// instance serves a single write. The program edit comes first, so a recording shown there gets
// its full description there, and one that the edit leaves out gets it in the source sequence.
class PremiereWriter {
 public:
  PremiereWriter(const Timeline& t, XmlDocument& doc) : t_(t), doc_(doc), xml_(doc.xml()) {}

  void write() {
    xml_.writeStartElement("xmeml");
    xml_.writeAttribute("version", "5");
    xml_.writeStartElement("project");
    xml_.writeTextElement("name", t_.take.name);
    xml_.writeStartElement("children");
    writeEdit();
    writeSource();
    xml_.writeEndElement();  // children
    xml_.writeEndElement();  // project
    xml_.writeEndElement();  // xmeml
  }

 private:
  // Points into the timeline's own video or audio vector. The address is also the key of fileIds_,
  // so these vectors must not change while the document is written.
  struct FileRef {
    const TakeFile* file;
    int64_t frames;
  };

  FileRef videoRef(size_t i) const { return {&t_.video[i], t_.videoFrames[i]}; }
  FileRef audioRef(size_t j) const { return {&t_.audio[j], t_.audioFrames[j]}; }

  // NTSC rates are given as the whole timebase plus a flag: 29.97 is written as timebase 30 with
  // ntsc TRUE.
  void rate() {
    xml_.writeStartElement("rate");
    doc_.number("timebase", t_.rate.timebase);
    xml_.writeTextElement("ntsc", t_.rate.ntsc ? "TRUE" : "FALSE");
    xml_.writeEndElement();
  }

  void timecode() {
    xml_.writeStartElement("timecode");
    rate();
    xml_.writeTextElement("string", "00:00:00:00");
    xml_.writeTextElement("frame", "0");
    xml_.writeTextElement("displayformat", "NDF");
    xml_.writeEndElement();
  }

  void videoCharacteristics() {
    xml_.writeStartElement("samplecharacteristics");
    rate();
    doc_.number("width", t_.take.width);
    doc_.number("height", t_.take.height);
    xml_.writeTextElement("anamorphic", "FALSE");
    xml_.writeTextElement("pixelaspectratio", "square");
    xml_.writeTextElement("fielddominance", "none");
    xml_.writeEndElement();
  }

  void audioCharacteristics() {
    xml_.writeStartElement("samplecharacteristics");
    xml_.writeTextElement("depth", "16");
    xml_.writeTextElement("samplerate", "48000");
    xml_.writeEndElement();
  }

  void audioFormat() {
    xml_.writeTextElement("numOutputChannels", "2");
    xml_.writeStartElement("format");
    audioCharacteristics();
    xml_.writeEndElement();
  }

  // Leaves the sequence element open; the caller adds the media and closes it.
  void sequenceHead(const QString& id, const QString& name) {
    xml_.writeStartElement("sequence");
    xml_.writeAttribute("id", id);
    xml_.writeTextElement("name", name);
    doc_.number("duration", t_.length);
    rate();
    timecode();
  }

  // Depends on the order of calls: the first one for a recording writes everything, later ones
  // just an empty element with the same id.
  void file(const FileRef& ref) {
    const auto known = fileIds_.find(ref.file);
    if (known != fileIds_.end()) {
      xml_.writeEmptyElement("file");
      xml_.writeAttribute("id", known->second);
      return;
    }
    // Taken from the map's size before the insert, so the first recording becomes file-1 and the
    // next file-2.
    const QString id = QStringLiteral("file-%1").arg(fileIds_.size() + 1);
    fileIds_[ref.file] = id;
    const QString path = QString::fromStdString(ref.file->path);
    QString url = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    if (url.startsWith("file:///")) url = "file://localhost/" + url.mid(8);
    xml_.writeStartElement("file");
    xml_.writeAttribute("id", id);
    xml_.writeTextElement("name", QFileInfo(path).fileName());
    xml_.writeTextElement("pathurl", url);
    rate();
    doc_.number("duration", ref.frames);
    timecode();
    xml_.writeStartElement("media");
    // A camera recorded with sound has both flags set and gets a video and an audio element under
    // one file id.
    if (ref.file->video) {
      xml_.writeStartElement("video");
      videoCharacteristics();
      xml_.writeEndElement();
    }
    if (ref.file->audio) {
      xml_.writeStartElement("audio");
      audioCharacteristics();
      doc_.number("channelcount", ref.file->audioChannels);
      xml_.writeEndElement();
    }
    xml_.writeEndElement();  // media
    xml_.writeEndElement();  // file
  }

  // start and end place the clip on the sequence's track, while in is the offset into the
  // recording. sourceTrack is 0 for a picture clip; for sound it is the channel, counted from 1.
  void clipItem(const FileRef& ref, int64_t start, int64_t end, int64_t in, int sourceTrack) {
    xml_.writeStartElement("clipitem");
    xml_.writeAttribute("id", QStringLiteral("clipitem-%1").arg(clipCounter_++));
    xml_.writeTextElement("name", QString::fromStdString(ref.file->name));
    xml_.writeTextElement("enabled", "TRUE");
    // The length of the whole recording, not of the piece used here.
    doc_.number("duration", ref.frames);
    rate();
    doc_.number("start", start);
    doc_.number("end", end);
    doc_.number("in", in);
    // Keeps the used piece as long as its place on the track: start 100, end 250 and in 100 give
    // out 250.
    doc_.number("out", end + in - start);
    file(ref);
    if (sourceTrack > 0) {
      xml_.writeStartElement("sourcetrack");
      xml_.writeTextElement("mediatype", "audio");
      doc_.number("trackindex", sourceTrack);
      xml_.writeEndElement();
    }
    xml_.writeEndElement();
  }

  // A file's sound from `end` frames: a left track, and a right one when
  // it has more than one channel.
  void soundTracks(const FileRef& ref, int64_t end) {
    // Channels after the second get no track; a file with six channels yields two, like a stereo
    // one.
    for (int k = 1; k <= (ref.file->audioChannels > 1 ? 2 : 1); ++k) {
      xml_.writeStartElement("track");
      clipItem(ref, 0, end, 0, k);
      xml_.writeEndElement();
    }
  }

  void writeEdit() {
    sequenceHead("sequence-edit", t_.take.name + " Program Edit");
    xml_.writeStartElement("media");
    xml_.writeStartElement("video");
    xml_.writeStartElement("format");
    videoCharacteristics();
    xml_.writeEndElement();
    xml_.writeStartElement("track");
    // cut.start also serves as the in point, which treats frame n of the sequence as frame n of
    // every recording. Cutting between angles therefore keeps them in step.
    for (const EditSegment& cut : t_.edit) clipItem(videoRef(cut.angle), cut.start, cut.end, cut.start, 0);
    xml_.writeEndElement();  // track
    xml_.writeEndElement();  // video
    xml_.writeStartElement("audio");
    audioFormat();
    if (!t_.audio.empty()) {
      // Sound is trimmed to the sequence but never stretched: with a length of 900 frames, a file
      // of 950 ends at 900 and one of 700 ends at 700. Once there is a sound file, the cameras'
      // own sound stays out of the edit.
      for (size_t j = 0; j < t_.audio.size(); ++j) soundTracks(audioRef(j), std::min(t_.length, t_.audioFrames[j]));
    } else {
      // The sound of the picture shown in each cut; a silent camera leaves a gap.
      for (int k = 1; k <= 2; ++k) {
        xml_.writeStartElement("track");
        for (const EditSegment& cut : t_.edit)
          if (t_.video[cut.angle].audio) clipItem(videoRef(cut.angle), cut.start, cut.end, cut.start, k);
        xml_.writeEndElement();
      }
    }
    xml_.writeEndElement();  // audio
    xml_.writeEndElement();  // media
    xml_.writeEndElement();  // sequence
  }

  void writeSource() {
    sequenceHead("sequence-source", t_.take.name + " Multicam Source");
    xml_.writeStartElement("media");
    xml_.writeStartElement("video");
    xml_.writeStartElement("format");
    videoCharacteristics();
    xml_.writeEndElement();
    // Recordings lie uncut from frame 0, one above the other, so the tracks line up by time.
    for (size_t i = 0; i < t_.video.size(); ++i) {
      xml_.writeStartElement("track");
      clipItem(videoRef(i), 0, t_.videoFrames[i], 0, 0);
      xml_.writeEndElement();
    }
    xml_.writeEndElement();  // video
    xml_.writeStartElement("audio");
    audioFormat();
    for (size_t j = 0; j < t_.audio.size(); ++j) soundTracks(audioRef(j), t_.audioFrames[j]);
    // Here camera sound is added after the sound files whether or not there are any, unlike in the
    // edit.
    for (size_t i = 0; i < t_.video.size(); ++i)
      if (t_.video[i].audio) soundTracks(videoRef(i), t_.videoFrames[i]);
    xml_.writeEndElement();  // audio
    xml_.writeEndElement();  // media
    xml_.writeEndElement();  // sequence
  }

  const Timeline& t_;
  XmlDocument& doc_;
  QXmlStreamWriter& xml_;
  // Runs on through both sequences, so no clip id occurs twice in the document.
  int clipCounter_ = 1;
  // Keyed by the address of the TakeFile and not by its path.
  std::map<const TakeFile*, QString> fileIds_;
};

}  // namespace

// The writer fills the document in memory; the disk is not touched before save, whose result and
// error text are passed on.
bool writePremiereXml(const Timeline& timeline, const QString& path, QString* error) {
  XmlDocument doc(QStringLiteral("<!DOCTYPE xmeml>"));
  PremiereWriter(timeline, doc).write();
  return doc.save(path, error);
}

}  // namespace brv::nle
