// Synthetic zAro presets for the preset tests: the built-in template
// document with default Input elements of chosen codes, in the layout zAro
// and this program write (CR LF, two-space indent, no declaration).
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <vector>

#include "interop/zaro/input_types.h"
#include "interop/zaro/preset_template.h"
#include "interop/zaro/xml_tree.h"

namespace brv::zaro::test {

// The folder a test's preset opens from: an empty one of this program's
// own. Media a preset names but lacks are searched for below its folder, so
// opening from the shared temporary folder would walk every other program's
// files there, and a file of theirs could change what the test sees.
inline const QString& presetFolder() {
  static const QTemporaryDir dir;
  static const QString path = dir.path();
  return path;
}

inline QString fixtureKey(int n) {
  return QStringLiteral("5e1f0000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// A default element of the code, with its own key and a title.
inline XNode fixtureInput(int code, int n, const QString& title = {}) {
  XNode input = inputTemplate(code);
  input.setAttr(QStringLiteral("Key"), fixtureKey(n));
  input.setAttr(QStringLiteral("OriginalTitle"),
                title.isEmpty() ? QStringLiteral("Input %1").arg(n) : title);
  return input;
}

// The template document with the inputs in front of State.
inline XNode fixtureDocument(const std::vector<XNode>& inputs) {
  XNode root;
  parseXml(joinTemplate(PRESET_TEMPLATE), root);
  std::size_t at = 0;
  while (at < root.children.size() && root.children[at].name != QStringLiteral("State")) ++at;
  root.children.insert(root.children.begin() + static_cast<std::ptrdiff_t>(at), inputs.begin(),
                       inputs.end());
  return root;
}

inline QString documentText(const XNode& root) { return writeXml(root, XmlStyle{}); }

inline QString fixturePreset(const std::vector<XNode>& inputs) {
  return documentText(fixtureDocument(inputs));
}

// The text with the embedded own element (its lines) cut out.
inline QString withoutOwn(const QString& text) {
  const qsizetype start = text.indexOf(QStringLiteral("\r\n  <Brivane "));
  const qsizetype end = text.indexOf(QStringLiteral("</Brivane>"));
  if (start < 0 || end < 0) return text;
  return text.left(start) + text.mid(end + 10);
}

}  // namespace brv::zaro::test
