// The lowest folder on a feature's module by an absolute path, which never
// goes through the layer tree, and by a header a macro computes.
#include "/src/show/show_module.h"
#define BRV_STRAY_HEADER "show/show_module.h"
#include BRV_STRAY_HEADER
#undef BRV_STRAY_HEADER
