/*
 * Encodes a line as UTF-8 and writes it with its newline in one fwrite.
 */
#include "updater/harness/output.h"

#include <cstdio>

namespace brv::harness {

void printLine(const QString& line) {
  const QByteArray bytes = line.toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
  std::fflush(stdout);
}

}  // namespace brv::harness
