/*
 * Keeps one shared thread pool, whose limit the first bandCount call sets: 4 bands give 3 threads,
 * 1 gives 1.
 */
#include "render/compositor/row_pieces.h"

#include <QThread>

namespace brv::render {

QThreadPool& bandPool() {
  static QThreadPool pool;
  return pool;
}

int bandCount() {
  static const int bands = [] {
    const int n = std::clamp(QThread::idealThreadCount(), 1, 4);
    bandPool().setMaxThreadCount(std::max(n - 1, 1));
    return n;
  }();
  return bands;
}

}  // namespace brv::render
