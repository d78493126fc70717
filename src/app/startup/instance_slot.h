// Instances on one data folder (Settings ▸ Options ▸ Enable Multiple
// Instances). Each running instance holds a slot: the lowest free number
// from 1, held by a lock on "instances/<n>.lock" in the data folder for as
// long as the process lives; the system lets the lock go however the
// process ends, so a slot a killed instance held is free for the next
// start, which then finds that instance's running marker and opens its
// Last Preset.
//
// Slot 1 keeps the names a single instance has always used; slot n names
// its own: the Last Preset's file "last-n.brvp", the way back's states
// "last-n" and "latest-n", the running marker "running-n". So no instance
// replaces another's Last Preset or latest state, and crash recovery of
// each opens its own.
#pragma once

#include <QString>

namespace brv {

// Takes the lowest free slot of the data folder; 1 when no lock can be
// made (a folder that cannot be written holds no state of any instance).
// Once, at start-up, before the presets are initialised.
int takeInstanceSlot();
// The slot this process holds; 1 until one is taken.
int instanceSlot();
// "" for slot 1, "-n" for slot n: what this instance's own names end with.
QString instanceNameSuffix();

// Tests: acts as the instance of slot `slot` without a lock.
void useInstanceSlot(int slot);

}  // namespace brv
