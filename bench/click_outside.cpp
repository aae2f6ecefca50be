// Clicks an item of the library tree in a whole running program, as a user's mouse does, and times it from outside:
// from the real button event (XTest) to the first change of the text pane's pixels on the screen, grabbed every
// 2 ms. The program runs with ZELVANE_CLICK_TRACE set: it says where its rows and its pane are, and stamps each step
// inside it (same clock), so each round also shows where the time went.
//
//   click-outside <browser|manager> <program> <library> <passes> <title>...
//
// Before each measured click the short item "序" is opened, so the pane shows another text. Per title and pass one
// line: ms to the first change, whether that frame was blank, ms to the text, and the program's own stamps.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// libXtst's header is not installed here; these are its two calls used (X11/extensions/XTest.h).
extern "C" {
int XTestFakeButtonEvent(Display *, unsigned int button, Bool is_press, unsigned long delay);
int XTestFakeMotionEvent(Display *, int screen, int x, int y, unsigned long delay);
}

namespace {
long long nowMicros()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

struct Rect
{
    int x = 0, y = 0, w = 0, h = 0;
};

// The program's trace lines, read from its stderr on a thread of their own.
struct Trace
{
    std::mutex lock;
    std::vector<std::pair<long long, std::string>> lines; // stamp, what
    bool ended = false;

    size_t size()
    {
        std::lock_guard<std::mutex> g(lock);
        return lines.size();
    }
    std::vector<std::pair<long long, std::string>> since(size_t from)
    {
        std::lock_guard<std::mutex> g(lock);
        return {lines.begin() + static_cast<long>(std::min(from, lines.size())), lines.end()};
    }
};

void readTrace(int fd, Trace *trace)
{
    std::string pending;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        pending.append(buf, static_cast<size_t>(n));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string one = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (one.rfind("zct ", 0) != 0)
                continue;
            std::istringstream in(one.substr(4));
            long long stamp = 0;
            in >> stamp;
            std::string rest;
            std::getline(in, rest);
            if (!rest.empty() && rest[0] == ' ')
                rest.erase(0, 1);
            std::lock_guard<std::mutex> g(trace->lock);
            trace->lines.emplace_back(stamp, rest);
        }
    }
    std::lock_guard<std::mutex> g(trace->lock);
    trace->ended = true;
}

// Waits for a trace line beginning with `what` after line `from`; its stamp, or -1.
long long waitFor(Trace &trace, size_t from, const std::string &what, int timeoutMs)
{
    const long long until = nowMicros() + timeoutMs * 1000LL;
    while (nowMicros() < until) {
        for (const auto &[stamp, line] : trace.since(from))
            if (line.rfind(what, 0) == 0)
                return stamp;
        sleepMs(2);
    }
    return -1;
}

class Grabber
{
public:
    explicit Grabber(Display *d) : m_d(d), m_root(DefaultRootWindow(d)) {}
    ~Grabber() { release(); }

    void watch(const Rect &r)
    {
        release();
        m_rect = r;
        m_image = XShmCreateImage(m_d, DefaultVisual(m_d, DefaultScreen(m_d)), DefaultDepth(m_d, DefaultScreen(m_d)),
                                  ZPixmap, nullptr, &m_shm, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
        m_shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(m_image->bytes_per_line) * r.h, IPC_CREAT | 0600);
        m_shm.shmaddr = m_image->data = static_cast<char *>(shmat(m_shm.shmid, nullptr, 0));
        m_shm.readOnly = False;
        XShmAttach(m_d, &m_shm);
        XSync(m_d, False);
        shmctl(m_shm.shmid, IPC_RMID, nullptr);
    }
    // The watched rectangle's pixels now.
    std::vector<uint32_t> grab()
    {
        XShmGetImage(m_d, m_root, m_image, m_rect.x, m_rect.y, AllPlanes);
        std::vector<uint32_t> px(static_cast<size_t>(m_rect.w) * m_rect.h);
        for (int y = 0; y < m_rect.h; ++y)
            std::memcpy(&px[static_cast<size_t>(y) * m_rect.w], m_image->data + y * m_image->bytes_per_line,
                        static_cast<size_t>(m_rect.w) * 4);
        return px;
    }

private:
    void release()
    {
        if (!m_image)
            return;
        XShmDetach(m_d, &m_shm);
        XDestroyImage(m_image);
        shmdt(m_shm.shmaddr);
        m_image = nullptr;
    }
    Display *m_d;
    Window m_root;
    Rect m_rect;
    XImage *m_image = nullptr;
    XShmSegmentInfo m_shm{};
};

bool uniform(const std::vector<uint32_t> &px)
{
    for (uint32_t p : px)
        if ((p & 0xffffff) != (px[0] & 0xffffff))
            return false;
    return true;
}

struct Program
{
    pid_t pid = -1;
    int fd = -1;
    Trace trace;
    std::thread reader;
    std::map<std::string, Rect> rows;
    Rect pane;
    bool paneShown = false;
};

void start(Program &p, const char *exe, const char *library)
{
    int fds[2];
    if (pipe(fds) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    p.pid = fork();
    if (p.pid == 0) {
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        setenv("ZELVANE_CLICK_TRACE", "1", 1);
        execl(exe, exe, library, static_cast<char *>(nullptr));
        std::perror("exec");
        _exit(127);
    }
    close(fds[1]);
    p.fd = fds[0];
    p.reader = std::thread(readTrace, p.fd, &p.trace);
}

void stop(Program &p)
{
    kill(p.pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 500 && waitpid(p.pid, &status, WNOHANG) == 0; ++i)
        sleepMs(10);
    if (waitpid(p.pid, &status, WNOHANG) == 0) {
        kill(p.pid, SIGKILL);
        waitpid(p.pid, &status, 0);
    }
    p.reader.join();
    close(p.fd);
}

// Moves the pointer over the window until the program says where its rows and pane are.
bool readPlaces(Display *d, Program &p, int x, int y)
{
    for (int attempt = 0; attempt < 40; ++attempt) {
        const size_t from = p.trace.size();
        XTestFakeMotionEvent(d, -1, x + attempt % 2, y, 0);
        XFlush(d);
        if (waitFor(p.trace, from, "places-end", 250) < 0)
            continue;
        for (const auto &[stamp, line] : p.trace.since(from)) {
            std::istringstream in(line);
            std::string word, kind;
            in >> word >> kind;
            if (word != "place")
                continue;
            Rect r;
            in >> r.x >> r.y >> r.w >> r.h;
            std::string rest;
            std::getline(in, rest);
            if (!rest.empty() && rest[0] == ' ')
                rest.erase(0, 1);
            if (kind == "pane") {
                p.pane = r;
                p.paneShown = rest == "shown";
            } else {
                p.rows[rest] = r;
            }
        }
        return true;
    }
    return false;
}

void click(Display *d, const Rect &row, bool twice)
{
    XTestFakeMotionEvent(d, -1, row.x + std::min(row.w / 2, 40), row.y + row.h / 2, 0);
    XSync(d, False);
    sleepMs(30);
    for (int i = 0; i < (twice ? 2 : 1); ++i) {
        if (i == 1)
            sleepMs(60); // a quick hand's double click
        XTestFakeButtonEvent(d, 1, True, 0);
        XFlush(d);
        sleepMs(8);
        XTestFakeButtonEvent(d, 1, False, 0);
        XFlush(d);
    }
}

// Waits until the pane's pixels have not changed for `quietMs`.
void settle(Grabber &screen, int quietMs, int limitMs)
{
    std::vector<uint32_t> last = screen.grab();
    long long quietSince = nowMicros();
    const long long until = nowMicros() + limitMs * 1000LL;
    while (nowMicros() < until && nowMicros() - quietSince < quietMs * 1000LL) {
        sleepMs(10);
        std::vector<uint32_t> now = screen.grab();
        if (now != last) {
            last.swap(now);
            quietSince = nowMicros();
        }
    }
}
} // namespace

int main(int argc, char **argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: click-outside <browser|manager> <program> <library> <passes> <title>...\n");
        return 2;
    }
    const bool manager = std::strcmp(argv[1], "manager") == 0;
    const int passes = std::atoi(argv[4]);
    Display *d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "click-outside: no X display\n");
        return 1;
    }
    const int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
    Program p;
    start(p, argv[2], argv[3]);
    if (waitFor(p.trace, 0, "trace-installed", 60000) < 0) {
        std::fprintf(stderr, "click-outside: the program never came up (is it built with the trace?)\n");
        stop(p);
        return 1;
    }
    sleepMs(500);
    // No passes: only started and closed, so that it writes its settings file.
    if (passes <= 0) {
        stop(p);
        return 0;
    }
    // The window is where its settings put it: try a few points of the screen.
    bool found = false;
    for (const auto &[x, y] : {std::pair{200, 150}, std::pair{sw / 2, sh / 2}, std::pair{80, 120}})
        if ((found = readPlaces(d, p, x, y)))
            break;
    // The category opens on a click where the program loads it on first use, else on a double click.
    for (bool twice : {false, true}) {
        if (!found || p.rows.count("序") || !p.rows.count("小说"))
            break;
        const Rect category = p.rows.at("小说");
        click(d, category, twice);
        sleepMs(800);
        found = readPlaces(d, p, category.x + 4, category.y - 2);
    }
    if (!found || !p.rows.count("序")) {
        std::fprintf(stderr, "click-outside: the tree's rows were not found; the program said:\n");
        for (const auto &[stamp, line] : p.trace.since(0))
            std::fprintf(stderr, "  %s\n", line.c_str());
        stop(p);
        return 1;
    }
    int failures = 0;
    {
        Grabber screen(d);
        for (int pass = 1; pass <= passes; ++pass) {
            for (int t = 5; t < argc; ++t) {
                const std::string title = argv[t];
                // The other text first, then the pane's place as it is now.
                click(d, p.rows.at("序"), manager);
                waitFor(p.trace, p.trace.size(), "pane-paint-text", 5000);
                sleepMs(300);
                const Rect tree = p.rows.at("序");
                readPlaces(d, p, tree.x + 4, tree.y - 2);
                if (!p.rows.count(title) || !p.paneShown) {
                    std::fprintf(stderr, "click-outside: no row %s or no pane\n", title.c_str());
                    ++failures;
                    continue;
                }
                // The top of the pane: where the first lines of the new text come.
                Rect strip = p.pane;
                strip.h = std::min(strip.h, 200);
                screen.watch(strip);
                settle(screen, 250, 5000);
                const std::vector<uint32_t> before = screen.grab();
                const Rect row = p.rows.at(title);
                XTestFakeMotionEvent(d, -1, row.x + std::min(row.w / 2, 40), row.y + row.h / 2, 0);
                XSync(d, False);
                sleepMs(30);
                const size_t from = p.trace.size();
                long long firstPress = 0, press = 0;
                for (int i = 0; i < (manager ? 2 : 1); ++i) {
                    if (i == 1)
                        sleepMs(60);
                    press = nowMicros();
                    if (i == 0)
                        firstPress = press;
                    XTestFakeButtonEvent(d, 1, True, 0);
                    XFlush(d);
                    sleepMs(8);
                    XTestFakeButtonEvent(d, 1, False, 0);
                    XFlush(d);
                }
                long long changed = -1, text = -1;
                bool blank = false;
                int frames = 0;
                std::vector<uint32_t> last = before;
                const long long until = press + 10'000'000;
                while (nowMicros() < until && text < 0) {
                    std::vector<uint32_t> now = screen.grab();
                    const long long at = nowMicros();
                    if (now != last) {
                        ++frames;
                        if (changed < 0)
                            changed = at;
                        if (uniform(now))
                            blank = true;
                        else if (now != before)
                            text = at;
                        last.swap(now);
                    }
                    sleepMs(2);
                }
                waitFor(p.trace, from, "pane-paint-text", 2000);
                sleepMs(100);
                // The program's own stamps, after the (second) press.
                std::string steps;
                std::map<std::string, int> timers;
                for (const auto &[stamp, line] : p.trace.since(from)) {
                    if (stamp < press && line != "x-press")
                        continue;
                    if (line.rfind("timer", 0) == 0) {
                        ++timers[line.substr(6)];
                        continue;
                    }
                    if (line.rfind("place", 0) == 0)
                        continue;
                    char one[160];
                    std::snprintf(one, sizeof one, " %s@%.1f", line.c_str(), (stamp - press) / 1000.0);
                    steps += one;
                }
                for (const auto &[name, n] : timers)
                    steps += " timer:" + name + "x" + std::to_string(n);
                if (text < 0)
                    ++failures;
                std::printf("%s %s pass %d: change %.1f ms%s, text %.1f ms (from first press %.1f), frames %d |%s\n",
                            argv[1], title.c_str(), pass, changed < 0 ? -1 : (changed - press) / 1000.0,
                            blank ? " BLANK" : "", text < 0 ? -1 : (text - press) / 1000.0,
                            text < 0 ? -1 : (text - firstPress) / 1000.0, frames, steps.c_str());
                std::fflush(stdout);
            }
        }
    }
    stop(p);
    XCloseDisplay(d);
    return failures == 0 ? 0 : 1;
}
