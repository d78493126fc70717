/*
 * Builds card menu entries that act on inputs by key and write their changes through the store.
 * The registered entries choose their inputs by type: deck inputs get the two actions, presenter
 * views get the submenu. The submenu reads the input's params once to set its check marks, and
 * each of its actions writes a single param back through setPresenterParam. Defaults used for
 * missing params match the values createPresenterView writes, so both paths show the same
 * settings.
 */
#include "sources/presentation/ui/presentation_menus.h"

#include <QMenu>
#include <QUuid>

#include "app/registries/input_menu_registry.h"
#include "app/store.h"
#include "engine/inputs/input_list.h"
#include "state/input_state.h"
#include "ui/kit/menu_section.h"

namespace brv::presentation {

bool isDeckInput(const std::string& type) { return type == "PDF" || type == "PowerPoint"; }

void addClickerShortcuts(const std::string& key) {
  Store::get().updateSettings([&](AppSettings& settings) {
    auto& list = settings.shortcuts;
    // The input is not compared, so a binding made for another deck goes too: the deck chosen last
    // owns the clicker, and choosing the same deck twice leaves one pair. PageDown with a
    // modifier, or bound to another function, is kept.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const Shortcut& s) {
                                // Prior and Next are other names of the PageUp and PageDown keys.
                                const bool clickerKey = s.key == "PageDown" || s.key == "PageUp" ||
                                                        s.key == "Prior" || s.key == "Next";
                                return clickerKey && s.modifiers.empty() &&
                                       (s.fn == "NextItem" || s.fn == "PreviousItem");
                              }),
               list.end());
    const auto make = [&](const char* keyName, const char* fn, const char* title) {
      Shortcut s;
      s.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
      s.key = keyName;
      s.fn = fn;
      s.input = key;
      s.title = std::string(title) + " (clicker)";
      s.display = "Default";
      s.showInWeb = true;
      return s;
    };
    list.push_back(make("PageDown", "NextItem", "Next slide"));
    list.push_back(make("PageUp", "PreviousItem", "Previous slide"));
  });
}

void createPresenterView(InputList& inputs, const std::string& deckKey) {
  const InputState* deck = std::as_const(Store::get()).input(deckKey);
  if (!deck) return;
  InputSource source;
  // The deck is referred to by its key, so renaming the deck does not break the link; the title
  // below is fixed when the view is made.
  source.params = nlohmann::json{{"deck", deckKey}, {"layout", "SlidesNotes"}, {"notesSize", 44},
                                 {"clock", true}};
  const std::string title = deck->title + " - Presenter";
  inputs.add("PresenterView", source, title);
}

void setPresenterParam(const std::string& key, const std::string& param, const nlohmann::json& value) {
  // An unknown key returns here, before the store is asked for an update.
  if (!std::as_const(Store::get()).input(key)) return;
  Store::get().update(
      [&](ProductionState& production) {
        for (InputState& in : production.inputs) {
          if (in.key != key) continue;
          // Works on a copy of the params so that the other members survive; params that are
          // missing or not an object start again as an empty object.
          nlohmann::json params = in.source.params && in.source.params->is_object()
                                      ? *in.source.params
                                      : nlohmann::json::object();
          params[param] = value;
          in.source.params = params;
        }
      },
      true);
}

void buildPresenterMenu(QMenu& menu, const std::string& key) {
  const InputState* input = std::as_const(Store::get()).input(key);
  if (!input) return;
  const nlohmann::json params = input->source.params && input->source.params->is_object()
                                    ? *input->source.params
                                    : nlohmann::json::object();
  // A member that is missing or not a string reads as the fallback, so odd params cannot make get
  // throw.
  const auto text = [&](const char* name, const char* fallback) {
    const auto it = params.find(name);
    return it != params.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
  };
  const std::string layout = text("layout", "SlidesNotes");
  const std::string deck = text("deck", "");
  const auto size = params.find("notesSize");
  const nlohmann::json notesSize = size != params.end() ? *size : nlohmann::json(44);
  const auto clockIt = params.find("clock");
  // The clock counts as on unless the param is a boolean false.
  const bool clock = clockIt == params.end() || (clockIt->is_boolean() ? clockIt->get<bool>() : true);

  QMenu* decks = menu.addMenu(QObject::tr("Presentation"));
  for (const InputState& in : std::as_const(Store::get().production.inputs)) {
    if (!isDeckInput(in.type)) continue;
    QAction* a = decks->addAction(QString("%1 %2").arg(in.number).arg(QString::fromStdString(in.title)));
    a->setCheckable(true);
    a->setChecked(in.key == deck);
    // The actions run after this function has returned, so they capture copies of both keys, not
    // references to the loop's input or the argument.
    const std::string deckKey = in.key;
    QObject::connect(a, &QAction::triggered, [key, deckKey] { setPresenterParam(key, "deck", deckKey); });
  }
  addMenuSection(menu, QObject::tr("Layout"));
  const std::pair<const char*, const char*> layouts[] = {
      {"SlidesNotes", "Slide, next slide and notes"}, {"CurrentNotes", "Slide and notes"},
      {"CurrentNext", "Slide and next slide"},        {"Notes", "Notes only"},
      {"Next", "Next slide only (full picture)"},     {"Current", "Slide only (full picture)"}};
  // The stored value is the first of each pair and is what the check mark compares; the label is
  // only shown. A layout outside this list leaves all six unchecked.
  for (const auto& [value, label] : layouts) {
    QAction* a = menu.addAction(QObject::tr(label));
    a->setCheckable(true);
    a->setChecked(layout == value);
    const std::string v = value;
    QObject::connect(a, &QAction::triggered, [key, v] { setPresenterParam(key, "layout", v); });
  }
  addMenuSection(menu, QObject::tr("Notes size"));
  const std::pair<int, const char*> sizes[] = {{32, "Small"}, {44, "Medium"}, {60, "Large"}, {84, "Huge"}};
  for (const auto& [value, label] : sizes) {
    QAction* a = menu.addAction(QObject::tr(label));
    a->setCheckable(true);
    // Compared as a double, so 44 and 44.0 both check Medium, while a size such as 50 checks none.
    a->setChecked(notesSize.is_number() && notesSize.get<double>() == value);
    const int v = value;
    QObject::connect(a, &QAction::triggered, [key, v] { setPresenterParam(key, "notesSize", v); });
  }
  menu.addSeparator();
  QAction* a = menu.addAction(QObject::tr("Show the clock"));
  a->setCheckable(true);
  a->setChecked(clock);
  // The action is checkable, so triggered passes the new state, which is stored as a boolean.
  QObject::connect(a, &QAction::triggered, [key](bool on) { setPresenterParam(key, "clock", on); });
}

void registerPresentationMenus(InputList& inputs) {
  const auto deck = [](const InputState& in) { return isDeckInput(in.type); };
  // The entry keeps a reference to the input list, which must therefore outlive it.
  InputMenuRegistry::add({QObject::tr("Create Presenter View Input"), deck,
                          [&inputs](const std::string& key) { createPresenterView(inputs, key); }, {}, false});
  InputMenuRegistry::add({QObject::tr("Clicker Controls This Presentation (PageDown / PageUp)"), deck,
                          [](const std::string& key) { addClickerShortcuts(key); }, {}, false});
  // This entry has no action of its own; it passes a function that fills its submenu.
  InputMenuRegistry::add({QObject::tr("Presenter View"),
                          [](const InputState& in) { return in.type == "PresenterView"; }, {},
                          [](QMenu& menu, const std::string& key) { buildPresenterMenu(menu, key); },
                          false});
}

}  // namespace brv::presentation
