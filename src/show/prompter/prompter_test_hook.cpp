/*
 * Measures and arranges saved prompter pictures for the test harness. prompterTestHook checks the
 * name and then the harness before either function runs. Both take their arguments from "Value",
 * separated by "|". The shift is handed back by throwing an ApiError, while the sheet is written
 * to a file and throws just on failure.
 */
#include "show/prompter/prompter_test_hook.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPainter>
#include <QStringList>
#include <charconv>
#include <cmath>
#include <vector>

#include "app/atomic_file.h"
#include "state/api_error.h"
#include "state/test_hooks.h"

namespace brv::prompter {

namespace {

// A decimal 32-bit integer, or nothing.
bool readInt(const QString& text, int* out) {
  // On failure `*out` keeps its value, so callers set a default first or assign one afterwards.
  bool ok = false;
  const int v = text.trimmed().toInt(&ok, 10);
  if (ok) *out = v;
  return ok;
}

// Empty parts are dropped and later ones move up: "a||b" gives two fields, so an argument can't be
// skipped by leaving it blank.
QStringList fields(const std::string& value, QChar sep) {
  QStringList parts = QString::fromStdString(value).split(sep);
  parts.removeAll(QString());
  return parts;
}

void shiftFunction(const FunctionCall& call) {
  const QStringList f = fields(call.get("Value"), '|');
  const QImage a = f.size() > 0 ? QImage(f[0]) : QImage();
  const QImage b = f.size() > 1 ? QImage(f[1]) : QImage();
  if (a.isNull() || b.isNull()) throw ApiError("missing image");
  int maxShift = 400;
  // Without a third field the limit is 400; an unreadable one or one below 2 becomes 1, which
  // leaves 0 and 1 as possible results.
  if (f.size() > 2 && (!readInt(f[2], &maxShift) || maxShift < 2)) maxShift = 1;
  const double shift = verticalShift(a, b, maxShift);
  throw ApiError("shift=" + QString::number(shift, 'f', 6).toStdString());
}

void sheetFunction(const FunctionCall& call) {
  // The fields are output path, crop as "x,y,w,h", cell width, column count and a comma-separated
  // picture list. With fewer than five nothing is written.
  const QStringList f = fields(call.get("Value"), '|');
  if (f.size() < 5) return;
  QRect crop;
  const QStringList c = f[1].split(',', Qt::SkipEmptyParts);
  if (c.size() == 4) {
    int v[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
      if (!readInt(c[i], &v[i])) v[i] = 0;
    crop = QRect(v[0], v[1], v[2], v[3]);
  }
  int cell = 64, columns = 1;
  if (!readInt(f[2], &cell) || cell <= 64) cell = 64;
  if (!readInt(f[3], &columns) || columns < 2) columns = 1;
  const QStringList pictures = f[4].split(',', Qt::SkipEmptyParts);
  // A crop of "0,0,0,0", or one without four numbers, means the whole area of the first picture.
  if (crop.width() == 0 && crop.height() == 0) {
    const QImage first = pictures.isEmpty() ? QImage() : QImage(pictures[0]);
    crop = first.isNull() ? QRect() : first.rect();
  }
  const int K = cell;
  // The cell height follows the crop's proportions: a cell of 320 with a 1920x1080 crop gives 180.
  // The max avoids a division by zero.
  const int L = K * crop.height() / std::max(crop.width(), 1);
  // Rounds up: 5 pictures in 2 columns need 3 rows.
  const int rows = (static_cast<int>(pictures.size()) + columns - 1) / columns;
  QImage sheet(columns * (K + 8) + 8, (L + 26) * rows + 8, QImage::Format_RGB32);
  sheet.fill(QColor("#3A3D42"));
  {
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(Qt::white);
    for (int i = 0; i < pictures.size(); ++i) {
      const int x = (i % columns) * (K + 8) + 8, y = (i / columns) * (L + 26) + 8;
      painter.drawText(QRect(x, y, K, 18), Qt::AlignLeft | Qt::AlignVCenter,
                       QFileInfo(pictures[i]).completeBaseName());
      const QImage picture(pictures[i]);
      if (!picture.isNull()) painter.drawImage(QRect(x, y + 20, K, L), picture.copy(crop));
    }
  }
  // Encoded in memory first, so a failed encoding leaves the output file untouched.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const QString out = f[0];
  if (!sheet.save(&buffer, QFileInfo(out).suffix().toLatin1().constData()))
    throw ApiError("Unable to write " + out.toStdString());
  if (writeFileAtomically(out, bytes) != AtomicWriteResult::Written)
    throw ApiError("Unable to write " + out.toStdString());
}

}  // namespace

double verticalShift(const QImage& first, const QImage& second, int maxShift) {
  const QImage a = first.convertToFormat(QImage::Format_Grayscale8);
  const QImage b = second.convertToFormat(QImage::Format_Grayscale8);
  // A negative limit would leave `cost` without the entry for shift 0 that is read below.
  if (maxShift <= -1) return 0;
  const int W = std::min(a.width(), b.width()), H = std::min(a.height(), b.height());
  const int x0 = W / 4, x1 = 3 * W / 4, y0 = H / 6, y1 = 5 * H / 6;
  const int windowH = y1 - y0;
  // The huge cost marks shifts that were not measured; if none was, the result stays 0.
  std::vector<double> cost(maxShift + 1, 1e18);
  for (int s = 0; s <= maxShift; ++s) {
    if (s >= windowH || x1 <= x0) continue;
    double sum = 0;
    long count = 0;
    // The compared window shrinks as s grows, so that y + s stays inside it; hence costs are
    // means, not sums.
    for (int y = y0; y < y1 - s; ++y) {
      const uchar* ra = a.constScanLine(y + s);
      const uchar* rb = b.constScanLine(y);
      for (int x = x0; x < x1; x += 2) {
        sum += std::abs(int(ra[x]) - int(rb[x]));
        ++count;
      }
    }
    if (count > 0) cost[s] = sum / count;
  }
  int best = 0;
  for (int s = 1; s <= maxShift; ++s)
    if (cost[s] < cost[best]) best = s;
  // A parabola through the best cost and its two neighbours gives the fraction. Costs 4, 1, 2 at
  // shifts 9, 10, 11 give d = 4 and 10 + 2 / 2 / 4 = 10.25.
  if (best > 0 && best < maxShift) {
    const double ca = cost[best - 1], cb = cost[best], cc = cost[best + 1];
    const double d = ca - 2 * cb + cc;
    if (d > 1e-9) return best + (ca - cc) / 2 / d;
  }
  return best;
}

bool prompterTestHook(const std::string& name, const FunctionCall& call) {
  if (name != "__PresenterShift" && name != "__PresenterSheet") return false;
  if (!TestHooks::harnessActive()) return false;
  if (name == "__PresenterShift")
    shiftFunction(call);
  else
    sheetFunction(call);
  return true;
}

}  // namespace brv::prompter
