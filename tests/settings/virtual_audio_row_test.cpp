// The Brivane Audio row of the Audio Outputs page: the status and buttons
// the install slot answers, its note, and no row without the slots.
#include <QLabel>
#include <QPushButton>

#include "app/registries/ui_catalog.h"
#include "settings_support.h"

namespace brv::test {
namespace {

using VirtualAudioRow = SettingsWindowTest;

// Searches the current page by object name and gives null if the label is not there, which the
// test without slots relies on.
QLabel* label(SettingsWindow& window, const char* name) {
  return window.pages()->currentWidget()->findChild<QLabel*>(name);
}

TEST_F(VirtualAudioRow, InstallAndRemoveShowWhatTheSlotAnswers) {
  std::vector<bool> calls;
  // Read when the page opens: status, text of the install button, whether Remove is enabled, and
  // the note. An empty note keeps its label hidden.
  UiCatalog::virtualAudioState() = [] { return VirtualAudioState{"Not installed", "Install Brivane Audio…", false, {}}; };
  UiCatalog::installVirtualAudio() = [&calls](bool install) {
    // One slot serves both buttons: true installs, false removes. The page shows whatever state
    // comes back.
    calls.push_back(install);
    if (!install) return VirtualAudioState{"Not installed", "Install Brivane Audio…", false, {}};
    return VirtualAudioState{"Installed (1)", "Reinstall…", true, "add this line to it: .include /h/brivane-audio.pa"};
  };
  SettingsWindow& window = open("audioOutputs");
  ASSERT_NE(label(window, "virtualAudioStatus"), nullptr);
  EXPECT_EQ(label(window, "virtualAudioStatus")->text(), "Not installed");
  EXPECT_TRUE(label(window, "virtualAudioNote")->isHidden());
  ASSERT_NE(pageButton(window, "Remove"), nullptr);
  EXPECT_FALSE(pageButton(window, "Remove")->isEnabled());

  pageButton(window, "Install Brivane Audio…")->click();
  EXPECT_EQ(label(window, "virtualAudioStatus")->text(), "Installed (1)");
  // Buttons are looked up by their text, so finding this one proves the install button was
  // renamed.
  EXPECT_NE(pageButton(window, "Reinstall…"), nullptr);
  EXPECT_FALSE(label(window, "virtualAudioNote")->isHidden());
  EXPECT_TRUE(label(window, "virtualAudioNote")->text().contains(".include /h/brivane-audio.pa"));
  ASSERT_TRUE(pageButton(window, "Remove")->isEnabled());

  pageButton(window, "Remove")->click();
  EXPECT_EQ(label(window, "virtualAudioStatus")->text(), "Not installed");
  EXPECT_TRUE(label(window, "virtualAudioNote")->isHidden());
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
  // The slots outlive the test and the install one refers to the local calls, so both are emptied
  // here; the next test also needs them empty.
  UiCatalog::virtualAudioState() = nullptr;
  UiCatalog::installVirtualAudio() = nullptr;
}

TEST_F(VirtualAudioRow, NoRowWithoutTheSlots) {
  SettingsWindow& window = open("audioOutputs");
  // Without slots the row is not built at all, rather than built and hidden: findChild would still
  // find a hidden label.
  EXPECT_EQ(label(window, "virtualAudioStatus"), nullptr);
  EXPECT_EQ(pageButton(window, "Remove"), nullptr);
}

}  // namespace
}  // namespace brv::test
