/*
 * Builds the font and the combo boxes the show-control windows share, from the Store's inputs and
 * the function catalogue. The signature walks the inputs in the same order as the box filling
 * does, so a caller that keeps the last one can tell when its box is out of date.
 */
#include "show/rundown/ui/show_widgets.h"

#include <QComboBox>
#include <QCompleter>
#include <QStringList>
#include <algorithm>

#include "app/store.h"
#include "engine/catalog/function_catalog.h"

namespace brv::show {

QFont displayFont(int pixelSize, bool bold) {
  QFont font;
  font.setFamilies({QStringLiteral("Helvetica Neue"), QStringLiteral("Segoe UI"),
                    QStringLiteral("Arial")});
  font.setPixelSize(std::max(1, pixelSize));
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  return font;
}

void fillInputs(QComboBox* box, const std::string& ref, const QString& noneLabel) {
  // The earlier blocking state is put back at the end, so a box its caller had already silenced
  // stays silent.
  const bool blocked = box->blockSignals(true);
  box->clear();
  box->addItem(noneLabel, QString());
  int chosen = 0;
  Store& store = Store::get();
  for (const InputState& in : std::as_const(store.production.inputs)) {
    box->addItem(QStringLiteral("%1 %2").arg(in.number).arg(QString::fromStdString(in.title)),
                 QString::fromStdString(in.key));
    if (!ref.empty() && in.key == ref) chosen = box->count() - 1;
  }
  // Index 0 is the none item, so `chosen` still at 0 means that no key equals `ref`; the store may
  // yet resolve it to an input.
  if (!ref.empty() && chosen == 0) {
    if (const InputState* in = std::as_const(store).resolve(ref)) {
      chosen = std::max(0, box->findData(QString::fromStdString(in->key)));
    } else {
      // The unresolved reference becomes the item's data, so reading the box returns it unchanged
      // instead of none.
      box->addItem(QStringLiteral("\u26A0 %1").arg(QString::fromStdString(ref)),
                   QString::fromStdString(ref));
      chosen = box->count() - 1;
    }
  }
  box->setCurrentIndex(chosen);
  box->blockSignals(blocked);
}

std::string inputsSignature() {
  std::string sig;
  for (const InputState& in : std::as_const(Store::get().production.inputs)) {
    sig += in.key;
    sig += '\x1F';
    sig += std::to_string(in.number);
    sig += in.title;
    sig += '\x1E';
  }
  return sig;
}

QComboBox* functionCombo() {
  auto* box = new QComboBox;
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  QStringList names;
  for (const FunctionDef& def : functions()) names << QString::fromStdString(def.name);
  names.removeDuplicates();
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  // The blank first entry lets a new box start with no function chosen.
  box->addItem(QString());
  box->addItems(names);
  box->setMaxVisibleItems(20);
  auto* completer = new QCompleter(names, box);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  completer->setFilterMode(Qt::MatchContains);
  box->setCompleter(completer);
  return box;
}

}  // namespace brv::show
