#include "state/api_error.h"
