// Test helpers for the shell's desktop integrations: child processes killed by
// pid, an Xvfb display and a private D-Bus session bus per test process, and
// pumping the GTK main loop until something happens.
#pragma once

#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <X11/Xlib.h>

extern char** environ;

// Fontconfig keeps its caches to the end of the process (drawing a menu fills
// them). Weak, so that a test file with its own list takes precedence.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace tickwell::test {

// A child process we started; killed by its pid when it goes out of scope.
class Child {
public:
    Child() = default;
    // stdout_fd: where the child's standard output goes (-1: /dev/null).
    explicit Child(const std::vector<std::string>& argv, int stdout_fd = -1) {
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
        else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
    Child& operator=(Child&& other) noexcept {
        stop();
        pid_ = std::exchange(other.pid_, -1);
        return *this;
    }
    ~Child() { stop(); }

    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0; }

    // Waits for the exit and returns its status code (-1 when killed or not started).
    int wait() {
        if (pid_ <= 0) return -1;
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        wait();
    }

private:
    pid_t pid_ = -1;
};

// Runs a command to its end and gives its exit code.
inline int run(const std::vector<std::string>& argv) { return Child(argv).wait(); }

inline void pump_for(std::chrono::milliseconds time) {
    auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        while (g_main_context_iteration(nullptr, FALSE)) {}
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        while (g_main_context_iteration(nullptr, FALSE)) {}
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Starts a server that reports readiness by writing one line to a pipe
// (Xvfb's -displayfd, dbus-daemon's --print-address) and returns that line.
inline std::optional<std::string> start_reporting(Child& child, std::vector<std::string> argv,
                                                  const std::string& fd_flag) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    // The child writes to its stdout, so the flag names fd 1.
    argv.push_back(fd_flag);
    child = Child(argv, fds[1]);
    close(fds[1]);
    std::string line;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    close(fds[0]);
    if (line.empty()) {
        child.stop();
        return std::nullopt;
    }
    return line;
}

inline Child& private_bus_daemon() {
    static Child daemon;
    return daemon;
}
inline bool private_bus() { return private_bus_daemon().running(); }

// One Xvfb per test process (display :80 to :89 when free, else any), with
// GTK initialised on it. A display GTK already has is reused.
inline void use_x_display() {
    static Child server;
    if (gdk_display_get_default()) return;
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    // Never the developer's own bus: a tray test would show up on their desktop.
    if (!private_bus()) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    std::optional<std::string> display;
    for (int n = 80; n <= 90 && !display; ++n) {
        std::vector<std::string> argv{"Xvfb"};
        if (n < 90) argv.push_back(":" + std::to_string(n));
        for (const char* a : {"-screen", "0", "1024x768x24", "-nolisten", "tcp", "-displayfd"}) argv.push_back(a);
        display = start_reporting(server, argv, "1");
    }
    if (!display) throw std::runtime_error("Xvfb did not start");
    setenv("DISPLAY", (":" + *display).c_str(), 1);
    if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("GTK could not open the display");
}

// A private session bus for this test process (a real dbus-daemon).
inline void use_session_bus() {
    Child& daemon = private_bus_daemon();
    if (daemon.running()) return;
    auto address = start_reporting(daemon, {"dbus-daemon", "--session", "--nofork", "--nosyslog"}, "--print-address=1");
    if (!address) throw std::runtime_error("dbus-daemon did not start");
    setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
}

// Another X client, holding a key combination the way another program would.
class OtherClient {
public:
    OtherClient() : display_(XOpenDisplay(nullptr)) {}
    ~OtherClient() { XCloseDisplay(display_); }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    // True when the X server let this client grab the combination.
    bool grab(unsigned long keysym, unsigned modifiers) {
        failed_ = false;
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) {
            failed_ = true;
            return 0;
        });
        XGrabKey(display_, XKeysymToKeycode(display_, keysym), modifiers, DefaultRootWindow(display_), False,
                 GrabModeAsync, GrabModeAsync);
        XSync(display_, False);
        XSetErrorHandler(previous);
        return !failed_;
    }

private:
    static inline bool failed_ = false;
    Display* display_;
};

}  // namespace tickwell::test
