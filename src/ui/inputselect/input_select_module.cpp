/*
 * Connects the Add Input dialog, the source changer and the Layer Designer to the rest of the
 * program by filling callback slots and registries that other features go through. The callbacks
 * made in init hold a reference to the engine or a pointer to its input list, so both have to
 * outlive them. Shutdown closes the designers and empties the service slots. The two helpers serve
 * the test hooks: they drive a menu or an open dialog by text and report what they reached.
 */
#include "ui/inputselect/input_select_module.h"
#include "state/json_reader.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QVariant>

#include "app/registries/dialog_registry.h"
#include "app/registries/input_menu_registry.h"
#include "app/registries/input_pages.h"
#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/inputs/input_list.h"
#include "engine/module.h"
#include "state/input_source.h"
#include "state/json_map.h"
#include "state/test_hooks.h"
#include "ui/inputselect/change_input.h"
#include "ui/inputselect/input_select.h"
#include "ui/inputselect/layer_designer.h"

namespace brv::inputselect {

namespace {

// Walks the input menu entries along "Label|Sub|Item" and triggers the last
// step; answers the labels walked, "|"-joined (empty when the first step
// names no entry).
QString walkInputMenu(const std::string& key, const QString& path) {
  const QStringList steps = path.split('|');
  const InputState* input = std::as_const(Store::get()).input(key);
  if (!input || steps.isEmpty()) return {};
  for (const InputMenuEntry& entry : InputMenuRegistry::list()) {
    if (entry.label != steps.front()) continue;
    // A hidden entry does not end the search: a later entry with the same label can still match.
    if (entry.visible && !entry.visible(*input)) continue;
    // An entry without a submenu ends the walk here, so further steps in the path are ignored and
    // only its label is returned.
    if (!entry.submenu) {
      if (entry.action) entry.action(key);
      return entry.label;
    }
    // The submenu is filled but not shown. Its actions belong to this local menu, so the trigger
    // has to happen before the function returns.
    QMenu menu;
    entry.submenu(menu, key);
    QStringList walked{entry.label};
    QMenu* current = &menu;
    for (int i = 1; i < steps.size(); ++i) {
      QAction* hit = nullptr;
      for (QAction* a : current->actions())
        if (a->text() == steps[i]) hit = a;
      // The walk stops at the first unknown label and triggers nothing. "A|B|C" without a C under
      // B answers "A|B", which tells the caller how far it got.
      if (!hit) break;
      walked << hit->text();
      // A step with its own menu only goes one level deeper, so a path that ends on a submenu
      // triggers nothing.
      if (hit->menu()) {
        current = hit->menu();
      } else {
        hit->trigger();
        break;
      }
    }
    return walked.join('|');
  }
  return {};
}

// Sets a named control of the open Add Input dialog: "name=value" (a text
// field, an editable or plain list, or a number box).
std::string setDialogField(const std::string& arg) {
  const QString text = QString::fromStdString(arg);
  // Splits at the first "=", so the value may hold more of them: "url=a=b" sets "url" to "a=b".
  const int eq = text.indexOf('=');
  if (eq < 0) return "bad";
  const QString name = text.left(eq), value = text.mid(eq + 1);
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<InputSelect*>(w);
    if (!dialog || !dialog->isVisible()) continue;
    if (auto* edit = dialog->findChild<QLineEdit*>(name)) {
      edit->setText(value);
      return "ok";
    }
    if (auto* combo = dialog->findChild<QComboBox*>(name)) {
      // A plain list can only take the text of one of its items; with other text its choice stays
      // as it was, and the answer is still "ok".
      if (combo->isEditable())
        combo->setEditText(value);
      else
        combo->setCurrentText(value);
      return "ok";
    }
    if (auto* spin = dialog->findChild<QSpinBox*>(name)) {
      // Text that is no number becomes 0, and the box then limits the value to its own range.
      spin->setValue(value.toInt());
      return "ok";
    }
  }
  return "not found";
}

}  // namespace

void init(ModuleContext& context) {
  Engine& engine = context.engine;
  UiCatalog::openInputSelect() = [&engine](const QString& page) { openInputSelect(engine, page); };
  InputSelectServices::changeInput() = [&engine](const std::string& key, bool confirm, bool modal) {
    changeInputSource(engine, key, confirm, modal);
  };
  InputSelectServices::openLayerDesigner() = [&engine](const std::string& key) {
    openDesigner(engine, key);
  };
  DialogRegistry::add("layerDesigner", [&engine] { openDesignerForPreview(engine); });
  InputMenuRegistry::add({"Layer Designer…",
                          {},
                          [&engine](const std::string& key) { openDesigner(engine, key); },
                          {},
                          false});

  TestHooks::add("inputSelectField", &setDialogField);
  // Modal: the operation answers only once the dialog has closed. The modeless one below answers
  // at once, so a test can go on to fill in fields.
  TestOperations::add("openInputSelect", [&engine](const QVariantList& a) {
    openInputSelect(engine, a.value(0).toString());
    return QVariant();
  });
  TestOperations::add("openInputSelectModeless", [&engine](const QVariantList& a) {
    showInputSelectModeless(engine, a.value(0).toString());
    return QVariant();
  });
  TestOperations::add("changeInputModeless", [&engine](const QVariantList& a) {
    // The two flags are confirm and modal: no question is asked and the call does not wait.
    changeInputSource(engine, a.value(0).toString().toStdString(), false, false);
    return QVariant();
  });
  TestOperations::add("snapshotInputSelect", [&engine](const QVariantList& a) {
    return QVariant(snapshotInputSelect(engine, a.value(0).toString(), a.value(1).toString()));
  });
  InputList* inputs = &context.inputList();
  TestOperations::add("addInput", [inputs](const QVariantList& a) {
    InputSource source;
    json j;
    std::string error;
    // Text that does not parse, or parses to something other than an object, leaves the source at
    // its defaults, and the input is still added.
    if (brv::readJson(a.value(1).toString().toStdString(), j, &error) && j.is_object())
      source = j.get<InputSource>();
    InputState* added = inputs->add(a.value(0).toString().toStdString(), source, std::string());
    // Answers the new input's key, or an empty string when the list added nothing.
    return QVariant(added ? QString::fromStdString(added->key) : QString());
  });
  TestOperations::add("inputMenu", [](const QVariantList& a) {
    return QVariant(walkInputMenu(a.value(0).toString().toStdString(), a.value(1).toString()));
  });
}

// Empties the slots that init filled, since their callbacks refer to the engine.
void shutdown() {
  closeDesigners();
  UiCatalog::openInputSelect() = nullptr;
  InputSelectServices::changeInput() = nullptr;
  InputSelectServices::openLayerDesigner() = nullptr;
}

}  // namespace brv::inputselect
