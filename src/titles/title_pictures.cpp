/*
 * Composes pictures from rendered templates and writes them out. The contact sheet and the preview
 * both draw transparent renders over an opaque background; the sheet uses ready thumbnails, while
 * the preview renders its own at the asked size. Saving encodes the whole picture in memory before
 * the target path is touched, so a failed encoding leaves an existing file as it was.
 */
#include "titles/title_pictures.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFont>
#include <QPainter>

#include "app/atomic_file.h"
#include "state/api_error.h"
#include "titles/title_clock.h"
#include "titles/title_state_ops.h"
#include "titles/title_templates.h"

namespace brv::titles {

QImage titleContactSheet() { return titleContactSheet(titleTemplates(320, 180)); }

// Cells are 330 x 210 with a 10 pixel margin, so six make the width of 1990; seven templates need
// (7 + 5) / 6 = 2 rows and a height of 430. An empty list gives a strip 10 high.
QImage titleContactSheet(const std::vector<TitleTemplateInfo>& list) {
  const int count = static_cast<int>(list.size());
  QImage sheet(1990, (count + 5) / 6 * 210 + 10, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QColor("#F3F3F3"));
  QPainter p(&sheet);
  QFont font = p.font();
  font.setPixelSize(11);
  p.setFont(font);
  for (int i = 0; i < count; ++i) {
    const int x = i % 6 * 330 + 10, y = i / 6 * 210 + 10;
    // A checkerboard of 32 x 18 squares shows which parts of the thumbnail are transparent.
    for (int row = 0; row < 18; ++row)
      for (int col = 0; col < 32; ++col)
        p.fillRect(x + col * 10, y + row * 10, 10, 10, (row + col) % 2 == 0 ? QColor("#FFFFFF") : QColor("#CFCFCF"));
    p.drawImage(x, y, list[i].thumbnail);
    p.setPen(Qt::black);
    p.drawText(QRect(x, y + 182, 320, 16), Qt::AlignCenter, QString::fromStdString(list[i].name));
  }
  return sheet;
}

QImage titlePreview(const std::string& templateId, int width, int height) {
  const TplPtr tpl = findTemplate(templateId);
  const QImage title = renderTitleImage(titleStateForTemplate(templateId), width, height, titleClockMs(),
                                        tpl && tpl->stinger ? 0.45 : 1.0, 8);
  QImage out(title.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(QColor("#3A4048"));
  QPainter p(&out);
  p.drawImage(0, 0, title);
  return out;
}

void saveTitlePicture(const QImage& image, const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  const char* format = suffix == "png"                      ? "PNG"
                       : (suffix == "jpg" || suffix == "jpeg") ? "JPG"
                       : suffix == "bmp"                      ? "BMP"
                                                              : nullptr;
  const std::string unable = "Unable to save " + path.toStdString();
  if (!format) throw ApiError(unable);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, format)) throw ApiError(unable);
  QString reason;
  if (writeFileAtomically(path, bytes, {}, &reason) != AtomicWriteResult::Written) {
    // The reason goes to the log alone; the caller's error names just the path.
    qWarning("Title picture not saved: %s: %s", qPrintable(path), qPrintable(reason));
    throw ApiError(unable);
  }
}

}  // namespace brv::titles
