#pragma once

// A program on a pseudo-terminal, as a user at a terminal runs it: what it
// draws, keys typed into it, a window size, signals. No terminal
// multiplexer needed, so that it works in the QEMU guest too.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace lpt::test {

class Pty {
public:
    // `env`: NAME=VALUE pairs set in the child besides this process's own.
    Pty(const std::string& program, const std::vector<std::string>& args,
        const std::vector<std::pair<std::string, std::string>>& env = {}, int rows = 24,
        int columns = 80) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            // No core file of a SIGQUIT a test sends.
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            for (const auto& [name, value] : env)
                setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~Pty() {
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0)
            close(master_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool started() const { return pid_ > 0 && master_ >= 0; }
    pid_t pid() const { return pid_; }

    void type(const std::string& keys) {
        std::size_t done = 0;
        while (done < keys.size()) {
            const ssize_t n = write(master_, keys.data() + done, keys.size() - done);
            if (n <= 0)
                return;
            done += static_cast<std::size_t>(n);
        }
    }

    // Reads until `text` appears in what was drawn after `from` (an offset
    // into output()); false when the program ends or time is up first. The
    // limit only keeps a broken program from hanging the test.
    bool waitFor(const std::string& text, std::size_t from = 0,
                 std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (output_.find(text, std::min(from, output_.size())) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !pump(static_cast<int>(left.count())))
                return false;
        }
        return true;
    }

    // Reads until `done()` holds, asked again after each piece of output;
    // false when the program ends or time is up first.
    template <class Done>
    bool waitUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !pump(static_cast<int>(left.count())))
                return false;
        }
        return true;
    }

    const std::string& output() const { return output_; }

    void resize(int rows, int columns) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        ioctl(master_, TIOCSWINSZ, &size);
    }

    void signal(int number) { kill(pid_, number); }

    // The exit status, -1 when it did not exit by itself (a signal, or still
    // running after `limit` and killed). Reads what is left meanwhile.
    int wait(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        for (;;) {
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_)
                break;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                waited_ = true;
                return -1;
            }
            if (!pump(50))
                usleep(20000); // the terminal is closed; the child is still ending
        }
        while (pump(0)) {
        }
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The terminal's modes as the program left them, seen from our side.
    termios modes() const {
        termios t{};
        tcgetattr(master_, &t);
        return t;
    }

private:
    // False once nothing more can come.
    bool pump(int timeoutMs) {
        pollfd p{master_, POLLIN, 0};
        const int ready = poll(&p, 1, timeoutMs);
        if (ready == 0)
            return timeoutMs > 0;
        if (ready < 0)
            return errno == EINTR;
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0)
            return false; // EIO: the last holder of the terminal closed it
        output_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    bool waited_ = false;
    std::string output_;
};

} // namespace lpt::test
