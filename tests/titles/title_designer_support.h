// The Title Designer window opened the way the application opens it, for
// the window's tests.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>

#include "app/registries/dialog_registry.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "engine/module.h"
#include "test_support.h"
#include "titles/designer/ui/design_canvas.h"
#include "titles/designer/ui/property_panel.h"
#include "titles/designer/ui/title_designer.h"
#include "titles/designer/ui/title_designer_module.h"
#include "titles/titles_module.h"
#include "ui/kit/window.h"
#include "ui/ui_kit_support.h"

namespace brv::titledesign {

using test::ModalAnswers;
using test::press;

class TitleDesignerWindowTest : public ::testing::Test {
 protected:
  // The modules start before the dialog is opened through the registry, on a production reset
  // beforehand. If no window results, the canvas stays null, so tests assert on these pointers
  // first.
  TitleDesignerWindowTest() : context{Store::get(), Engine::get(), Engine::get().sourceTypes()} {
    test::resetProduction();
    modules.start({{"titles", &titles::init, &titles::shutdown},
                   {"titledesigner_ui", &titledesigner::init, &titledesigner::shutdown}},
                  context);
    DialogRegistry::open("titleDesigner");
    window = titleDesignerWindow();
    canvas = window ? window->findChild<DesignCanvas*>("tdCanvas") : nullptr;
  }
  ~TitleDesignerWindowTest() override {
    if (titleDesignerWindow()) {
      // The answer is in place before the delete, in case a changed document brings up the save
      // prompt. The window goes before the modules stop, since it was opened on top of them.
      ModalAnswers answers({press("No")});
      delete titleDesignerWindow();
    }
    modules.stop();
  }
  QPushButton* button(const QString& text) {
    for (QPushButton* b : window->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
  }
  // This is the live document, so writing through it bypasses the commands and the undo history.
  json& doc() { return *canvas->doc; }
  int selected() { return *canvas->selected; }
  // The property panel now shown.
  PropertyPanel* panel() {
    // Looked up at each call, because the scroll area may hold another panel after the selection
    // changes; a pointer kept from before may be stale.
    auto* area = window->findChild<QScrollArea*>("tdProps");
    return area ? dynamic_cast<PropertyPanel*>(area->widget()) : nullptr;
  }

  ModuleContext context;
  ModuleHost modules;
  Window* window = nullptr;
  DesignCanvas* canvas = nullptr;
};

}  // namespace brv::titledesign
