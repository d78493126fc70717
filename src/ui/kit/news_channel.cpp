/*
 * Builds the Telegram window on demand and draws its QR code. openTelegramChannel keeps one window
 * at a time through g_dialog: a call while it exists only raises it, otherwise the rows are added
 * from top to bottom, the height is fitted and the window is shown. The button, the text link and
 * the QR picture all take the string from telegramLink, so they lead to the same place.
 */
#include "ui/kit/news_channel.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

#include "app/qr/qr_encode.h"
#include "ui/kit/button.h"
#include "ui/kit/fit_window.h"
#include "ui/kit/icons.h"
#include "ui/kit/shell.h"
#include "ui/kit/window.h"

namespace brv {

namespace {
// Becomes null by itself when the window is destroyed, so the test in openTelegramChannel never
// follows a dangling pointer.
QPointer<Window> g_dialog;
}

// The channel's public name and the template of its web address.
QString telegramHandle() { return QStringLiteral("brivane"); }

QString telegramLink() { return QStringLiteral("https://t.me/%1").arg(telegramHandle()); }

QImage qrPicture(const QString& text) {
  const qr::Symbol symbol = qr::encode(text.toStdString());
  const int n = symbol.size;
  if (n <= 0) return {};
  // Six pixels per module plus 24 on each side: a 21-module symbol gives 6 * 21 + 48 = 174 pixels,
  // its modules covering 24 to 149. The white fill has to come before the painting, as a new
  // QImage is uninitialised and only set modules are drawn.
  QImage image(6 * n + 48, 6 * n + 48, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c)
      if (symbol.at(r, c)) p.fillRect(24 + 6 * c, 24 + 6 * r, 6, 6, Qt::black);
  return image;
}

void openTelegramChannel() {
  if (g_dialog) {
    g_dialog->raise();
    g_dialog->activateWindow();
    return;
  }
  const QString link = telegramLink();
  auto* w = new Window("Brivane on Telegram", 420, 0, shellWindow(), true);
  g_dialog = w;
  w->bodyLayout->setSpacing(10);

  auto* handle = new QLabel(QString("<b style='font-size:15px'>@%1</b>").arg(telegramHandle()));
  handle->setStyleSheet("color:#FFFFFF;");
  w->bodyLayout->addWidget(handle, 0, Qt::AlignHCenter);

  auto* text =
      new QLabel("News about Brivane on Telegram: updates and the new features as they come out.");
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  text->setStyleSheet("color:#D8DADD;");
  w->bodyLayout->addWidget(text);

  auto* open = new Btn("Open the Channel in Telegram", link, w);
  open->setIcon(icon("telegram", Qt::white, 14));
  open->setMinimumHeight(30);
  open->setStyleSheet(
      "QPushButton{background:#229ED9;border:1px solid "
      "#2AABEE;color:#FFFFFF;font-weight:600;padding:0 "
      "14px;}QPushButton:hover{background:#2AABEE;}");
  // The link is captured by value because a click comes after this function has returned; with w
  // as the context the connection ends with the window.
  QObject::connect(open, &QPushButton::clicked, w, [link] { QDesktopServices::openUrl(QUrl(link)); });
  w->bodyLayout->addWidget(open, 0, Qt::AlignHCenter);

  QString shown = link;
  shown.remove(QRegularExpression("^[a-z]+://"));
  auto* anchor = new QLabel(QString("<a href=\"%1\" style=\"color:#4FB7F0;\">%2</a>")
                                .arg(link.toHtmlEscaped(), shown.toHtmlEscaped()));
  anchor->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                  Qt::LinksAccessibleByKeyboard);
  anchor->setOpenExternalLinks(true);
  w->bodyLayout->addWidget(anchor, 0, Qt::AlignHCenter);

  auto* qrLabel = new QLabel;
  qrLabel->setObjectName("telegramQr");
  qrLabel->setPixmap(QPixmap::fromImage(qrPicture(link)));
  w->bodyLayout->addWidget(qrLabel, 0, Qt::AlignHCenter);

  auto* scan = new QLabel("Scan with the phone's camera");
  scan->setStyleSheet("color:#9AA3AD;");
  w->bodyLayout->addWidget(scan, 0, Qt::AlignHCenter);

  QObject::connect(w->addFooterButton("Close", true), &QPushButton::clicked, w, &QWidget::close);
  fitHeightKeepingWidth(w);
  w->show();
}

}  // namespace brv
