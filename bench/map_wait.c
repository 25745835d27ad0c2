/* brindle_map_wait: starts a program and prints the milliseconds from its start until the
 * X server maps its first top-level window, taken from the MapNotify event itself; then,
 * after a settling pause, the program's resident memory in kB, and it ends the program.
 *
 *   brindle_map_wait [--settle MS] [--timeout S] [--filled] PROGRAM [ARGUMENT...]
 *
 * With --filled the program runs with BRINDLE_START_TRACE=1 and its standard error read
 * here: the line Brindle writes there when its main list is first filled (the monotonic
 * clock's time, the rows and the tics) adds two fields to the output, "MS KB FILLED_MS
 * TICS", FILLED_MS counted from the start as MS is (-1 -1 when no such line came by the
 * map): FILLED_MS below MS shows the window came up with its list filled. Other lines
 * of its standard error are passed on.
 *
 * DISPLAY names the server. The waiter selects the root's substructure events before the
 * program starts, so that every top-level window the program creates is seen; it then
 * selects the structure events of each such window and, to close the race with a map that
 * came first, asks once for the window's state. A window counts when its _NET_WM_PID is
 * the program's or, with a window manager that reparents, when it is a frame around one. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static pid_t child;
static Atom pidAtom;
static int traceFd = -1;  // the program's standard error, with --filled
static double filledAt = -1;
static long filledTics = -1;
static char traceLine[1024];
static size_t traceLength;

static double Now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec * 1000.0 + (double)ts.tv_nsec / 1e6;
}

static int IgnoreErrors(Display* d, XErrorEvent* e)
{
    (void)d;
    (void)e;
    return 0;  // a window that went away between an event and our question
}

static int OwnedByChild(Display* d, Window w)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = NULL;
    int mine = 0;
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data && count == 1 && format == 32)
        mine = (pid_t)(*(unsigned long*)data) == child;
    if (data)
        XFree(data);
    if (mine)
        return 1;
    // A frame of the window manager: look at what it holds.
    Window root, parent, *children = NULL;
    unsigned int n = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n && !mine; ++i)
            mine = OwnedByChild(d, children[i]);
        if (children)
            XFree(children);
    }
    return mine;
}

/* Reads what the program wrote to its standard error, taking the first fill's line. */
static void ReadTrace(void)
{
    if (traceFd < 0)
        return;
    for (;;) {
        const ssize_t n =
            read(traceFd, traceLine + traceLength, sizeof traceLine - 1 - traceLength);
        if (n <= 0) {
            if (n == 0) {
                close(traceFd);
                traceFd = -1;
            }
            return;
        }
        traceLength += (size_t)n;
        char* end;
        while ((end = memchr(traceLine, '\n', traceLength)) != NULL ||
               traceLength == sizeof traceLine - 1) {
            if (!end)
                end = traceLine + traceLength - 1;
            *end = '\0';
            double at;
            long rows, tics;
            if (filledAt < 0 &&
                sscanf(traceLine, "brindle: list filled: %ld rows, %ld tics, at %lf ms", &rows,
                       &tics, &at) == 3) {
                filledAt = at;
                filledTics = tics;
            } else
                fprintf(stderr, "%s\n", traceLine);
            const size_t used = (size_t)(end - traceLine) + 1;
            memmove(traceLine, end + 1, traceLength - used);
            traceLength -= used;
        }
    }
}

static long ResidentKb(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE* f = fopen(path, "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, "VmRSS:", 6) == 0)
            kb = strtol(line + 6, NULL, 10);
    }
    fclose(f);
    return kb;
}

int main(int argc, char** argv)
{
    int settleMs = 300, timeoutS = 60, argi = 1, filled = 0;
    while (argi + 1 < argc && argv[argi][0] == '-') {
        if (strcmp(argv[argi], "--filled") == 0) {
            filled = 1;
            ++argi;
            continue;
        }
        if (strcmp(argv[argi], "--settle") == 0)
            settleMs = atoi(argv[argi + 1]);
        else if (strcmp(argv[argi], "--timeout") == 0)
            timeoutS = atoi(argv[argi + 1]);
        else
            break;
        argi += 2;
    }
    if (argi >= argc) {
        fprintf(
            stderr,
            "usage: brindle_map_wait [--settle MS] [--timeout S] [--filled] PROGRAM [ARG...]\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "brindle_map_wait: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);
    pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    const Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);

    int trace[2] = {-1, -1};
    if (filled && pipe2(trace, O_CLOEXEC) != 0) {
        perror("brindle_map_wait: pipe");
        return 1;
    }
    const double start = Now();
    child = fork();
    if (child == 0) {
        close(ConnectionNumber(d));
        if (filled) {
            setenv("BRINDLE_START_TRACE", "1", 1);
            dup2(trace[1], STDERR_FILENO);
        }
        execvp(argv[argi], argv + argi);
        _exit(127);
    }
    if (child < 0)
        return 1;
    if (filled) {
        close(trace[1]);
        traceFd = trace[0];
        fcntl(traceFd, F_SETFL, O_NONBLOCK);
    }

    double mapped = -1;
    const double deadline = start + timeoutS * 1000.0;
    while (mapped < 0 && Now() < deadline) {
        ReadTrace();
        if (!XPending(d)) {
            struct pollfd p[2] = {{ConnectionNumber(d), POLLIN, 0}, {traceFd, POLLIN, 0}};
            poll(p, traceFd >= 0 ? 2 : 1, 100);
            if (waitpid(child, NULL, WNOHANG) == child) {
                fprintf(stderr, "brindle_map_wait: the program ended before it showed\n");
                return 1;
            }
            continue;
        }
        XEvent e;
        XNextEvent(d, &e);
        const double at = Now();
        if (e.type == CreateNotify && e.xcreatewindow.parent == root) {
            const Window w = e.xcreatewindow.window;
            XSelectInput(d, w, StructureNotifyMask);
            XWindowAttributes a;
            if (XGetWindowAttributes(d, w, &a) && a.map_state != IsUnmapped &&
                OwnedByChild(d, w))
                mapped = at;
        } else if (e.type == MapNotify) {
            if (OwnedByChild(d, e.xmap.window))
                mapped = at;
        }
    }
    int status = 0;
    if (mapped >= 0) {
        // The line came before the map when it is in the pipe by now: it is read up to
        // the map before the settling pause.
        ReadTrace();
        const double filledMs = filledAt >= 0 ? filledAt - start : -1;
        const long tics = filledTics;
        usleep((useconds_t)settleMs * 1000);
        if (filled)
            printf("%.2f %ld %.2f %ld\n", mapped - start, ResidentKb(child), filledMs, tics);
        else
            printf("%.2f %ld\n", mapped - start, ResidentKb(child));
    } else {
        fprintf(stderr, "brindle_map_wait: no window mapped in %d s\n", timeoutS);
        status = 1;
    }
    fflush(stdout);
    kill(child, SIGTERM);
    waitpid(child, NULL, 0);
    XCloseDisplay(d);
    return status;
}
