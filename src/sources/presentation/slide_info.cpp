/*
 * Reads a PowerPoint package with streaming XML readers and fills one entry per listed slide with
 * its videos, hidden flag and notes. readPptxSlideInfo drives it: the presentation part gives the
 * slide size and the ordered relationship ids, each id leads to a slide part, and that part's own
 * relationships lead to its notes and media. scanSlide gathers video pictures and looping shape
 * ids separately; they are joined, and positions turned into fractions, back in readPptxSlideInfo.
 * Videos that cannot be resolved are skipped.
 */
#include "sources/presentation/slide_info.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QXmlStreamReader>
#include <QtDebug>
#include <set>

#include "sources/presentation/pptx/pptx_package.h"

namespace brv::presentation {

namespace {

// Matches the name with its prefix as written, so "id" and "r:id" on one sldId element stay apart.
// A missing attribute and an empty one both come back empty.
QString readerAttr(const QXmlStreamReader& xml, const QString& name) {
  for (const QXmlStreamAttribute& a : xml.attributes())
    if (a.qualifiedName() == name) return a.value().toString();
  return {};
}

// Missing or unparsable text counts as 0, which readPptxSlideInfo then rejects where it stands for
// a width or height.
double number(const QString& text) {
  bool ok = false;
  const double v = text.toDouble(&ok);
  return ok ? v : 0;
}

// Collects paragraphs shape by shape and keeps them only at the shape's end, if a ph marked it as
// the notes body; the text of other shapes is dropped.
QString notesText(const QByteArray& bytes) {
  QXmlStreamReader xml(bytes);
  bool inShape = false, body = false;
  QStringList shapeParas, slideParas;
  QString para;
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      const auto name = xml.name();
      if (name == u"sp") {
        inShape = true;
        body = false;
        shapeParas.clear();
      } else if (inShape && name == u"ph") {
        const QString type = readerAttr(xml, "type");
        // Without a type attribute, idx 1 marks the body; a type that is present but empty does
        // not qualify, hence the hasAttribute test.
        body = type == "body" || (type.isEmpty() && !xml.attributes().hasAttribute("type") &&
                                  readerAttr(xml, "idx") == "1");
      } else if (inShape && name == u"p") {
        para.clear();
      } else if (inShape && name == u"t") {
        // This also consumes the closing tag, so the end branch below never sees a t.
        para += xml.readElementText(QXmlStreamReader::IncludeChildElements);
      } else if (inShape && name == u"br") {
        para += '\n';
      }
    } else if (token == QXmlStreamReader::EndElement) {
      const auto name = xml.name();
      if (inShape && name == u"p") {
        shapeParas << para;
      } else if (name == u"sp") {
        if (body) slideParas << shapeParas;
        inShape = body = false;
      }
    }
  }
  while (!slideParas.isEmpty() && slideParas.last().trimmed().isEmpty()) slideParas.removeLast();
  return slideParas.join('\n');
}

struct Candidate {
  QString shapeId, linkId, mediaId;
  bool valid = false;
  double x = 0, y = 0, cx = 0, cy = 0, trimStart = 0, trimEnd = 0;
};

struct SlideScan {
  bool hidden = false;
  std::vector<Candidate> candidates;
  std::set<QString> looping;
};

SlideScan scanSlide(const QByteArray& bytes) {
  SlideScan scan;
  QXmlStreamReader xml(bytes);
  int fallback = 0;
  bool inPic = false, inXfrm = false, inVideo = false, videoLoop = false;
  Candidate candidate;
  QString videoTarget;
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      const auto name = xml.name();
      // Each start tag inside a Fallback raises the depth and each end tag lowers it: Fallback
      // makes it 1, a pic inside 2, and their end tags bring it back to 0. Without this, a video
      // present in both branches of an alternate would be listed twice.
      if (name == u"Fallback" || fallback > 0) {
        ++fallback;
        continue;
      }
      if (name == u"sld") {
        scan.hidden = readerAttr(xml, "show") == "0";
      } else if (name == u"pic") {
        inPic = true;
        candidate = Candidate{};
      } else if (inPic) {
        if (name == u"cNvPr") {
          candidate.shapeId = readerAttr(xml, "id");
        } else if (name == u"videoFile" || name == u"quickTimeFile") {
          candidate.valid = true;
          candidate.linkId = readerAttr(xml, "r:link");
        } else if (name == u"media") {
          candidate.mediaId = readerAttr(xml, "r:embed");
          if (candidate.mediaId.isEmpty()) candidate.mediaId = readerAttr(xml, "r:link");
        } else if (name == u"trim") {
          candidate.trimStart = number(readerAttr(xml, "st"));
          candidate.trimEnd = number(readerAttr(xml, "end"));
        } else if (name == u"xfrm") {
          // Extension list entries are also named ext, so off and ext count only inside xfrm;
          // otherwise such an entry would overwrite the size with 0.
          inXfrm = true;
        } else if (inXfrm && name == u"off") {
          candidate.x = number(readerAttr(xml, "x"));
          candidate.y = number(readerAttr(xml, "y"));
        } else if (inXfrm && name == u"ext") {
          candidate.cx = number(readerAttr(xml, "cx"));
          candidate.cy = number(readerAttr(xml, "cy"));
        }
      } else if (name == u"video") {
        inVideo = true;
        videoLoop = false;
        videoTarget.clear();
      } else if (inVideo && name == u"cTn") {
        if (readerAttr(xml, "repeatCount") == "indefinite") videoLoop = true;
      } else if (inVideo && name == u"spTgt") {
        videoTarget = readerAttr(xml, "spid");
      }
    } else if (token == QXmlStreamReader::EndElement) {
      if (fallback > 0) {
        --fallback;
        continue;
      }
      const auto name = xml.name();
      if (name == u"xfrm") {
        inXfrm = false;
      } else if (name == u"pic" && inPic) {
        inPic = false;
        if (candidate.valid) scan.candidates.push_back(candidate);
      } else if (name == u"video" && inVideo) {
        inVideo = false;
        if (videoLoop) scan.looping.insert(videoTarget);
      }
    }
  }
  return scan;
}

// A linked video's file, when it may be played: a regular file below the
// deck's folder. Empty (with a log line) otherwise.
QString linkedVideo(const QString& target, const QString& deckFolder) {
  if (target.startsWith("http:", Qt::CaseInsensitive) ||
      target.startsWith("https:", Qt::CaseInsensitive))
    return {};
  // Example: Media%20Files\clip.mp4 becomes Media Files/clip.mp4 and, being relative, is then
  // joined to the deck's folder.
  QString text = target;
  text.replace('\\', '/');
  QString local = text.startsWith("file:", Qt::CaseInsensitive)
                      ? QUrl(text).toLocalFile()
                      : QUrl::fromPercentEncoding(text.toUtf8());
  if (QFileInfo(local).isRelative()) local = deckFolder + "/" + local;
  const QFileInfo info(local);
  // Links and .. steps are resolved here, so the prefix test below compares real locations; a file
  // that does not exist gives an empty path. The slash after root keeps /decks/show2 from passing
  // as part of /decks/show.
  const QString canonical = info.canonicalFilePath();
  const QString root = QFileInfo(deckFolder).canonicalFilePath();
  if (canonical.isEmpty() || !info.isFile() || root.isEmpty() ||
      !canonical.startsWith(root + "/")) {
    qWarning().noquote() << "Presentation: slide video" << target
                         << "is not a file beside the deck; it is left out";
    return {};
  }
  return canonical;
}

}  // namespace

PptxSlideInfo readPptxSlideInfo(const QString& path, const QString& mediaFolder,
                                PptxZipLimits limits, const QString& folder) {
  PptxSlideInfo info;
  const PptxZip zip(path, limits);
  if (!zip.valid()) return info;
  if (zip.tooLarge()) {
    info.tooLarge = true;
    return info;
  }
  double width = 0, height = 0;
  QStringList ids;
  {
    QXmlStreamReader xml(zip.read("ppt/presentation.xml"));
    while (!xml.atEnd()) {
      if (xml.readNext() != QXmlStreamReader::StartElement) continue;
      if (xml.name() == u"sldSz") {
        width = number(readerAttr(xml, "cx"));
        height = number(readerAttr(xml, "cy"));
      } else if (xml.name() == u"sldId") {
        ids << readerAttr(xml, "r:id");
      }
    }
  }
  // Both values divide the video positions below. A deck without a usable size returns with empty
  // lists, notes and hidden flags included.
  if (!(width > 0 && height > 0)) return info;
  const PptxRels presentationRels = readRels(zip.read("ppt/_rels/presentation.xml.rels"));
  const QString deckFolder = folder.isEmpty() ? QFileInfo(path).absolutePath() : folder;
  for (const QString& id : ids) {
    // All three lists grow before any lookup can skip the slide, so an index stays the slide's
    // place in the deck even when its relationship is missing.
    info.videos.emplace_back();
    info.hidden.push_back(false);
    info.notes.emplace_back();
    const auto rel = presentationRels.find(id);
    if (rel == presentationRels.end()) continue;
    const QString slidePath = resolveTarget("ppt", rel->second.target);
    // Inside the loop, folder is the slide part's directory, not the parameter:
    // ppt/slides/slide1.xml gives ppt/slides, with its relationships in
    // ppt/slides/_rels/slide1.xml.rels.
    const QString folder = QFileInfo(slidePath).path();
    const PptxRels rels =
        readRels(zip.read(folder + "/_rels/" + QFileInfo(slidePath).fileName() + ".rels"));
    for (const auto& [rid, r] : rels)
      if (r.type.endsWith("/notesSlide") && !r.external)
        info.notes.back() = notesText(zip.read(resolveTarget(folder, r.target)));
    const SlideScan scan = scanSlide(zip.read(slidePath));
    info.hidden.back() = scan.hidden;
    for (const Candidate& c : scan.candidates) {
      // A picture without an xfrm of its own keeps size 0 and is left out.
      if (!(c.cx > 0 && c.cy > 0) || rels.empty()) continue;
      const auto r = rels.find(c.mediaId.isEmpty() ? c.linkId : c.mediaId);
      if (r == rels.end()) continue;
      const QString file = r->second.external
                               ? linkedVideo(r->second.target, deckFolder)
                               : zip.extract(resolveTarget(folder, r->second.target), mediaFolder);
      if (file.isEmpty()) continue;
      SlideVideo v;
      v.path = QFileInfo(file).absoluteFilePath();
      // On a slide 12192000 wide, x 3048000 gives 0.25 and cx 6096000 gives 0.5.
      v.x = c.x / width;
      v.y = c.y / height;
      v.w = c.cx / width;
      v.h = c.cy / height;
      v.loop = scan.looping.count(c.shapeId) != 0;
      v.trimStart = c.trimStart;
      v.trimEnd = c.trimEnd;
      v.linked = r->second.external;
      info.videos.back().push_back(v);
      info.hasVideos = true;
    }
  }
  // Asked again after the last read and extraction; loadDeck turns this flag into a load error.
  info.tooLarge = zip.tooLarge();
  return info;
}

}  // namespace brv::presentation
