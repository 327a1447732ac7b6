#include "tests/support/OtherClient.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/x11/XcbReply.h"

namespace vitrine::testing {

ClientRun RunWhileServing(const QString& program, const QStringList& arguments, const QByteArray& input) {
  ClientRun run;
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForStarted()) {
    ADD_FAILURE() << program.toStdString() << " did not start";
    return run;
  }
  if (!input.isEmpty()) process.write(input);
  process.closeWriteChannel();
  run.finished = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000);
  if (!run.finished) {
    process.kill();
    process.waitForFinished();
    ADD_FAILURE() << program.toStdString() << " did not finish";
  }
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = process.readAllStandardOutput();
  return run;
}

ClientRun ClipboardTargets() {
  return RunWhileServing(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", "TARGETS", "-o"});
}

ClientRun ClipboardContent(const QString& type) {
  return RunWhileServing(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", type, "-o"});
}

namespace {
template <class T>
xcb::Owned<T> Owned(T* p) {
  return xcb::Owned<T>(p);
}
}  // namespace

ClipboardHolder::ClipboardHolder() : c_(xcb_connect(nullptr, nullptr)) {
  if (xcb_connection_has_error(c_) != 0) {
    ADD_FAILURE() << "no X server";
    return;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
  window_ = xcb_generate_id(c_);
  const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  clipboard_ = Atom("CLIPBOARD");
  targets_ = Atom("TARGETS");
  utf8_ = Atom("UTF8_STRING");
  stop_ = Atom("VITRINE_TEST_STOP");
  // Every event the other process has seen happened by `before`; owning
  // from a later millisecond on makes a take at any of their times too old.
  const xcb_timestamp_t before = ServerTime();
  xcb_timestamp_t now = ServerTime();
  while (now <= before) now = ServerTime();
  xcb_set_selection_owner(c_, window_, clipboard_, now);
  EXPECT_EQ(Owner(), window_);
  server_ = std::thread([this] { Serve(); });
}

ClipboardHolder::~ClipboardHolder() {
  if (server_.joinable()) {
    // With no event mask the event goes to the window's creator: us.
    xcb_client_message_event_t stop{};
    stop.response_type = XCB_CLIENT_MESSAGE;
    stop.format = 32;
    stop.window = window_;
    stop.type = stop_;
    xcb_send_event(c_, 0, window_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&stop));
    xcb_flush(c_);
    server_.join();
  }
  xcb_disconnect(c_);
}

xcb_atom_t ClipboardHolder::Atom(const char* name) {
  const auto reply = Owned(
      xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : 0;
}

void ClipboardHolder::Serve() {
  for (;;) {
    const auto event = Owned(xcb_wait_for_event(c_));
    if (!event) return;
    const int type = event->response_type & 0x7F;
    if (type == XCB_CLIENT_MESSAGE && reinterpret_cast<const xcb_client_message_event_t*>(event.get())->type == stop_) {
      return;
    }
    if (type != XCB_SELECTION_REQUEST) continue;
    const auto& request = *reinterpret_cast<const xcb_selection_request_event_t*>(event.get());
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = request.property == XCB_NONE ? request.target : request.property;
    if (request.target == targets_) {
      const xcb_atom_t offered[] = {targets_, utf8_};
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, notify.property, XCB_ATOM_ATOM, 32, 2, offered);
    } else if (request.target == utf8_) {
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, notify.property, utf8_, 8, 4, "held");
    } else {
      notify.property = XCB_NONE;
    }
    xcb_send_event(c_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(c_);
  }
}

xcb_window_t ClipboardHolder::Owner() {
  const auto reply = Owned(xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr));
  return reply ? reply->owner : 0;
}

// The server's time, read from the PropertyNotify of a change we make.
xcb_timestamp_t ClipboardHolder::ServerTime() {
  xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
  xcb_flush(c_);
  for (;;) {
    const auto event = Owned(xcb_wait_for_event(c_));
    if (!event) return 0;
    if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
      return reinterpret_cast<const xcb_property_notify_event_t*>(event.get())->time;
    }
  }
}

}  // namespace vitrine::testing
