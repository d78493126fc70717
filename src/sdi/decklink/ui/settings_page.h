// Settings ▸ DeckLink: the driver and its devices, the running outputs,
// the playout latency and the render clock. Every control acts at once.
#pragma once

class QLabel;
class QTableWidget;
class QWidget;

namespace brv {
class Engine;
}

namespace brv::decklink {

QWidget* settingsPage(Engine& engine);
void refreshDevices(QLabel& summary, QTableWidget& table, bool rescan);
void refreshOutputStatus(Engine& engine, QLabel& outputs, QLabel& genlock);
void openSelectedDetails(QTableWidget& table);

}  // namespace brv::decklink
