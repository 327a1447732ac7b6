// Must not compile: a logic folder using Qt by a header's path in its
// module.
#include <QtGui/qimage.h>
