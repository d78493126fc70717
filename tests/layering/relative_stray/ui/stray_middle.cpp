// A ".." in the middle of a path climbs out of the folder it names first.
#include "ui/../audio/mixer_stray.h"
