// The status bar's DeckLink label: genlock state and how far the outputs
// run behind the render; a click opens Settings ▸ DeckLink.
#pragma once

#include <QLabel>
#include <QString>

namespace brv::decklink {

QWidget* makeStatusWidget(QWidget* parent);
void refreshStatusWidget(QLabel& label);
// "<number> <title>" of the clock input; empty for none.
QString clockSourceLabel();

}  // namespace brv::decklink
