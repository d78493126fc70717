// The card a presentation input shows while its deck loads or when it
// cannot be shown: a title and an optional detail on a dark 1280 x 720
// picture.
#pragma once

#include <QImage>
#include <QString>

namespace brv::presentation {

QImage titleCard(const QString& title, const QString& detail);

}  // namespace brv::presentation
