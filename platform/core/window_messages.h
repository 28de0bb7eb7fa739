// Window handles and messages: a table of handler objects addressed by 16-bit handles,
// with posted (queued, in order, through the loop the program attached) and sent (immediate)
// messages. The table is process-wide, as the desktop's window registry is.
#pragma once

#include "platform/core/types.h"

namespace tarv {

class EventLoop;

class WindowHandler {
  public:
    virtual ~WindowHandler();
    virtual LResult handleMessage(Message message, WParam wParam, LParam lParam) = 0;
};

// Returns the new handle, or 0 when the table is full.
Hwnd registerWindow(WindowHandler& handler);
// Messages still queued for the handle are dropped. Returns false for an unknown handle.
bool unregisterWindow(Hwnd hwnd);
bool isWindow(Hwnd hwnd);
WindowHandler* windowHandler(Hwnd hwnd);

// The loop posted messages go through, attached once by the program (or a test) before any
// posting; null detaches it. A loop detaches itself when destroyed.
void attachMessageLoop(EventLoop* loop);
void detachMessageLoop(EventLoop& loop);

// Queues the message; false when the handle is unknown or no loop is attached.
// A message whose window is gone by the time it is due is dropped.
bool postMessage(Hwnd hwnd, Message message, WParam wParam, LParam lParam);
// Runs the handler at once and returns its result; 0 for an unknown handle.
LResult sendMessage(Hwnd hwnd, Message message, WParam wParam, LParam lParam);

} // namespace tarv
