/*
 * Loads the package's parts on demand from the zip, each with its relationships, and follows those
 * relationships to further parts and pictures. Parts stay in the cache for the package's lifetime,
 * so pointers to them and to nodes in their trees hold until the package is destroyed.
 */
#include "sources/presentation/pptx/pptx_package.h"

#include <QDir>
#include <QFileInfo>

namespace brv::presentation {

PptxRels readRels(const QByteArray& bytes) {
  PptxRels rels;
  const PptxNode root = parsePptxXml(bytes);
  for (const PptxNode& c : root.children) {
    if (c.name != "Relationship") continue;
    rels[c.attr("Id")] = {c.attr("Type"), c.attr("Target"), c.attr("TargetMode") == "External"};
  }
  return rels;
}

QString resolveTarget(const QString& folder, const QString& target) {
  if (target.startsWith('/')) return target.mid(1);
  QString path = QDir::cleanPath(folder + "/" + target);
  if (path.startsWith("./")) path = path.mid(2);
  return path;
}

PptxPackage::PptxPackage(const QString& path, PptxZipLimits limits) : zip_(path, limits) {}

const PptxPart* PptxPackage::part(const QString& path) {
  const auto found = parts_.find(path);
  if (found != parts_.end()) return found->second.get();
  const QByteArray bytes = zip_.read(path);
  if (bytes.isEmpty()) {
    // Remembered as null, so a missing part is not read again.
    parts_[path] = nullptr;
    return nullptr;
  }
  auto part = std::make_unique<PptxPart>();
  part->path = path;
  part->dir = QFileInfo(path).path();
  part->root = parsePptxXml(bytes);
  // "ppt/slides/slide1.xml" has its relationships in "ppt/slides/_rels/slide1.xml.rels"; a part at
  // the root gets no folder in front. A missing file gives an empty map.
  const QString relsPath = (part->dir == "." ? QString() : part->dir + "/") + "_rels/" +
                           QFileInfo(path).fileName() + ".rels";
  part->rels = readRels(zip_.read(relsPath));
  const PptxPart* out = part.get();
  parts_[path] = std::move(part);
  return out;
}

const PptxPart* PptxPackage::related(const PptxPart& from, const QString& typeSuffix) {
  for (const auto& [id, rel] : from.rels) {
    if (rel.external || !rel.type.endsWith(typeSuffix)) continue;
    // The first match decides, even when its part turns out to be missing.
    return part(from.resolve(rel.target));
  }
  return nullptr;
}

QImage PptxPackage::picture(const PptxPart& from, const QString& relId) {
  const auto it = from.rels.find(relId);
  if (it == from.rels.end() || it->second.external) return {};
  const QString path = from.resolve(it->second.target);
  const auto cached = pictures_.find(path);
  if (cached != pictures_.end()) return cached->second;
  QImage image = QImage::fromData(zip_.read(path));
  if (!image.isNull() && image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // A failed decode is cached as a null image as well.
  pictures_[path] = image;
  return image;
}

}  // namespace brv::presentation
