#include "sources/still/message_source.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <map>
#include <mutex>
#include <utility>

#include "sources/base/frame_from_image.h"

namespace brv {

QImage drawMessageCard(const QString& title, const QString& message) {
  QImage image(1280, 720, QImage::Format_RGBA8888_Premultiplied);
  image.fill(QColor::fromString(QLatin1String("#111418")));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QFont font;
  // Where the first family is missing, DejaVu is there on every desktop.
  font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")});
  font.setWeight(QFont::DemiBold);
  if (!title.isEmpty()) {
    font.setPixelSize(40);
    p.setFont(font);
    p.setPen(QColor::fromString(QLatin1String("#AEB4BA")));
    p.drawText(QRect(0, 180, 1280, 80), Qt::AlignCenter, title);
  }
  p.fillRect(QRect(128, 302, 1024, 116), QColor::fromString(QLatin1String("#8B0000")));
  font.setPixelSize(30);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(140, 302, 1000, 116), Qt::AlignCenter | Qt::TextWordWrap, message);
  return image;
}

std::shared_ptr<const VideoFrame> messageCardFrame(const QString& title, const QString& message) {
  // Every input that cannot run shows its type's card: each card is drawn
  // once while any input shows it, and all of them share its picture, so a
  // production of many such inputs holds one picture a card, not one an
  // input (3.7 MB each).
  static std::mutex mutex;
  static std::map<std::pair<QString, QString>, std::weak_ptr<const VideoFrame>> shown;
  const std::lock_guard<std::mutex> lock(mutex);
  std::erase_if(shown, [](const auto& entry) { return entry.second.expired(); });
  std::weak_ptr<const VideoFrame>& kept = shown[{title, message}];
  std::shared_ptr<const VideoFrame> frame = kept.lock();
  if (!frame) {
    frame = frameFromImage(drawMessageCard(title, message));
    kept = frame;
  }
  return frame;
}

MessageSource::MessageSource(const InputState& input, const QString& title, const QString& message)
    : Source(input) {
  publish(messageCardFrame(title, message));
}

}  // namespace brv
