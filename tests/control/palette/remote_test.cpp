/*
 * Checks what the remote module registers, and the hidden __Remote functions that press buttons,
 * fill line edits and fire shortcuts in open windows. rig.run passes a function name and one value
 * string, with a bar between its parts where there are several, and gets back ok or a text saying
 * what went wrong. RemoteProbeWindow supplies the target windows and records their clicks. Windows
 * and palette are visible application-wide, so the tests remove them again by scope or by delete.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QMainWindow>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/registries/dialog_registry.h"
#include "control/palette/palette_fixture.h"
#include "control/remote/ui/remote_functions.h"
#include "ui/main/window_hooks.h"

namespace brv::test {
namespace {

// A visible top-level window with the given buttons and line edits.
struct RemoteProbeWindow {
  QWidget window;
  // Holds the index of each pressed button in order, so two buttons with the same text can be told
  // apart.
  std::vector<int> clicks;

  RemoteProbeWindow(const QString& title, const QStringList& buttons, bool firstHidden = false) {
    window.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&window);
    for (int i = 0; i < buttons.size(); ++i) {
      auto* b = new QPushButton(buttons[i], &window);
      layout->addWidget(b);
      QObject::connect(b, &QPushButton::clicked, [this, i] { clicks.push_back(i); });
      // An explicit hide before the window is shown stays in force when show() reveals the
      // children.
      if (i == 0 && firstHidden) b->setVisible(false);
    }
    window.show();
  }
  QLineEdit* field(const QString& placeholder, bool visible = true) {
    auto* edit = new QLineEdit(&window);
    edit->setPlaceholderText(placeholder);
    window.layout()->addWidget(edit);
    // A widget added to a window that is already visible stays hidden until it is shown itself.
    edit->setVisible(visible);
    return edit;
  }
};

TEST(RemoteModule, RegistersFiveRemoteFunctionsAndFourControlTools) {
  PaletteRig rig;
  std::vector<std::string> remote;
  for (const FunctionDef& def : functions())
    if (def.category == "Remote") remote.push_back(def.name);
  EXPECT_EQ(remote, (std::vector<std::string>{"OSCSend", "CommandPalette", "DeckPress", "DeckPage", "DeckShowHide"}));
  const FunctionDef* palette = findFunction("CommandPalette");
  ASSERT_NE(palette, nullptr);
  EXPECT_TRUE(palette->handler);
  EXPECT_EQ(palette->help, "Open the Command Palette (optional Value = search text).");
  EXPECT_NE(findFunction("OSCSend")->help.find("arg2 \u2026 (args typed"), std::string::npos);
  // findFunction does not know these names, though rig.run can call the __Remote and __Palette
  // functions.
  for (const char* hidden : {"__RemoteClick", "__RemoteSetText", "__RemoteShortcut", "__PaletteKey"})
    EXPECT_EQ(findFunction(hidden), nullptr) << hidden;

  std::vector<QString> control;
  for (const auto& entry : ToolsMenuRegistry::list())
    if (entry.group == "Control") control.push_back(entry.title);
  EXPECT_EQ(control, (std::vector<QString>{"Command Palette  (Ctrl/Cmd+K)", "Button Deck", "OSC Monitor", "OSC Settings"}));
  EXPECT_TRUE(DialogRegistry::map().count("commandPalette"));
  DialogRegistry::open("commandPalette");
  EXPECT_TRUE(commandPaletteOpen());
  // No fixture clears up here, so the test deletes the palette itself.
  delete commandPalette();
}

TEST(RemoteModule, RemoteClickPressesTheFirstVisibleButtonOfAMatchingWindow) {
  PaletteRig rig;
  // Its title also contains Alpha but it has no OK button, so a match on the title alone must not
  // end the search.
  RemoteProbeWindow empty("Remote Alpha Empty", {"Cancel"});
  RemoteProbeWindow alpha("Remote Alpha", {"OK", "OK", "&Apply"}, true);
  auto* box = new QCheckBox("Loop", &alpha.window);
  alpha.window.layout()->addWidget(box);
  box->show();
  EXPECT_EQ(rig.run("__RemoteClick", "Alpha|OK"), "ok");
  EXPECT_EQ(alpha.clicks, std::vector<int>{1});  // the hidden first one is passed over
  // The text is compared with its mnemonic sign, so &Apply is found and Apply below is not.
  EXPECT_EQ(rig.run("__RemoteClick", "Alpha|&Apply"), "ok");
  EXPECT_EQ(rig.run("__RemoteClick", "Alpha|Loop"), "ok");
  EXPECT_TRUE(box->isChecked());
  EXPECT_EQ(rig.run("__RemoteClick", "Alpha|Apply"), "Not found: Alpha|Apply");
  EXPECT_EQ(rig.run("__RemoteClick", "alpha|OK"), "Not found: alpha|OK");  // titles are case-sensitive
  EXPECT_EQ(rig.run("__RemoteClick", "Alpha OK"), "Value = window|button");
  EXPECT_EQ(rig.run("__RemoteClick", ""), "Value = window|button");
  EXPECT_EQ(rig.run("__RemoteClick", "Alpha|"), "Not found: Alpha|");  // looks for an empty text
  EXPECT_EQ(rig.run("__remoteclick", "Alpha|OK"), "Function not found: __remoteclick");
  // Remote surfaces see the hidden functions as unknown ones.
  EXPECT_EQ(rig.runRemote("__RemoteClick", "Alpha|OK"), "Function not found: __RemoteClick");
  // Just OK at index 1 and &Apply at index 2 were pressed; the calls that failed added nothing,
  // and the check box is not recorded.
  EXPECT_EQ(alpha.clicks, (std::vector<int>{1, 2}));
}

TEST(RemoteModule, RemoteSetTextNeedsThreePartsAndAVisibleField) {
  PaletteRig rig;
  RemoteProbeWindow beta("Remote Beta", {});
  QLineEdit* hidden = beta.field("Name", false);
  QLineEdit* shown = beta.field("Name");
  // Two parts are too few, so the call fails although the field exists; a fourth part, as below,
  // is ignored.
  EXPECT_EQ(rig.run("__RemoteSetText", "Beta|Name"), "Not found: Beta|Name");
  EXPECT_EQ(rig.run("__RemoteSetText", "Beta|Name|Camera 2|ignored"), "ok");
  EXPECT_EQ(shown->text(), "Camera 2");
  EXPECT_TRUE(hidden->text().isEmpty());
  EXPECT_EQ(rig.run("__RemoteSetText", "Beta|Other|x"), "Not found: Beta|Other|x");
}

TEST(RemoteModule, RemoteShortcutFiresTheMainWindowsShortcuts) {
  PaletteRig rig;
  QMainWindow main;
  // The window is a local, so the pointer is set back to null before it is destroyed at the end of
  // the test.
  setRemoteShortcutWindow(&main);
  EXPECT_EQ(rig.run("__RemoteShortcut", "Ctrl+K"), "No shortcut Ctrl+K (have: )");
  // The palette's main-window hook installs its two shortcuts.
  for (const auto& hook : MainWindowHooks::list()) hook(&main);
  EXPECT_EQ(rig.run("__RemoteShortcut", "Ctrl+J"), "No shortcut Ctrl+J (have: Ctrl+K, Ctrl+Shift+P)");
  for (QShortcut* s : main.findChildren<QShortcut*>()) EXPECT_EQ(s->context(), Qt::WindowShortcut);
  EXPECT_EQ(rig.run("__RemoteShortcut", "Ctrl+Shift+P"), "ok");
  EXPECT_TRUE(commandPaletteOpen());
  delete commandPalette();
  setRemoteShortcutWindow(nullptr);
}

}  // namespace
}  // namespace brv::test
