// Runs a program on a pseudo-terminal as a user at a VT100 would, for a
// guest without a terminal multiplexer: keys come from standard input,
// and after each piece of output the file SCREEN holds what the terminal
// shows, one line a row.
//   pty_screen [--rows N] [--columns N] [--pid FILE] SCREEN PROGRAM [ARGUMENT...]
// The program's process id goes to FILE. Exits with the program's status,
// 128 + the signal that ended it, or 127 when it could not start.

#include "Screen.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: pty_screen [--rows N] [--columns N] [--pid FILE] SCREEN "
                         "PROGRAM [ARGUMENT...]\n");
    return 2;
}

// Written whole, then renamed: a reader never sees half a screen.
void Save(const std::string& path, const lpt::test::Screen& screen) {
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << screen.text();
    }
    std::rename(temporary.c_str(), path.c_str());
}

} // namespace

int main(int argc, char** argv) {
    int rows = 24, columns = 80, i = 1;
    std::string pidFile;
    for (; i + 1 < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
        if (std::strcmp(argv[i], "--rows") == 0)
            rows = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--columns") == 0)
            columns = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--pid") == 0)
            pidFile = argv[i + 1];
        else
            return Usage();
    }
    if (argc - i < 2 || rows < 2 || columns < 10)
        return Usage();
    const std::string screenFile = argv[i];
    char** program = argv + i + 1;

    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) {
        std::perror("pty_screen: forkpty");
        return 127;
    }
    if (child == 0) {
        setenv("TERM", "vt100", 1);
        execvp(program[0], program);
        _exit(127);
    }
    if (!pidFile.empty())
        std::ofstream(pidFile) << child << '\n';

    lpt::test::Screen screen(rows, columns);
    Save(screenFile, screen);
    bool keys = true;
    for (;;) {
        pollfd fds[2] = {{master, POLLIN, 0}, {keys ? STDIN_FILENO : -1, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        char buffer[4096];
        if (fds[1].revents != 0) {
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0)
                keys = false; // no more keys; the program runs on
            else if (write(master, buffer, static_cast<std::size_t>(n)) != n)
                keys = false;
        }
        if (fds[0].revents != 0) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0)
                break; // EIO: the program and its children closed the terminal
            screen.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
            Save(screenFile, screen);
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(master);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
