#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>

#include "app/module_ext.h"
#include "app/registries/input_menu_registry.h"
#include "app/registries/new_input.h"
#include "engine/engine_test_support.h"
#include "meetings/mtslink/meeting_setup.h"
#include "meetings/mtslink/service.h"
#include "meetings/mtslink/ui/mtslink_ui.h"
#include "state/input_state.h"
#include "test_support.h"

namespace brv::mtslink {
namespace {

void freshProduction() {
  brv::test::resetProduction();
  setSettingsExt("mtslink", {{"serviceDomains", {"mts.brv.test"}}, {"webHost", "mts.brv.test"}});
}

QPushButton* button(QWidget* w, const QString& text) {
  for (QPushButton* b : w->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

TEST(MtsLinkUi, FindsTheLinkInAnInvitation) {
  freshProduction();
  EXPECT_EQ(findMeetingLink("Join us: https://mts.brv.test/org/555/session/7 (Friday)"),
            "https://mts.brv.test/j/org/555/session/7");
  EXPECT_EQ(findMeetingLink("no link here at all"), "");
  EXPECT_EQ(findMeetingLink("  https://mts.brv.test/j/o/1  "), "https://mts.brv.test/j/o/1");
}

TEST(MtsLinkUi, SetupDialogValidatesAndSaves) {
  freshProduction();
  openSetup("");
  QWidget* w = setupWindow();
  ASSERT_TRUE(w);
  auto* link = w->findChild<QLineEdit*>("mtslinkLink");
  auto* message = w->findChild<QLabel*>("mtslinkMessage");
  link->setText("see https://mts.brv.test/o/42 please");
  button(w, "Save For Later")->click();
  EXPECT_EQ(message->text(), "Add an MTS Link input first.");
  openSetup("other");  // raises the open one
  EXPECT_EQ(setupWindow(), w);
  w->close();
  QApplication::processEvents();
  brv::test::waitFor([] { return setupWindow() == nullptr; }, 2000);

  brv::test::addInput("m", "MTS Link", "MtsLink").source.params =
      nlohmann::json{{"meeting", {{"kbps", 5000}, {"resolution", "1080p"}, {"name", "Old"}}}};
  openSetup("m");
  w = setupWindow();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->findChild<QSpinBox*>()->value(), 4000);
  bool found1080 = false;
  for (QComboBox* c : w->findChildren<QComboBox*>()) found1080 = found1080 || c->currentText() == "1080P";
  EXPECT_TRUE(found1080);
  for (QLineEdit* e : w->findChildren<QLineEdit*>())
    if (e->text() == "Old") e->setText("   ");
  w->findChild<QLineEdit*>("mtslinkLink")->setText("");
  button(w, "Save For Later")->click();
  EXPECT_EQ(w->findChild<QLabel*>("mtslinkMessage")->text(),
            "Paste the meeting link: https://mts.brv.test/j/<organizer>/<event>/session/<session>");
  w->findChild<QLineEdit*>("mtslinkLink")->setText("https://mts.brv.test/o/42");
  button(w, "Save For Later")->click();
  const MeetingSetup s = setupOf("m");
  EXPECT_EQ(s.link, "https://mts.brv.test/j/o/42");
  EXPECT_EQ(s.name, "Brivane");
  EXPECT_EQ(s.kbps, 4000);
  EXPECT_EQ(s.resolution, "1080P");
}

TEST(MtsLinkUi, AddInputPageMakesOneInput) {
  freshProduction();
  QString error;
  EXPECT_TRUE(newInputsFor("not a link", error).empty());
  EXPECT_EQ(error, "This is not a meeting link (https://mts.brv.test/j/<organizer>/<event>/session/<session>).");
  error.clear();
  const std::vector<NewInput> made = newInputsFor("", error);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(made[0].type, "MtsLink");
  EXPECT_EQ(made[0].title, "MTS Link");
  EXPECT_EQ((*made[0].source.params)["meeting"]["name"], "Brivane");
  EXPECT_FALSE(made[0].source.params->contains("participant"));
  const std::vector<NewInput> linked = newInputsFor("https://mts.brv.test/o/9", error);
  ASSERT_EQ(linked.size(), 1u);
  EXPECT_EQ((*linked[0].source.params)["meeting"]["link"], "https://mts.brv.test/j/o/9");
}

TEST(MtsLinkUi, InputTabAndMenusOfANewInput) {
  freshProduction();
  brv::test::addInput("m", "MTS Link", "MtsLink");
  std::unique_ptr<QWidget> tab(buildInputTab("m"));
  std::vector<QString> shown;
  for (QComboBox* c : tab->findChildren<QComboBox*>()) shown.push_back(c->currentText());
  EXPECT_EQ(shown, (std::vector<QString>{"First Participant", "Video", "720P", "Mixed"}));
  EXPECT_TRUE(tab->findChild<QLabel*>("mtslinkTabStatus")->text().isEmpty());  // no service: no status text

  QMenu video;
  fillVideoTypeMenu(video, "m");
  ASSERT_EQ(video.actions().size(), 3);
  EXPECT_TRUE(video.actions()[0]->isChecked());
  video.actions()[2]->trigger();
  EXPECT_EQ(paramsOf("m")["data"], "Auto");
  selectParticipant("m", "Zed");
  QMenu people;
  fillParticipantMenu(people, "m");
  ASSERT_EQ(people.actions().size(), 3);  // first, separator, the absent one
  EXPECT_EQ(people.actions()[2]->text(), "Zed (not in the meeting)");
  EXPECT_TRUE(people.actions()[2]->isChecked());
}

}  // namespace
}  // namespace brv::mtslink
