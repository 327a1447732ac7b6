#pragma once

// For platform/x11 and for the form library's own X11 words (platform/qt/xcb,
// which defines VITRINE_XCB_REPLIES): owning pointers for XCB replies and one
// helper that fetches a reply together with its error, so neither can be
// left unchecked or leaked.
#if !defined(VITRINE_XCB_REPLIES)
#include "platform/x11/BackendOnly.h"
#endif

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace vitrine::xcb {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

template <typename T>
using Owned = std::unique_ptr<T, FreeDeleter>;

template <typename Reply>
struct Result {
  Owned<Reply> reply;                // null when the request failed
  Owned<xcb_generic_error_t> error;  // the X error, when the server sent one

  explicit operator bool() const { return reply != nullptr; }
  Reply* operator->() const { return reply.get(); }
};

// Usage: auto r = xcb::Fetch(c, xcb_get_geometry(c, w), xcb_get_geometry_reply);
template <typename Reply, typename Cookie>
Result<Reply> Fetch(xcb_connection_t* c, Cookie cookie,
                    Reply* (*replyFn)(xcb_connection_t*, Cookie, xcb_generic_error_t**)) {
  xcb_generic_error_t* error = nullptr;
  Result<Reply> result;
  result.reply.reset(replyFn(c, cookie, &error));
  result.error.reset(error);
  return result;
}

// For checked requests without a reply: true when the server accepted it.
inline bool Check(xcb_connection_t* c, xcb_void_cookie_t cookie) {
  Owned<xcb_generic_error_t> error(xcb_request_check(c, cookie));
  return error == nullptr;
}

}  // namespace vitrine::xcb
