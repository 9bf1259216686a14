// Start-up probe: starts a program, waits for its window (by title) to show a
// drawn page (more than one colour in the window), then for the workspace to
// show (the left strip of the window in the sidebar's colour), and prints
//   <ms from spawn to first frame> <ms from spawn to workspace> <PSS of the process tree in KiB>
//   <PSS of the program itself> <of its web processes> <of its network processes> (KiB)
// the PSS measured after the page settled. Then ends the program tree it started.
//   first_frame <window title> <settle ms> <program> [args...]
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static int ignore_errors(Display* d, XErrorEvent* e) {
    (void)d;
    (void)e;
    return 0;
}

static Window find_window(Display* d, Window w, const char* title) {
    char* name = NULL;
    if (XFetchName(d, w, &name) && name) {
        int match = strcmp(name, title) == 0;
        XFree(name);
        XWindowAttributes a;
        if (match && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && a.width > 100) return w;
    }
    Window root, parent, *children = NULL;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) found = find_window(d, children[i], title);
    if (children) XFree(children);
    return found;
}

// A drawn page has several colours; an empty window has one.
static int drawn(Display* d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return 0;
    XImage* img = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!img) return 0;
    unsigned long first = XGetPixel(img, a.width / 2, a.height / 2);
    int distinct = 0;
    for (int y = 0; y < a.height && !distinct; y += 7) {
        for (int x = 0; x < a.width; x += 7) {
            if (XGetPixel(img, x, y) != first) {
                distinct = 1;
                break;
            }
        }
    }
    XDestroyImage(img);
    return distinct;
}

// The sidebar (#172130) fills the window's left strip from top to bottom.
static int sidebar_shown(Display* d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.width < 40 || a.height < 40) return 0;
    XImage* img = XGetImage(d, w, 0, 0, 24, a.height, AllPlanes, ZPixmap);
    if (!img) return 0;
    int shown = 1;
    for (int y = a.height / 4; y < a.height * 3 / 4 && shown; y += 16) {
        if ((XGetPixel(img, 12, y) & 0xffffff) != 0x172130) shown = 0;
    }
    XDestroyImage(img);
    return shown;
}

static long pss_kib(pid_t pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/smaps_rollup", pid);
    FILE* f = fopen(path, "r");
    if (!f) return 0;
    char line[256];
    long total = 0, kib;
    while (fgets(line, sizeof line, f)) {
        if (sscanf(line, "Pss: %ld kB", &kib) == 1) total += kib;
    }
    fclose(f);
    return total;
}

// The process's short name, as WebKit's helpers are told apart by it.
static void name_of(pid_t pid, char* out, size_t size) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/comm", pid);
    out[0] = 0;
    FILE* f = fopen(path, "r");
    if (!f) return;
    if (fgets(out, (int)size, f)) out[strcspn(out, "\n")] = 0;
    fclose(f);
}

static pid_t parent_of(pid_t pid) {
    char path[64], buf[512];
    snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = fopen(path, "r");
    if (!f) return -1;
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    char* close = strrchr(buf, ')');
    int ppid = -1;
    if (close) sscanf(close + 2, "%*c %d", &ppid);
    return ppid;
}

// Still alive (a zombie has already given its memory back).
static int running(pid_t pid) {
    char path[64], buf[512];
    snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = fopen(path, "r");
    if (!f) return 0;
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    char* close = strrchr(buf, ')');
    return close && close[1] == ' ' && close[2] != 'Z' && close[2] != 'X';
}

// The program and every process below it.
static int tree(pid_t top, pid_t* out, int max) {
    int count = 0;
    out[count++] = top;
    for (int i = 0; i < count; ++i) {
        DIR* dir = opendir("/proc");
        struct dirent* e;
        while (dir && (e = readdir(dir)) && count < max) {
            pid_t p = atoi(e->d_name);
            if (p > 0 && parent_of(p) == out[i]) out[count++] = p;
        }
        if (dir) closedir(dir);
    }
    return count;
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: first_frame <window title> <settle ms> <program> [args...]\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) return 1;
    XSetErrorHandler(ignore_errors);
    double start = now_ms();
    pid_t child = fork();
    if (child == 0) {
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    double frame = -1, shown = -1;
    Window w = 0;
    while (now_ms() - start < 30000) {
        w = find_window(d, DefaultRootWindow(d), argv[1]);
        if (w && drawn(d, w)) {
            frame = now_ms() - start;
            break;
        }
        usleep(2000);
    }
    while (frame >= 0 && now_ms() - start < 60000) {
        if (sidebar_shown(d, w)) {
            shown = now_ms() - start;
            break;
        }
        usleep(2000);
    }
    if (frame < 0 || shown < 0) {
        fprintf(stderr, "first_frame: no %s window titled %s\n", frame < 0 ? "drawn" : "workspace", argv[1]);
        kill(child, SIGKILL);
        return 1;
    }
    usleep(atoi(argv[2]) * 1000);
    pid_t pids[64];
    int n = tree(child, pids, 64);
    long total = 0, web = 0, network = 0, own = pss_kib(child);
    for (int i = 0; i < n; ++i) {
        const long kib = i == 0 ? own : pss_kib(pids[i]);
        total += kib;
        char name[32];
        name_of(pids[i], name, sizeof name);
        if (strncmp(name, "WebKitWebProces", 15) == 0) web += kib;
        if (strncmp(name, "WebKitNetworkPr", 15) == 0) network += kib;
    }
    printf("%.0f %.0f %ld %ld %ld %ld\n", frame, shown, total, own, web, network);
    for (int i = n - 1; i >= 0; --i) kill(pids[i], SIGKILL);
    waitpid(child, NULL, 0);
    // The next run must not pay for this one's teardown: a killed web process
    // frees hundreds of MB after its parent has been reaped.
    for (int i = 1; i < n; ++i) {
        for (double t0 = now_ms(); now_ms() - t0 < 10000 && running(pids[i]);) usleep(5000);
    }
    return 0;
}
