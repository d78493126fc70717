/*
 * Builds default MatrixPosition elements and carries positions between such elements and Position,
 * with Border and the hidden flag as optional extras. readMatrix fills the caller's structures and
 * writeMatrix updates an existing element in place, so what it doesn't handle stays there. The two
 * mirror each other: a null border or hidden pointer skips that part, and crop is handled only
 * when the element has CropX1.
 */
#include "interop/zaro/matrix.h"

#include "interop/zaro/conversions.h"
#include "interop/zaro/net_text.h"

namespace brv::zaro {

namespace {

XNode xyz(const QString& name) {
  XNode node = leaf(name, {});
  for (const char* axis : {"X", "Y", "Z"})
    node.children.push_back(leaf(QString::fromLatin1(axis), "0"));
  return node;
}

double childNumber(const XNode& node, const char* name, double fallback) {
  return toDouble(node.childText(QString::fromLatin1(name)), fallback);
}

}  // namespace

// Children are added in a fixed order, with MultiplyPosition between Border and Mirror. The
// recursion is one level deep, because the inner call passes false.
XNode defaultMatrixPosition(bool withMultiply) {
  XNode node = leaf(QStringLiteral("MatrixPosition"), {});
  node.children.push_back(leaf("Hidden", "false"));
  XNode border = leaf("Border", {});
  border.children = {leaf("Enabled", "false"), leaf("Thickness", "0"), leaf("Radius", "0"),
                     leaf("ColourHTML", "White")};
  node.children.push_back(border);
  if (withMultiply) {
    XNode multiply = defaultMatrixPosition(false);
    multiply.name = QStringLiteral("MultiplyPosition");
    node.children.push_back(multiply);
  }
  // The first pair names its type so that the plain braces after it can be deduced as the same
  // type.
  for (const auto& [name, text] : {std::pair{"Mirror", "false"},
                                   {"ZoomX", "1"},
                                   {"DesignerLocked", "false"},
                                   {"ZoomY", "1"},
                                   {"PostZoomX", "1"},
                                   {"PostZoomY", "1"}})
    node.children.push_back(leaf(QString::fromLatin1(name), QString::fromLatin1(text)));
  node.children.push_back(xyz("RotateOrigin"));
  node.children.push_back(xyz("Rotate"));
  node.children.push_back(leaf("PanX", "0"));
  node.children.push_back(leaf("PanY", "0"));
  node.children.push_back(leaf("SourceRotation", "R0"));
  return node;
}

// The first position has no MultiplyPosition; each later one has. For n = 0 the array is an empty,
// self-closing element.
XNode matrixArray(int n) {
  XNode array;
  array.name = QStringLiteral("ArrayOfMatrixPosition");
  array.attributes = {{QStringLiteral("xmlns:xsd"), XSD}, {QStringLiteral("xmlns:xsi"), XSI}};
  for (int i = 0; i < n; ++i) array.children.push_back(defaultMatrixPosition(i > 0));
  array.selfClosing = n == 0;
  return array;
}

void readMatrix(const XNode& node, Position& p, Border* border, bool* hidden) {
  const double zx = childNumber(node, "ZoomX", 1);
  const double zy = childNumber(node, "ZoomY", 1);
  // Equal zooms become one overall zoom: 2 and 2 give zoom 2 with factors 1 and 1. Unequal ones go
  // into the factors: 2 and 1.5 give zoom 1 with factors 2 and 1.5.
  if (sameFloat(zx, zy)) {
    p.zoom = zx;
    p.zoomX = p.zoomY = 1;
  } else {
    p.zoom = 1;
    p.zoomX = zx;
    p.zoomY = zy;
  }
  p.panX = childNumber(node, "PanX", 0);
  p.panY = childNumber(node, "PanY", 0);
  // Without a Rotate child the caller's rotation is left as it was, unlike zoom and pan, which
  // fall back to defaults. Z is the flat rotation.
  if (const XNode* r = node.child(QStringLiteral("Rotate"))) {
    p.rotateX = childNumber(*r, "X", 0);
    p.rotateY = childNumber(*r, "Y", 0);
    p.rotate = childNumber(*r, "Z", 0);
  }
  if (node.child(QStringLiteral("CropX1"))) {
    p.cropX1 = childNumber(node, "CropX1", 0);
    p.cropY1 = childNumber(node, "CropY1", 0);
    p.cropX2 = childNumber(node, "CropX2", 1);
    p.cropY2 = childNumber(node, "CropY2", 1);
  }
  if (border)
    if (const XNode* b = node.child(QStringLiteral("Border"))) {
      const bool enabled = toBool(b->childText(QStringLiteral("Enabled")), false);
      // A disabled border reads as thickness 0, while its radius and colour are still taken.
      border->thickness = enabled ? childNumber(*b, "Thickness", 0) : 0;
      border->radius = childNumber(*b, "Radius", 0);
      border->colour =
          hexFromHtml(b->childText(QStringLiteral("ColourHTML"), QStringLiteral("White")))
              .toStdString();
    }
  if (hidden) *hidden = toBool(node.childText(QStringLiteral("Hidden")), false);
}

void writeMatrix(XNode& node, const Position& p, const Border* border, const bool* hidden) {
  if (hidden) putText(node, QStringLiteral("Hidden"), xsBool(*hidden));
  if (border) {
    XNode& b = node.ensure(QStringLiteral("Border"));
    putText(b, QStringLiteral("Enabled"), xsBool(border->thickness > 0));
    // At thickness 0 only Enabled changes, so the element keeps its earlier Thickness.
    if (border->thickness > 0) putTextF(b, QStringLiteral("Thickness"), border->thickness);
    putTextF(b, QStringLiteral("Radius"), border->radius);
    // Compared as hex, so a colour name such as White stays as written when it already means the
    // wanted colour.
    const QString present =
        hexFromHtml(b.childText(QStringLiteral("ColourHTML"), QStringLiteral("White")));
    const QString wanted = QString::fromStdString(border->colour).toUpper();
    if (present != wanted) b.setChildText(QStringLiteral("ColourHTML"), wanted);
  }
  // Writes the products: zoom 2 with factors 1 and 0.75 gives 2 and 1.5.
  putTextF(node, QStringLiteral("ZoomX"), p.zoom * p.zoomX);
  putTextF(node, QStringLiteral("ZoomY"), p.zoom * p.zoomY);
  putTextF(node, QStringLiteral("PanX"), p.panX);
  putTextF(node, QStringLiteral("PanY"), p.panY);
  // Zero rotation doesn't create a Rotate child, but an existing one is still updated so that an
  // old angle is cleared.
  if (!(p.rotate == 0 && p.rotateX == 0 && p.rotateY == 0 &&
        !node.child(QStringLiteral("Rotate")))) {
    XNode& r = node.ensure(QStringLiteral("Rotate"));
    putTextF(r, QStringLiteral("X"), p.rotateX);
    putTextF(r, QStringLiteral("Y"), p.rotateY);
    putTextF(r, QStringLiteral("Z"), p.rotate);
  }
  if (node.child(QStringLiteral("CropX1"))) {
    putTextF(node, QStringLiteral("CropX1"), p.cropX1);
    putTextF(node, QStringLiteral("CropY1"), p.cropY1);
    putTextF(node, QStringLiteral("CropX2"), p.cropX2);
    putTextF(node, QStringLiteral("CropY2"), p.cropY2);
  }
}

}  // namespace brv::zaro
