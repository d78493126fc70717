// The card menu entries of presentation inputs (a presenter view input
// following the deck, the clicker keys) and of presenter view inputs (their
// deck, layout, notes size and clock), and the clicker shortcuts.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

class QMenu;

namespace brv {
class InputList;
}

namespace brv::presentation {

bool isDeckInput(const std::string& type);
// Binds PageDown / PageUp (no modifiers) to "NextItem" / "PreviousItem" of
// the input, replacing every other plain clicker binding.
void addClickerShortcuts(const std::string& inputKey);
// Adds a "PresenterView" input following the deck.
void createPresenterView(InputList& inputs, const std::string& deckKey);
// Sets one member of a presenter view input's params (production unsaved).
void setPresenterParam(const std::string& inputKey, const std::string& param,
                       const nlohmann::json& value);
// Fills the "Presenter View" submenu of the input.
void buildPresenterMenu(QMenu& menu, const std::string& inputKey);
// Appends the three entries to the card menu registry.
void registerPresentationMenus(InputList& inputs);

}  // namespace brv::presentation
