// Must not compile: a logic folder reaching a widget of the platform.
#include "platform/qt/ImgView32.h"
