// The Output Settings dialog of one numbered output and the Customise
// Layout editor of one MultiView. While the Settings window is open they
// edit its working copy and refresh its pages; otherwise the store.
#pragma once

#include <functional>

#include "state/app_settings.h"

namespace brv {

// The settings these dialogs read: the open Settings window's working copy,
// else the store's.
const AppSettings& editedSettings();
// Applies a change to the working copy (then refreshes the window), or to
// the store.
void changeEditedSettings(const std::function<void(AppSettings&)>& change);

// Output `index` from 0 (0 to 7) and MultiView `index` from 0 (0 or 1);
// other indexes open nothing.
void openOutputSettings(int index);
void openCustomiseLayout(int index);

}  // namespace brv
