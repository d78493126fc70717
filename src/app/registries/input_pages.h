// The Add Input dialog's extension points and services: pages that modules
// add to the dialog, the page that serves an input type, changing an
// input's source and opening an input's Layer Designer. The dialog and the
// designer fill the service slots while their module starts; an empty slot
// does nothing. GUI thread only; filled while modules start.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "app/registries/new_input.h"

class QWidget;

namespace brv {

class InputPageRegistry {
 public:
  // A page's answer on OK: the inputs to create, in order; or none with
  // the error text set (shown to the operator); or none and no error
  // (nothing to do).
  using NewInputs = std::function<std::vector<NewInput>(QString& error)>;

  struct Page {
    QString name;  // identifier, label, and what openInputSelect names
    QString icon;  // an icon name; empty: "grid"
    // Builds the page widget (the dialog owns it) and assigns the page's
    // answer into the reference.
    std::function<QWidget*(NewInputs& result)> build;
    bool inMenu = true;  // also listed in the Add Input quick menu
    // The built-in page this one follows; empty or unknown: after all
    // built-in pages.
    QString after;
  };

  static std::vector<Page>& list();
  static bool add(Page page);
};
using InputPage = InputPageRegistry::Page;

// The Add Input page of an input type ("Colour" for "ColourBars"), empty
// when no page makes that type.
QString inputSelectPage(const std::string& type);

// Gives an existing input a new source through the Add Input dialog; with
// `confirm` the operator is asked first; with `modal` the call returns
// when the dialog closed. Closing without OK restores the input.
void changeInput(const std::string& key, bool confirm, bool modal);

// Opens (or raises) the Layer Designer of the input.
void openLayerDesigner(const std::string& key);

struct InputSelectServices {
  static std::function<void(const std::string& key, bool confirm, bool modal)>& changeInput();
  static std::function<void(const std::string& key)>& openLayerDesigner();
};

}  // namespace brv
