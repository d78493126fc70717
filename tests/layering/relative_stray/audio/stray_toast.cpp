// An audio file that reaches the UI kit, far above it, by a path relative to
// its own folder: the layer tree never sees it, the check must name it.
#include "../ui/kit/toast.h"
