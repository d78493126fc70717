// The 1280 x 720 status card of an MTS Link input: the brand over a
// problem's text, or the participant's initials over their name.
#pragma once

#include <QImage>
#include <QString>

namespace brv::mtslink {

QImage card(const QString& title, const QString& line, bool problem);

}  // namespace brv::mtslink
