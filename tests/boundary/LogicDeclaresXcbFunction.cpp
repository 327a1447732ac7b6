// Must not pass the symbol check: a logic folder declaring an XCB function
// itself, past the include rules.
extern "C" int xcb_flush(void* connection);

namespace vitrine {

int FlushBehindTheDesktop(void* connection) { return xcb_flush(connection); }

}  // namespace vitrine
