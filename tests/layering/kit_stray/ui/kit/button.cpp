// A kit file that keeps to the kit and the layers below: the check lets it be.
#include "ui/kit/button.h"

#include "engine/engine.h"
#include "ui/kit/icons.h"
