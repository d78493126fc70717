// The lines the outputs log while a check lives, for checks of what it
// logged.
#pragma once

#include <QObject>
#include <QString>
#include <string>
#include <vector>

#include "outputs/manager/outputs.h"

namespace brv::test {

// The lines the outputs log while it lives: the log keeps only its newest
// lines, so after earlier tests its length says nothing of what was added.
struct AddedLines {
  explicit AddedLines(Outputs& o)
      : connection(QObject::connect(&o, &Outputs::logAdded, [this](const QString& line) {
          lines.push_back(line.toStdString());
        })) {}
  ~AddedLines() { QObject::disconnect(connection); }
  AddedLines(const AddedLines&) = delete;
  AddedLines& operator=(const AddedLines&) = delete;
  std::size_t size() const { return lines.size(); }
  const std::string& back() const { return lines.back(); }
  // Whether a line added holds `text`, and all of them, one a line.
  bool has(const std::string& text) const {
    for (const std::string& line : lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  std::string text() const {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
  }
  std::vector<std::string> lines;
  QMetaObject::Connection connection;
};

}  // namespace brv::test
