// Built against the app layer's headers: a header of a lower folder is seen.
#include "state/ascii.h"

int main() { return brv::asciiLower("A") == "a" ? 0 : 1; }
