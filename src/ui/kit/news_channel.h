// The small window that invites the operator to follow the product's news
// channel on Telegram, with a QR code of the link. Window id "telegram".
#pragma once

#include <QImage>
#include <QString>

namespace brv {

// The channel's handle (without "@") and its link.
QString telegramHandle();
QString telegramLink();
// Opens the window, or raises the open one.
void openTelegramChannel();
// The QR picture of a text: 6 pixels per module, a quiet zone of 24
// pixels; a null image when the text cannot be encoded.
QImage qrPicture(const QString& text);

}  // namespace brv
