// Must not compile: a logic folder using the form library.
#include <QWidget>
