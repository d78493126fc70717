// The UI kit uses widgets.
#include <QPushButton>
