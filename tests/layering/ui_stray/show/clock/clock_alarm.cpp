// A core file that reaches its window through the include path: the check
// names it as it names the quoted form.
#include <show/clock/ui/clock_window.h>
