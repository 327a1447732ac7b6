// Must not compile: a logic folder calling the form library's error box,
// whose header names no Qt type.
#include "platform/qt/ErrorBox.h"
