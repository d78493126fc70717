// A core file on the UI kit, which sits below the features.
#include "ui/kit/window.h"
