/*
 * Lists the other inputs, rebuilds the items only when that list changed, and selects the wanted
 * key on each call the popup does not stop.
 */
#include "ui/cards/mix_chooser.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QSignalBlocker>

#include "state/production_state.h"
#include "ui/kit/stored_choice.h"

namespace brv {

void fillMixChooser(QComboBox& chooser, const ProductionState& production,
                    const std::string& mixKey, const std::optional<std::string>& wanted) {
  // Returning here also skips the selection, so the list cannot change under the pointer.
  if (chooser.view() && chooser.view()->isVisible()) return;
  QStringList labels, keys;
  for (const InputState& in : std::as_const(production.inputs)) {
    if (in.key == mixKey) continue;
    labels << QString("%1 %2").arg(in.number).arg(QString::fromStdString(in.title));
    keys << QString::fromStdString(in.key);
  }
  const QSignalBlocker block(&chooser);
  // Number, title and key all count, so renumbering or renaming an input rebuilds the items too.
  const QString sig = labels.join('\n') + '\t' + keys.join('\n');
  if (chooser.property("sig").toString() != sig || chooser.count() == 0) {
    chooser.setProperty("sig", sig);
    chooser.clear();
    chooser.addItem("None", QString());
    for (int i = 0; i < labels.size(); ++i) chooser.addItem(labels[i], keys[i]);
  }
  selectStoredInput(&chooser, QString::fromStdString(wanted.value_or("")));
}

}  // namespace brv
