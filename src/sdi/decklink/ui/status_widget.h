// The status bar's DeckLink label: genlock state and how far the outputs
// run behind the render; a click opens Settings ▸ DeckLink.
#pragma once

#include <QLabel>
#include <QString>

namespace brv {
class Engine;
}

namespace brv::decklink {

QWidget* makeStatusWidget(Engine& engine, QWidget* parent);
void refreshStatusWidget(Engine& engine, QLabel& label);
// "<number> <title>" of the clock input; empty for none.
QString clockSourceLabel(Engine& engine);

}  // namespace brv::decklink
