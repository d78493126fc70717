// Small PowerPoint packages and PDFs written by the tests themselves.
#pragma once

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <map>
#include <string>
#include <vector>

#include "app/bundle/zip_archive.h"

namespace brv::test {

// kRel serves twice: as the namespace of the r: prefix and, with a slash and a short name behind
// it, as the Type of a relationship.
inline const char* kPml = "http://schemas.openxmlformats.org/presentationml/2006/main";
inline const char* kDml = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Each entry is an id, the last word of the type, a target and, if wanted, a target mode. The
// first three must be there, since they are read without a look at the size. Strings go in
// unescaped, so they must already be valid attribute text.
inline std::string rels(const std::vector<std::vector<std::string>>& entries) {
  std::string out = "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const auto& e : entries) {
    out += "<Relationship Id=\"" + e[0] + "\" Type=\"" + std::string(kRel) + "/" + e[1] +
           "\" Target=\"" + e[2] + "\"";
    if (e.size() > 3) out += " TargetMode=\"" + e[3] + "\"";
    out += "/>";
  }
  return out + "</Relationships>";
}

// A slide whose tree holds `shapes` (p: and a: prefixes bound).
inline std::string slideXml(const std::string& shapes, const std::string& rootAttrs = "",
                            const std::string& extra = "") {
  // The first literal is wrapped in std::string because two char pointers cannot be added.
  return std::string("<?xml version=\"1.0\"?><p:sld xmlns:p=\"") + kPml + "\" xmlns:a=\"" + kDml +
         "\" xmlns:r=\"" + kRel + "\" " + rootAttrs + "><p:cSld><p:spTree>" + shapes +
         "</p:spTree></p:cSld>" + extra + "</p:sld>";
}

// A rectangle of a solid colour at EMU offset and extent.
inline std::string rectShape(int id, long x, long y, long cx, long cy, const std::string& colour,
                             const std::string& geometry = "rect", const std::string& txBody = "") {
  // The outline is switched off, so pixels up to the edge show the fill alone. txBody must be a
  // whole p:txBody element, or empty for a shape without text.
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"s\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>"
         "<p:spPr><a:xfrm><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
         "\"/><a:ext cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) +
         "\"/></a:xfrm><a:prstGeom prst=\"" + geometry + "\"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val=\"" +
         colour + "\"/></a:solidFill><a:ln><a:noFill/></a:ln></p:spPr>" + txBody + "</p:sp>";
}

struct DeckRecipe {
  std::vector<std::string> slides;  // slide XML
  // A whole element rather than two numbers, so that a test can write a broken size.
  std::string size = "<p:sldSz cx=\"12192000\" cy=\"6858000\"/>";
  std::map<std::string, std::string> extra;  // further members
  std::map<int, std::string> slideRels;      // slide index (0-based) to its rels XML
};

// Slide i gets the same relationship id in the slide list and in the presentation's rels, which is
// what ties the list to the files. Slide 0 becomes rId1, sldId 256 (the lowest id the format
// allows) and slides/slide1.xml. Returns false if the archive cannot be created or committed.
inline bool writeDeck(const QString& path, const DeckRecipe& recipe) {
  bundle::ZipWriter zip;
  if (!zip.create(path)) return false;
  std::string list, presRels;
  std::vector<std::vector<std::string>> entries;
  for (std::size_t i = 0; i < recipe.slides.size(); ++i) {
    const std::string id = "rId" + std::to_string(i + 1);
    list += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"" + id + "\"/>";
    entries.push_back({id, "slide", "slides/slide" + std::to_string(i + 1) + ".xml"});
  }
  const std::string pres = std::string("<?xml version=\"1.0\"?><p:presentation xmlns:p=\"") + kPml +
                           "\" xmlns:r=\"" + kRel + "\"><p:sldIdLst>" + list + "</p:sldIdLst>" +
                           recipe.size + "</p:presentation>";
  zip.addDeflated("[Content_Types].xml", "<Types/>", 6);
  zip.addDeflated("ppt/presentation.xml", pres, 6);
  zip.addDeflated("ppt/_rels/presentation.xml.rels", rels(entries), 6);
  for (std::size_t i = 0; i < recipe.slides.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    zip.addDeflated("ppt/slides/slide" + n + ".xml", recipe.slides[i], 6);
    // Keys count from 0 and file names from 1: slideRels[0] becomes slide1.xml.rels. A slide
    // without an entry gets no rels member.
    const auto r = recipe.slideRels.find(static_cast<int>(i));
    if (r != recipe.slideRels.end()) zip.addDeflated("ppt/slides/_rels/slide" + n + ".xml.rels", r->second, 6);
  }
  for (const auto& [name, bytes] : recipe.extra) zip.addDeflated(name, bytes, 9);
  return zip.commit();
}

// A PDF of `pages` A4-landscape pages, page k filled with colours[k].
inline bool writePdf(const QString& path, const std::vector<QColor>& colours) {
  QPdfWriter writer(path);
  // The page is 320 by 180 points. At 72 dots per inch, set below, one unit of the painter is one
  // point, so the rectangle in the loop covers the page exactly. Size, margins and resolution come
  // before the painter, which opens the first page.
  writer.setPageSize(QPageSize(QSizeF(320, 180), QPageSize::Point));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setResolution(72);
  QPainter p(&writer);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    // The painter has already opened page one, so only later colours need a new page. An empty
    // list still leaves one blank page.
    if (i > 0) writer.newPage();
    p.fillRect(QRect(0, 0, 320, 180), colours[i]);
  }
  // Gives false if the painter never became active, for instance because the file could not be
  // opened.
  return p.end();
}

}  // namespace brv::test
