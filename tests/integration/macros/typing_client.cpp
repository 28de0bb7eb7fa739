// A small X client that a user types into: every key press it receives is appended to the file
// named on its command line (Enter as a line break), in UTF-8, so a test can see what arrived.
// A third argument holds its window back that many milliseconds, as a slow program would.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    FILE* out = std::fopen(argv[1], "a");
    // Characters beyond Latin-1 (the euro sign, Czech carons) need a UTF-8 lookup, which goes
    // through an input context; without one the Latin-1 lookup is the fallback.
    const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && XSupportsLocale();
    XSetLocaleModifiers("@im=none");
    Display* display = XOpenDisplay(nullptr);
    if (!out || !display)
        return 1;
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 60, 60, 320, 160, 1,
                                        BlackPixel(display, DefaultScreen(display)),
                                        WhitePixel(display, DefaultScreen(display)));
    std::string title = argc > 2 ? argv[2] : "Typing Client";
    XTextProperty name;
    char* text = title.data();
    XStringListToTextProperty(&text, 1, &name);
    // Sets the machine name too, which tells the scheduler the process number is one of ours.
    XSetWMProperties(display, window, &name, &name, argv, argc, nullptr, nullptr, nullptr);
    XFree(name.value);
    long pid = getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    XSelectInput(display, window, KeyPressMask | StructureNotifyMask);
    if (argc > 3)
        usleep(static_cast<useconds_t>(std::stoul(argv[3])) * 1000);
    XIM inputMethod = utf8 ? XOpenIM(display, nullptr, nullptr, nullptr) : nullptr;
    XIC inputContext = inputMethod
                           ? XCreateIC(inputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                                       XNClientWindow, window, nullptr)
                           : nullptr;
    XMapWindow(display, window);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
        } else if (event.type == KeyPress) {
            char buffer[16];
            KeySym keysym;
            Status status;
            int length = inputContext ? Xutf8LookupString(inputContext, &event.xkey, buffer, sizeof buffer,
                                                          &keysym, &status)
                                      : XLookupString(&event.xkey, buffer, sizeof buffer, &keysym, nullptr);
            for (int i = 0; i < length; ++i)
                std::fputc(buffer[i] == '\r' ? '\n' : buffer[i], out);
            std::fflush(out);
        }
    }
}
