/*
 * Blanks an input, opens the Add Input dialog for its key and puts a saved copy back if the dialog
 * ends without a replacement. The copy must be taken before the blanking, and each store change is
 * followed by a reload so that the engine takes up the new source.
 */
#include "ui/inputselect/change_input.h"

#include "app/registries/input_pages.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/sources/source_manager.h"
#include "state/production_state.h"
#include "ui/inputselect/input_select.h"
#include "ui/kit/gone_watch.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"

namespace brv {

InputSelect* changeInputSource(Engine& engine, const std::string& keyRef, bool ask,
                               bool modal) {
  // A copy, because the reference may point into the input itself, which can go away while the
  // question is open.
  const std::string key = keyRef;
  Store& store = Store::get();
  const InputState* found = std::as_const(store).input(key);
  if (!found) return nullptr;
  QString page = inputSelectPage(found->type);
  if (page.isEmpty()) page = "Video";
  if (ask && !askYesNo("This input will need to be stopped temporarily, do you wish to continue?",
                       "Change"))
    return nullptr;
  // A controller or an open may have taken the input away while the
  // question was open.
  const InputState* asked = std::as_const(store).input(key);
  if (!asked) return nullptr;
  const InputState copy = *asked;
  store.update(
      [&key](ProductionState& p) {
        for (InputState& in : p.inputs)
          if (in.key == key) {
            in.type = "Blank";
            in.source = InputSource();
          }
      },
      true);
  engine.sources().reload(key);

  auto* dialog = new InputSelect(engine, page, key);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  endWhenGone(
      *dialog, [key] { return std::as_const(Store::get()).input(key) != nullptr; },
      QStringLiteral("Input %1 (%2) is gone: its Change window closed")
          .arg(copy.number)
          .arg(QString::fromStdString(copy.title)));
  QObject::connect(dialog, &QDialog::finished, dialog, [&engine, dialog, key, copy] {
    // Once replaced is set, restoring the copy would undo the new source.
    if (dialog->replaced) return;
    Store& s = Store::get();
    if (!s.input(key)) return;
    s.update(
        [&](ProductionState& p) {
          for (InputState& in : p.inputs)
            if (in.key == key) in = copy;
        },
        true);
    engine.sources().reload(key);
  });
  if (modal) {
    runModal(*dialog);
    // The dialog deletes itself on closing, so after a modal run there is no pointer to hand back.
    return nullptr;
  }
  dialog->resize(1080, 660);
  dialog->show();
  return dialog;
}

}  // namespace brv
