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
