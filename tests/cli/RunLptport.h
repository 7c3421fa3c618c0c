#pragma once

// lptport as a child process: its output, its messages and its exit code,
// and for commands that run until told, a way to wait for its output and
// send it a signal.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace lpt::test {

struct Result {
    int exitCode = -1; // -1 when it did not exit by itself
    int signal = 0;    // the signal that ended it, if one did
    std::string out;
    std::string err;
};

// Where the child's standard output or error goes.
enum class Into {
    Pipe,    // read back into the Result
    Full,    // /dev/full: every write fails with ENOSPC
    Closed,  // no descriptor: every write fails with EBADF
    Stalled, // a pipe already full that nobody reads: every write blocks
};

inline void Redirect(int fd, Into into) {
    if (into == Into::Stalled) {
        // The read end stays open in this process, which never reads it.
        int ends[2];
        if (pipe2(ends, O_NONBLOCK) != 0)
            _exit(126);
        static char block[4096];
        while (write(ends[1], block, sizeof block) > 0) {
        }
        fcntl(ends[1], F_SETFL, 0);
        dup2(ends[1], fd);
        close(ends[1]);
    } else if (into == Into::Full) {
        const int full = open("/dev/full", O_WRONLY);
        dup2(full, fd);
        close(full);
    } else if (into == Into::Closed) {
        close(fd);
    }
}

class Running {
public:
    explicit Running(const std::vector<std::string>& args, Into out = Into::Pipe,
                     Into err = Into::Pipe, const char* program = LPTPORT) {
        int outPipe[2];
        int errPipe[2];
        if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(outPipe[1], STDOUT_FILENO);
            dup2(errPipe[1], STDERR_FILENO);
            Redirect(STDOUT_FILENO, out);
            Redirect(STDERR_FILENO, err);
            // No core file of a SIGQUIT a test sends.
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            // lpttest answers --version without a display; this keeps it
            // from trying one that a developer's session may name.
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            std::vector<char*> argv{const_cast<char*>(program)};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program, argv.data());
            _exit(127);
        }
        close(outPipe[1]);
        close(errPipe[1]);
        fds_[0] = outPipe[0];
        fds_[1] = errPipe[0];
    }

    ~Running() {
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : fds_)
            if (fd >= 0)
                close(fd);
    }

    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    // Reads until `done(out)` holds; false when the output ends or time is
    // up first.
    bool readUntil(const std::function<bool(const std::string&)>& done,
                   std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!done(result_.out)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !open())
                return false;
            pump(static_cast<int>(left.count()));
        }
        return true;
    }

    void signal(int number) { kill(pid_, number); }
    // Stops reading standard output: the child's next write to it fails
    // with EPIPE, or ends it by SIGPIPE.
    void closeOutput() {
        if (fds_[0] >= 0)
            close(fds_[0]);
        fds_[0] = -1;
    }

    // Bytes of standard output waiting in the pipe, not yet read here.
    std::size_t unread() const {
        int n = 0;
        return fds_[0] >= 0 && ioctl(fds_[0], FIONREAD, &n) == 0 ? static_cast<std::size_t>(n) : 0;
    }
    // Whether the child waits in the kernel, interruptibly: for a pipe, a
    // reader, a timer.
    bool asleep() const {
        std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid_) + "/stat").c_str(), "r");
        if (stat == nullptr)
            return false;
        char text[512] = "";
        const std::size_t n = std::fread(text, 1, sizeof text - 1, stat);
        std::fclose(stat);
        const std::string line(text, n);
        const std::size_t end = line.rfind(')'); // the name may hold blanks
        return end != std::string::npos && line.compare(end, 4, ") S ") == 0;
    }

    // Whether the child's main thread waits to write: in write(2), or in
    // poll(2) for room, as lptport waits on its output.
    bool waitingToWrite() const {
        std::FILE* file = std::fopen(("/proc/" + std::to_string(pid_) + "/syscall").c_str(), "r");
        if (file == nullptr)
            return false;
        long number = -1;
        const bool read = std::fscanf(file, "%ld", &number) == 1;
        std::fclose(file);
        // glibc's poll() is the ppoll system call.
        return read && (number == SYS_write || number == SYS_ppoll);
    }

    // Reads to the end and waits; a child still running after `timeout` is
    // killed and reported with exit code -1.
    Result finish(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (open()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                kill(pid_, SIGKILL);
                break;
            }
            pump(static_cast<int>(left.count()));
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        waited_ = true;
        result_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return result_;
    }

    const std::string& out() const { return result_.out; }
    const std::string& err() const { return result_.err; }

private:
    bool open() const { return fds_[0] >= 0 || fds_[1] >= 0; }

    // One wait for output, of at most `timeoutMs`.
    void pump(int timeoutMs) {
        pollfd fds[] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
        if (poll(fds, 2, timeoutMs) <= 0)
            return;
        std::string* into[] = {&result_.out, &result_.err};
        for (int i = 0; i < 2; ++i) {
            if (fds_[i] < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(fds_[i], buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds_[i]);
                fds_[i] = -1;
            }
        }
    }

    pid_t pid_ = -1;
    int fds_[2] = {-1, -1};
    bool waited_ = false;
    Result result_;
};

// Standard error without watch's closing line, whose figures (how long it
// watched, the longest gap) are the machine's; tests of the line itself
// read it whole.
inline std::string WithoutWatchedLine(const std::string& err) {
    std::string kept;
    std::size_t at = 0;
    while (at < err.size()) {
        const std::size_t end = std::min(err.find('\n', at), err.size() - 1) + 1;
        const std::string line = err.substr(at, end - at);
        if (!line.starts_with("lptport: watched "))
            kept += line;
        at = end;
    }
    return kept;
}

inline Result runLptport(const std::vector<std::string>& args, Into out = Into::Pipe,
                         Into err = Into::Pipe) {
    return Running(args, out, err).finish();
}

// What `pins` prints for the virtual port as it starts: data 0, status $7F,
// control $0C.
inline const std::string kFreshPins = "1\tnStrobe\t$037A\t0\tout\thigh\n"
                                      "2\tD0\t$0378\t0\tout\tlow\n"
                                      "3\tD1\t$0378\t1\tout\tlow\n"
                                      "4\tD2\t$0378\t2\tout\tlow\n"
                                      "5\tD3\t$0378\t3\tout\tlow\n"
                                      "6\tD4\t$0378\t4\tout\tlow\n"
                                      "7\tD5\t$0378\t5\tout\tlow\n"
                                      "8\tD6\t$0378\t6\tout\tlow\n"
                                      "9\tD7\t$0378\t7\tout\tlow\n"
                                      "10\tnAck\t$0379\t6\tin\thigh\n"
                                      "11\tBusy\t$0379\t7\tin\thigh\n"
                                      "12\tPError\t$0379\t5\tin\thigh\n"
                                      "13\tSelect\t$0379\t4\tin\thigh\n"
                                      "14\tnAutoFd\t$037A\t1\tout\thigh\n"
                                      "15\tnError\t$0379\t3\tin\thigh\n"
                                      "16\tnInit\t$037A\t2\tout\thigh\n"
                                      "17\tnSelectIn\t$037A\t3\tout\tlow\n";

} // namespace lpt::test
