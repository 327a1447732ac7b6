#pragma once

// Another program on the display, as the clipboard and dialog tests meet
// it: xclip reading or holding the clipboard, and an X client that takes
// the clipboard itself.

#include <xcb/xcb.h>

#include <thread>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vitrine::testing {

struct ClientRun {
  bool finished = false;
  int exitCode = -1;
  QByteArray out;
};

// Runs `program` with `arguments`, feeding it `input`, while this process's
// event loop goes on, so this process can answer the selection requests the
// program makes of it.
ClientRun RunWhileServing(const QString& program, const QStringList& arguments, const QByteArray& input = {});

// xclip -selection clipboard -t TARGETS -o: the types on offer, one a line.
ClientRun ClipboardTargets();
// xclip -selection clipboard -t <type> -o.
ClientRun ClipboardContent(const QString& type);

// An X client of its own that owns the clipboard from a moment later than
// anything this process's event loop has seen so far, and serves the text
// "held" from a thread of its own.
class ClipboardHolder {
 public:
  ClipboardHolder();
  ClipboardHolder(const ClipboardHolder&) = delete;
  ClipboardHolder& operator=(const ClipboardHolder&) = delete;
  ~ClipboardHolder();
  // Who owns the clipboard now, asked of the server.
  xcb_window_t Owner();
  xcb_window_t Window() const { return window_; }

 private:
  xcb_timestamp_t ServerTime();
  xcb_atom_t Atom(const char* name);
  void Serve();

  xcb_connection_t* c_;
  xcb_window_t window_ = 0;
  xcb_atom_t clipboard_ = 0;
  xcb_atom_t targets_ = 0;
  xcb_atom_t utf8_ = 0;
  xcb_atom_t stop_ = 0;
  std::thread server_;
};

}  // namespace vitrine::testing
