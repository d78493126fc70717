// The parts of a package, loaded once per render with their relationships,
// and the pictures they point to, decoded once.
#pragma once

#include <QImage>
#include <QString>
#include <map>
#include <memory>

#include "sources/presentation/pptx/pptx_node.h"
#include "sources/presentation/pptx/pptx_zip.h"

namespace brv::presentation {

struct PptxRel {
  QString type;
  QString target;
  bool external = false;
};

using PptxRels = std::map<QString, PptxRel>;  // by Id, text order

// The relationships of a ".rels" part; a repeated Id replaces the earlier.
PptxRels readRels(const QByteArray& bytes);
// A relationship target as a package path: "/x" is "x" from the root, any
// other target is cleaned against the folder ("." for the root).
QString resolveTarget(const QString& folder, const QString& target);

struct PptxPart {
  QString path;
  QString dir;
  PptxNode root;
  PptxRels rels;
  QString resolve(const QString& target) const { return resolveTarget(dir, target); }
};

class PptxPackage {
 public:
  explicit PptxPackage(const QString& path, PptxZipLimits limits = {});

  const PptxZip& zip() const { return zip_; }
  // The part at the path, loaded and cached; null when missing or empty.
  const PptxPart* part(const QString& path);
  // The part of the first internal relationship, in Id order, whose type
  // ends with the suffix ("/slideLayout").
  const PptxPart* related(const PptxPart& from, const QString& typeSuffix);
  // The picture of the part's internal relationship, premultiplied ARGB;
  // null when there is none or it does not decode.
  QImage picture(const PptxPart& from, const QString& relId);

 private:
  PptxZip zip_;
  std::map<QString, std::unique_ptr<PptxPart>> parts_;
  std::map<QString, QImage> pictures_;
};

}  // namespace brv::presentation
