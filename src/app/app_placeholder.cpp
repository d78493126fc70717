#include "state/json_map.h"
