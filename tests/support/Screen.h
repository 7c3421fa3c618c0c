/*
 * Replays terminal output into a grid of characters that can be read back row by row. feed()
 * queues the bytes and hands them to step() one character or escape sequence at a time; step()
 * draws, moves the cursor, or passes the longer sequences to csi(). All of them work on one shared
 * state: the grid, a cursor counted from 0, a saved cursor and a flag for a wrap still to come.
 * The readers take the grid as it stands, so output has to be fed before they are asked.
 */
#pragma once

// What a VT100 shows after a program's output: enough of the terminal to
// read a full-screen program's screen from its bytes (cursor motion,
// erasing, wrapping), attributes and modes ignored. For programs run with
// TERM=vt100 on a Pty, so that tests read rows as a user sees them rather
// than the pieces curses sends.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lpt::test {

class Screen {
public:
    // Both sizes must be at least 1, since the cursor is held to rows - 1 and columns - 1 and then
    // used as an index.
    Screen(int rows, int columns) { resize(rows, columns); }

    // As the terminal's window changes: text kept where it fits.
    void resize(int rows, int columns) {
        rows_ = rows;
        columns_ = columns;
        // Shrinking cuts rows off the bottom and columns off the right. New rows start as empty
        // strings, so the loop that pads every row to the full width has to come after this.
        lines_.resize(static_cast<std::size_t>(rows));
        for (std::string& line : lines_)
            line.resize(static_cast<std::size_t>(columns), ' ');
        row_ = std::min(row_, rows_ - 1);
        column_ = std::min(column_, columns_ - 1);
    }

    // Takes in more of the output; a sequence cut at the end waits for the
    // rest.
    void feed(std::string_view bytes) {
        pending_ += bytes;
        std::size_t i = 0;
        while (i < pending_.size()) {
            const std::size_t used = step(std::string_view(pending_).substr(i));
            if (used == 0)
                break;
            i += used;
        }
        // Erased only after the loop, because step() is given views into this string. A sequence
        // left here is read again from its escape byte: after "ESC [ 1", feeding "2H" completes
        // "ESC [ 12 H" and puts the cursor in row 11.
        pending_.erase(0, i);
    }

    int rows() const { return rows_; }
    // Row `r`, trailing blanks dropped.
    std::string row(int r) const {
        std::string line = lines_.at(static_cast<std::size_t>(r));
        // On a blank row the search gives npos, and npos + 1 is 0, so the whole row goes and the
        // result is empty.
        line.erase(line.find_last_not_of(' ') + 1);
        return line;
    }
    std::string text() const {
        std::string all;
        for (int r = 0; r < rows_; ++r)
            all += row(r) + '\n';
        return all;
    }
    // Looks at one row at a time, so text that runs over a row's end is not found, nor are blanks
    // at the end of a row.
    bool contains(std::string_view what) const {
        for (int r = 0; r < rows_; ++r)
            if (row(r).find(what) != std::string::npos)
                return true;
        return false;
    }

private:
    // Bytes used by one character or sequence; 0 when it is not all there.
    std::size_t step(std::string_view s) {
        const unsigned char c = static_cast<unsigned char>(s[0]);
        if (c == 0x1b) {
            if (s.size() < 2)
                return 0;
            if (s[1] == '[')
                return csi(s);
            // These take a third byte, which must be swallowed here or it would be drawn as a
            // character.
            if (s[1] == '(' || s[1] == ')' || s[1] == '#')
                return s.size() < 3 ? 0 : 3;
            if (s[1] == '7')
                savedRow_ = row_, savedColumn_ = column_;
            else if (s[1] == '8')
                row_ = savedRow_, column_ = savedColumn_;
            else if (s[1] == 'M')
                row_ > 0 ? void(--row_) : scroll(-1);
            else if (s[1] == 'D')
                lineFeed();
            else if (s[1] == 'E')
                column_ = 0, lineFeed();
            return 2;
        }
        switch (c) {
        case '\r':
            column_ = 0, wrap_ = false;
            break;
        case '\n':
        case '\v':
        case '\f':
            lineFeed();
            break;
        case '\b':
            column_ = std::max(0, column_ - 1), wrap_ = false;
            break;
        case '\t':
            // Stops are every 8 columns: from column 5 to 8. With 80 columns, column 75 would give
            // 80 and is held at 79.
            column_ = std::min(columns_ - 1, (column_ / 8 + 1) * 8);
            break;
        default:
            if (c >= 0x20 && c != 0x7f)
                put(static_cast<char>(c));
            break;
        }
        return 1;
    }

    std::size_t csi(std::string_view s) {
        std::size_t end = 2;
        while (end < s.size() && !(s[end] >= 0x40 && s[end] <= 0x7e))
            ++end;
        if (end == s.size())
            return 0;
        const std::string_view body = s.substr(2, end - 2);
        const char command = s[end];
        std::vector<int> n;
        // Sequences that begin with '?' leave n empty.
        if (body.empty() || body[0] != '?') {
            int value = 0;
            bool any = false;
            for (char ch : body) {
                if (std::isdigit(static_cast<unsigned char>(ch))) {
                    value = value * 10 + (ch - '0');
                    any = true;
                } else if (ch == ';') {
                    // An empty parameter counts as 0, which arg() turns into the default: "ESC [ ;
                    // 5 H" gives {0, 5}, so row 0, column 4.
                    n.push_back(any ? value : 0);
                    value = 0;
                    any = false;
                }
            }
            n.push_back(any ? value : 0);
        }
        const auto arg = [&](std::size_t i, int otherwise) {
            return i < n.size() && n[i] != 0 ? n[i] : otherwise;
        };
        wrap_ = false;
        switch (command) {
        case 'H':
        case 'f':
            row_ = std::clamp(arg(0, 1) - 1, 0, rows_ - 1);
            column_ = std::clamp(arg(1, 1) - 1, 0, columns_ - 1);
            break;
        case 'A':
            row_ = std::max(0, row_ - arg(0, 1));
            break;
        case 'B':
            row_ = std::min(rows_ - 1, row_ + arg(0, 1));
            break;
        case 'C':
            column_ = std::min(columns_ - 1, column_ + arg(0, 1));
            break;
        case 'D':
            column_ = std::max(0, column_ - arg(0, 1));
            break;
        case 'G':
            column_ = std::clamp(arg(0, 1) - 1, 0, columns_ - 1);
            break;
        case 'd':
            row_ = std::clamp(arg(0, 1) - 1, 0, rows_ - 1);
            break;
        // Reads n directly rather than through arg(), since 0 is a mode of its own here.
        case 'K':
            erase(row_, n.empty() ? 0 : n[0]);
            break;
        case 'J': {
            const int mode = n.empty() ? 0 : n[0];
            erase(row_, mode);
            for (int r = 0; r < rows_; ++r)
                if ((mode == 0 && r > row_) || (mode == 1 && r < row_) || mode == 2)
                    lines_[std::size_t(r)].assign(std::size_t(columns_), ' ');
            break;
        }
        case 'r':
            row_ = 0, column_ = 0;
            break;
        default:
            break; // attributes, modes, reports: nothing on the screen
        }
        return end + 1;
    }

    // Within the row: 0 from the cursor on, 1 up to it, 2 all of it.
    void erase(int r, int mode) {
        std::string& line = lines_[std::size_t(r)];
        const std::size_t at = std::size_t(column_);
        if (mode == 0)
            std::fill(line.begin() + std::ptrdiff_t(at), line.end(), ' ');
        else if (mode == 1)
            std::fill(line.begin(), line.begin() + std::ptrdiff_t(at) + 1, ' ');
        else
            std::fill(line.begin(), line.end(), ' ');
    }

    // In 80 columns the 80th character leaves the cursor at column 79 with wrap_ set, and the 81st
    // goes to the next row. A carriage return in between clears wrap_, so a full line followed by
    // "\r\n" moves down one row, not two.
    void put(char c) {
        // A VT100 wraps only when the next character comes.
        if (wrap_) {
            column_ = 0;
            lineFeed();
        }
        lines_[std::size_t(row_)][std::size_t(column_)] = c;
        if (column_ + 1 < columns_)
            ++column_;
        else
            wrap_ = true;
    }

    void lineFeed() {
        wrap_ = false;
        if (row_ + 1 < rows_)
            ++row_;
        else
            scroll(1);
    }

    // Only the sign of `by` counts: one row up or down. A row is added for each one dropped, so
    // lines_ keeps rows_ entries.
    void scroll(int by) {
        if (by > 0) {
            lines_.erase(lines_.begin());
            lines_.emplace_back(std::size_t(columns_), ' ');
        } else {
            lines_.pop_back();
            lines_.insert(lines_.begin(), std::string(std::size_t(columns_), ' '));
        }
    }

    int rows_ = 0, columns_ = 0;
    int row_ = 0, column_ = 0;
    int savedRow_ = 0, savedColumn_ = 0;
    bool wrap_ = false;
    std::vector<std::string> lines_;
    std::string pending_;
};

} // namespace lpt::test
