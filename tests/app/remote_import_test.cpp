// What a remote caller's settings import brings in runs as its calls: the
// shortcuts, activators and scripts the settings did not hold are marked
// with its origin, those they held keep theirs; and who may reach the
// control surfaces stays as the operator set it.
#include <gtest/gtest.h>

#include "app/remote_import.h"

using namespace brv;

TEST(RemoteImport, WhatItBringsInIsMarkedAndTheControlSettingsStay) {
  AppSettings current;
  Shortcut kept;
  kept.key = "F1";
  kept.fn = "Cut";
  Activator keptActivator;
  keptActivator.event = "Input1";
  Script keptScript;
  keptScript.name = "Mine";
  current.shortcuts = {kept};
  current.activators = {keptActivator};
  current.scripts = {keptScript};

  AppSettings imported = current;
  Shortcut shortcut;
  shortcut.key = "F2";
  shortcut.fn = "ZaroWriteReport";
  Activator activator;
  activator.event = "Input2";
  Script script;
  script.name = "Theirs";
  script.code = "API.Function(\"ZaroWriteReport\")";
  imported.shortcuts.push_back(shortcut);
  imported.activators.push_back(activator);
  imported.scripts.push_back(script);
  imported.web.lanOnly = !current.web.lanOnly;

  keepFromRemoteImport(imported, current, CallOrigin::Tcp);
  EXPECT_FALSE(imported.shortcuts[0].origin.remote());
  EXPECT_FALSE(imported.activators[0].origin.remote());
  EXPECT_FALSE(imported.scripts[0].origin.remote());
  EXPECT_TRUE(imported.shortcuts[1].origin.remote());
  EXPECT_TRUE(imported.activators[1].origin.remote());
  EXPECT_TRUE(imported.scripts[1].origin.remote());
  EXPECT_EQ(imported.web, current.web);
}

// A remote caller's settings replace only the shortcuts, activators and
// scripts remote callers made: an empty list leaves the operator's of each
// kind, and a note names each kind.
TEST(RemoteImport, TheOperatorsControlsStay) {
  AppSettings current;
  current.shortcuts.resize(2);
  current.activators.resize(2);
  current.scripts.resize(2);
  current.shortcuts[1].origin = CallOrigin::Tcp;
  current.activators[1].origin = CallOrigin::Tcp;
  current.scripts[1].origin = CallOrigin::Tcp;
  current.shortcuts[0].key = "F1";
  current.activators[0].event = "Input1";
  current.scripts[0].name = "Mine";

  AppSettings imported;
  const QStringList notes = keepOperatorsControls(imported, current);
  EXPECT_EQ(imported.shortcuts, std::vector<Shortcut>{current.shortcuts[0]});
  EXPECT_EQ(imported.activators, std::vector<Activator>{current.activators[0]});
  EXPECT_EQ(imported.scripts, std::vector<Script>{current.scripts[0]});
  EXPECT_EQ(notes.join('\n'),
            "1 shortcuts of the operator were kept: a remote caller replaces only the shortcuts "
            "remote callers made\n"
            "1 activators of the operator were kept: a remote caller replaces only the activators "
            "remote callers made\n"
            "1 scripts of the operator were kept: a remote caller replaces only the scripts remote "
            "callers made");
}
