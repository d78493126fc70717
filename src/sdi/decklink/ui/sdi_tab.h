// The "SDI Data" tab of a DeckLink input: what the capture reads, the
// camera number, the tile badges, and the live capture view.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <string>

class QLabel;
class QPlainTextEdit;
class QScrollArea;

namespace brv::decklink {

QScrollArea* inputTab(const std::string& key);
// Sets the patch's members in the input's params (whole values, no merge).
void patchParams(const std::string& key, const nlohmann::json& patch);
QLabel* hintLabel(const QString& text);
QPlainTextEdit* logView();

}  // namespace brv::decklink
