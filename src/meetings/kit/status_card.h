// The picture a meeting input shows while it has no participant's video: a
// 1280 x 720 card with the participant's initials (or the client's brand
// name), a title and a line of text.
#pragma once

#include <QImage>
#include <QString>

namespace brv::meet {

// With a non-empty `brand` the card shows it in place of the initials.
QImage card(const QString& title, const QString& text, const QString& brand = {});

// The first letters of the title's first two words, upper-cased.
QString initials(const QString& title);

}  // namespace brv::meet
