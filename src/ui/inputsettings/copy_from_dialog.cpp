// The Copy From dialog: copies chosen groups of settings (triggers, layers,
// the colour group, effects) from another input in one store update.
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/store.h"
#include "state/input_state.h"
#include "ui/inputsettings/input_settings_window.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"

namespace brv {

// Does nothing when the source is unknown or is the target itself. Groups whose flag is false keep
// the target's own settings, and chosen ones are replaced whole, not merged: a target with three
// layers and a source with one ends up with one.
void copyInputGroups(const std::string& target, const std::string& source, bool triggers,
                     bool layers, bool colour, bool effects) {
  Store& store = Store::get();
  const InputState* from = std::as_const(store).input(source);
  if (!from || source == target) return;
  // from points into the store, so the source is copied before the update starts to write there.
  const InputState copy = *from;
  store.update(
      [&](ProductionState& production) {
        for (auto& in : production.inputs) {
          if (in.key != target) continue;
          if (triggers) in.triggers = copy.triggers;
          if (layers) in.layers = copy.layers;
          if (colour) {
            in.colourAdjust = copy.colourAdjust;
            in.colourKey = copy.colourKey;
            in.colourCorrection = copy.colourCorrection;
          }
          if (effects) in.effects = copy.effects;
        }
      },
      true);
}

void openCopyInputSettings(const std::string& key, QWidget* parent) {
  Window dialog("Copy Input Settings From", 420, 0, parent, false);
  auto* r = new QHBoxLayout;
  r->addWidget(new QLabel("Source"));
  auto* source = new QComboBox;
  // Empty data marks the entry that stands for no source; OK then closes the dialog as Cancel
  // does.
  source->addItem("None", QString());
  for (const auto& in : std::as_const(Store::get().production.inputs))
    if (in.key != key)
      source->addItem(QString("%1 %2").arg(in.number).arg(QString::fromStdString(in.title)),
                      QString::fromStdString(in.key));
  r->addWidget(source, 1);
  dialog.bodyLayout->addLayout(r);
  auto* triggers = new QCheckBox("Triggers");
  auto* layers = new QCheckBox("Layers");
  auto* colour = new QCheckBox("Colour Adjust, Key and Correction");
  auto* effects = new QCheckBox("Effects");
  for (QCheckBox* box : {triggers, layers, colour, effects}) dialog.bodyLayout->addWidget(box);
  Btn* ok = dialog.addFooterButton("OK", true);
  Btn* cancel = dialog.addFooterButton("Cancel");
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  // Capturing by reference holds because the dialog is a local of this function and the connection
  // ends with it.
  QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
    const std::string from = source->currentData().toString().toStdString();
    // The source is looked up again, since the list was filled when the dialog opened and the
    // input may be gone by now.
    if (from.empty() || !std::as_const(Store::get()).input(from)) {
      dialog.reject();
      return;
    }
    copyInputGroups(key, from, triggers->isChecked(), layers->isChecked(), colour->isChecked(),
                    effects->isChecked());
    dialog.accept();
  });
  runModal(dialog);
}

}  // namespace brv
