// The SDI data that the DeckLink outputs carry: tile badges, house
// timecode, pass-through, captions, SCTE-104, AFD and HDR, camera numbers,
// with the running outputs' status. Embedded in Settings ▸ DeckLink and the
// whole of the SDI Data Out window.
#pragma once

#include <QString>

class QComboBox;
class QLabel;
class QTableWidget;
class QWidget;

namespace brv {
class Engine;
}

namespace brv::decklink {

QWidget* settingsSection(Engine& engine);
void fillInputLists(QComboBox& tcInput, QComboBox& tcMode, QTableWidget& cameras);
void refreshSdiStatus(Engine& engine, QLabel& timecode, QLabel& status);
// Runs a named function; the label says what was sent, or the error.
void runAndReport(Engine& engine, const QString& function, const QString& value, QLabel* result, const QString& input = {});
// The one SDI Data Out window, raised when open.
void openSdiWindow(Engine& engine);
QWidget* sdiWindow();

}  // namespace brv::decklink
