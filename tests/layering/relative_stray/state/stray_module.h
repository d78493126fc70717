// The lowest folder on a feature's module, through its angle-bracket form.
#pragma once
#include <../show/show_module.h>
