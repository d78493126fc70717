// The Brivane Audio row of the Audio Outputs page: the status and buttons
// the install slot answers, its note, and no row without the slots.
#include <QLabel>
#include <QPushButton>

#include "app/registries/ui_catalog.h"
#include "settings_support.h"

namespace brv::test {
namespace {

using VirtualAudioRow = SettingsWindowTest;

QPushButton* button(SettingsWindow& window, const QString& text) {
  for (QPushButton* b : window.pages()->currentWidget()->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

QLabel* label(SettingsWindow& window, const char* name) {
  return window.pages()->currentWidget()->findChild<QLabel*>(name);
}

TEST_F(VirtualAudioRow, InstallAndRemoveShowWhatTheSlotAnswers) {
  std::vector<bool> calls;
  UiCatalog::virtualAudioState() = [] { return VirtualAudioState{"Not installed", "Install Brivane Audio…", false, {}}; };
  UiCatalog::installVirtualAudio() = [&calls](bool install) {
    calls.push_back(install);
    if (!install) return VirtualAudioState{"Not installed", "Install Brivane Audio…", false, {}};
    return VirtualAudioState{"Installed (1)", "Reinstall…", true, "add this line to it: .include /h/brivane-audio.pa"};
  };
  SettingsWindow& window = open("audioOutputs");
  ASSERT_NE(label(window, "virtualAudioStatus"), nullptr);
  EXPECT_EQ(label(window, "virtualAudioStatus")->text(), "Not installed");
  EXPECT_TRUE(label(window, "virtualAudioNote")->isHidden());
  ASSERT_NE(button(window, "Remove"), nullptr);
  EXPECT_FALSE(button(window, "Remove")->isEnabled());

  button(window, "Install Brivane Audio…")->click();
  EXPECT_EQ(label(window, "virtualAudioStatus")->text(), "Installed (1)");
  EXPECT_NE(button(window, "Reinstall…"), nullptr);
  EXPECT_FALSE(label(window, "virtualAudioNote")->isHidden());
  EXPECT_TRUE(label(window, "virtualAudioNote")->text().contains(".include /h/brivane-audio.pa"));
  ASSERT_TRUE(button(window, "Remove")->isEnabled());

  button(window, "Remove")->click();
  EXPECT_EQ(label(window, "virtualAudioStatus")->text(), "Not installed");
  EXPECT_TRUE(label(window, "virtualAudioNote")->isHidden());
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
  UiCatalog::virtualAudioState() = nullptr;
  UiCatalog::installVirtualAudio() = nullptr;
}

TEST_F(VirtualAudioRow, NoRowWithoutTheSlots) {
  SettingsWindow& window = open("audioOutputs");
  EXPECT_EQ(label(window, "virtualAudioStatus"), nullptr);
  EXPECT_EQ(button(window, "Remove"), nullptr);
}

}  // namespace
}  // namespace brv::test
