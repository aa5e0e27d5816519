// Reads "\n"-terminated lines from a file descriptor with a hard limit on the line length, checked
// as the bytes arrive so that an endless line is refused as soon as it passes the limit.
#pragma once

#include <cstddef>
#include <string>

namespace corvella_mcp {

class LineReader {
public:
    enum class Outcome {
        line,      // `line` holds the next line, without its "\n"
        end,       // the input ended cleanly, at a line boundary
        truncated, // the input ended after some bytes of a line but before its "\n"
        too_long,  // the line, its "\n" included, would pass the limit
        failed,    // a read failed (for a socket: also its receive time-out)
    };

    // What a read that would block means. A socket with a receive time-out reports the time-out
    // that way (fail); a standard input inherited in non-blocking mode is simply waited on (wait).
    enum class WouldBlock { fail, wait };

    // Reads from `fd`, which the reader does not own, `chunk_bytes` at a time. A line of
    // `max_line_bytes` bytes with its "\n" is accepted; one byte more is not.
    LineReader(int fd, std::size_t max_line_bytes, std::size_t chunk_bytes, WouldBlock would_block);

    // After anything other than Outcome::line the reader is spent and must not be asked again.
    Outcome next(std::string& line);

private:
    // Reads one more chunk onto the end of buffer_; returns the byte count, 0 at end of input, or
    // -1 on failure. Interrupted reads are repeated.
    long fill();

    int fd_;
    std::size_t max_line_bytes_;
    std::size_t chunk_bytes_;
    WouldBlock would_block_;
    std::string buffer_;
    std::size_t start_ = 0;   // first byte of the current line in buffer_
    std::size_t scanned_ = 0; // bytes of the current line already searched for "\n"
};

} // namespace corvella_mcp
