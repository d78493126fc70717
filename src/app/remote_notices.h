// What the operator hears of a remote caller's change to what the operator
// set (a stream's destination): each thing is told once, before the change
// lands, and told again only after the operator's next edit, so that a
// controller's stream of calls makes one notice, and listeners that keep
// the operator's state (the preset history) see it as it was.
//
// GUI thread only.
#pragma once

#include <functional>
#include <string>

namespace brv {

// A listener of tellRemoteChange; the id removes it.
int addRemoteChangeListener(std::function<void(const std::string& what)> listener);
void removeRemoteChangeListener(int id);

// A remote caller is about to change `what` ("Stream 1's destination").
// Throws ApiRefusal, telling nobody, when what the listeners would keep of
// the operator's setting has no room above the floor (app/wayback/room.h).
void tellRemoteChange(const std::string& what);
// Forgets what was told (tests).
void forgetRemoteChangeNotices();

}  // namespace brv
