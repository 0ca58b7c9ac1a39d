#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

// A second X client for the global-key tests. Arguments, in order:
//   focus              map a window and give it the input focus
//   Ctrl+Alt+Right ... grab each combination on the root window
// It prints one line per step ("focused <window>", "grabbed <combo>" or
// "refused <combo>"), then "ready", and holds everything until its
// standard input is closed.

namespace {

bool accessDenied = false;

int onError(Display *, XErrorEvent *error)
{
    if (error->error_code == BadAccess)
        accessDenied = true;
    return 0;
}

bool parseCombination(const std::string &text, unsigned *mods, KeySym *keysym)
{
    *mods = 0;
    std::string rest = text;
    for (;;) {
        // A trailing "+" belongs to the key name (as in "Ctrl++"), not to the modifiers.
        const std::size_t plus = rest.find('+', 1);
        if (plus == std::string::npos)
            break;
        const std::string modifier = rest.substr(0, plus);
        if (strcasecmp(modifier.c_str(), "ctrl") == 0)
            *mods |= ControlMask;
        else if (strcasecmp(modifier.c_str(), "alt") == 0)
            *mods |= Mod1Mask;
        else if (strcasecmp(modifier.c_str(), "shift") == 0)
            *mods |= ShiftMask;
        else if (strcasecmp(modifier.c_str(), "meta") == 0)
            *mods |= Mod4Mask;
        else
            return false;
        rest = rest.substr(plus + 1);
    }
    // Single characters are Latin-1 keysyms of their own value.
    *keysym = rest.size() == 1 ? static_cast<unsigned char>(rest[0]) : XStringToKeysym(rest.c_str());
    return *keysym != NoSymbol;
}

} // namespace

int main(int argc, char **argv)
{
    Display *const display = XOpenDisplay(nullptr);
    if (!display)
        return 2;
    XSetErrorHandler(onError);
    const Window root = DefaultRootWindow(display);

    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "focus") == 0) {
            const Window window = XCreateSimpleWindow(display, root, 10, 10, 200, 100, 0, 0, 0);
            XSelectInput(display, window, StructureNotifyMask);
            XMapWindow(display, window);
            XEvent event;
            do
                XNextEvent(display, &event);
            while (event.type != MapNotify);
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
            XSync(display, False);
            std::printf("focused %lu\n", window);
            continue;
        }
        unsigned mods = 0;
        KeySym keysym = NoSymbol;
        const KeyCode keycode =
            parseCombination(argv[i], &mods, &keysym) ? XKeysymToKeycode(display, keysym) : 0;
        accessDenied = false;
        if (keycode != 0) {
            XGrabKey(display, keycode, mods, root, True, GrabModeAsync, GrabModeAsync);
            XSync(display, False);
        }
        std::printf("%s %s\n", keycode != 0 && !accessDenied ? "grabbed" : "refused", argv[i]);
    }
    std::printf("ready\n");
    std::fflush(stdout);

    char buffer[64];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    XCloseDisplay(display);
    return 0;
}
