// Shared helpers of the zAro settings tests: files in a temporary folder
// and the hand-made settings file of the test data.
#pragma once

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "test_support.h"
#include "interop/zaro/config_file.h"
#include "interop/zaro/xml_tree.h"

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace brv::zaro::test {

inline QByteArray fixtureBytes() {
  return brv::test::readFile(brv::test::dataPath("hand_made.config"));
}

inline QString put(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.path() + "/" + name;
  EXPECT_TRUE(brv::test::writeFile(path, bytes));
  return path;
}

// A node written on its own, compact.
inline QString writeAlone(const XNode& node) {
  XNode holder;
  holder.children.push_back(node);
  return writeFlat(holder);
}

// The lines (split at LF) in which two texts differ.
inline int differingLines(const QByteArray& a, const QByteArray& b) {
  const QList<QByteArray> x = a.split('\n');
  const QList<QByteArray> y = b.split('\n');
  if (x.size() != y.size()) return -1;
  int n = 0;
  for (qsizetype i = 0; i < x.size(); ++i) n += x[i] != y[i];
  return n;
}

}  // namespace brv::zaro::test
