// The feature's windows use widgets.
#include <QLabel>
