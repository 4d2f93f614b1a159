#pragma once
// A bare virtual X server has no window manager, so the atoms a desktop's
// manager would have created do not exist yet, and the framework asks for
// window properties with an empty atom, which X answers with a fatal error.
// Creating them first gives the tests the server a desktop would be.
#include <X11/Xlib.h>

namespace kov3test {

inline void internWindowManagerAtoms()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS" })
        XInternAtom(display, name, False);
    // Kept open: a server whose last client leaves resets and forgets them.
}

}
