// What the benchmarks that drive a 20 MB show in the running application
// share: the process's resident memory, percentiles, and the show's preset
// text (100 inputs and a rundown).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <string>
#include <vector>

namespace brv::bench {

// Resident memory of a process in MB; -1 when it cannot be read.
inline double residentMb(qint64 pid) {
  QFile status(QString("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return -1;
}

inline double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1,
                         static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// A preset of 100 colour inputs and a rundown of `rows` segments, about 400
// bytes of JSON a row.
inline QByteArray presetText(const std::string& tag, int rows) {
  std::string text = R"({"format":"Brivane-preset","version":"1.0.39","state":{"inputs":[)";
  for (int i = 0; i < 100; ++i) {
    if (i) text += ",";
    text += R"({"key":")" + tag + std::to_string(i) + R"(","number":)" + std::to_string(i + 1) +
            R"(,"title":")" + tag + " colour " + std::to_string(i) +
            R"(","type":"Colour","state":"Running"})";
  }
  text += R"(],"ext":{"rundown":{"title":")" + tag + R"( show","segments":[)";
  const std::string notes(180, 'n');
  for (int i = 0; i < rows; ++i) {
    if (i) text += ",";
    const std::string n = std::to_string(i);
    text += R"({"id":")" + tag + "-" + n + R"(","name":"Segment )" + n + R"( of the )" + tag +
            R"( show","notes":")" + notes + R"(","input":")" + std::to_string(i % 100 + 1) +
            R"(","transition":"Fade","steps":[{"function":"SetText","input":"1","value":"Row )" +
            n + R"("}]})";
  }
  text += "]}}}}";
  return QByteArray::fromStdString(text);
}

}  // namespace brv::bench
