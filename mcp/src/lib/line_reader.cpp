/*
 * Cuts a byte stream into lines held to a size limit, using one buffer. next() first searches the
 * bytes already buffered and calls fill() when they hold no complete line, so several lines that
 * arrive in one read are handed out without further reads. scanned_ counts from start_, so it goes
 * back to zero when a line is handed out.
 */
#include "line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace corvella_mcp {

LineReader::LineReader(int fd, std::size_t max_line_bytes, std::size_t chunk_bytes, WouldBlock would_block)
    : fd_(fd), max_line_bytes_(max_line_bytes), chunk_bytes_(chunk_bytes), would_block_(would_block) {}

LineReader::Outcome LineReader::next(std::string& line) {
    for (;;) {
        const std::size_t available = buffer_.size() - start_;
        // Never look past the limit: a "\n" beyond it could not end an acceptable line.
        const std::size_t searchable = std::min(available, max_line_bytes_);
        if (searchable > scanned_) {
            const char* from = buffer_.data() + start_ + scanned_;
            const void* newline = std::memchr(from, '\n', searchable - scanned_);
            if (newline != nullptr) {
                const auto length =
                    static_cast<std::size_t>(static_cast<const char*>(newline) - (buffer_.data() + start_));
                line.assign(buffer_, start_, length);
                start_ += length + 1;
                scanned_ = 0;
                return Outcome::line;
            }
            scanned_ = searchable;
        }
        // With a limit of 8, "abcdefg\n" is returned above, while eight bytes without "\n" end
        // here at once, without waiting for a ninth.
        if (scanned_ >= max_line_bytes_) {
            return Outcome::too_long;
        }

        // Drop the lines already handed out before the buffer grows, so it holds at most one
        // line and one chunk.
        if (start_ > 0) {
            buffer_.erase(0, start_);
            start_ = 0;
        }
        const long count = fill();
        if (count < 0) {
            return Outcome::failed;
        }
        if (count == 0) {
            // Handed-out lines were erased above, so what is left in the buffer is an unfinished
            // line.
            return buffer_.empty() ? Outcome::end : Outcome::truncated;
        }
    }
}

long LineReader::fill() {
    const std::size_t old_size = buffer_.size();
    buffer_.resize(old_size + chunk_bytes_);
    for (;;) {
        const ssize_t count = ::read(fd_, buffer_.data() + old_size, chunk_bytes_);
        if (count >= 0) {
            // Cuts off the unused part of the chunk; its filler zeros would otherwise be searched
            // and returned as input.
            buffer_.resize(old_size + static_cast<std::size_t>(count));
            return count;
        }
        if (errno == EINTR) {
            continue;
        }
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && would_block_ == WouldBlock::wait) {
            pollfd readable{.fd = fd_, .events = POLLIN, .revents = 0};
            // A hang-up or error also wakes the poll; the repeated read then reports it.
            if (::poll(&readable, 1, -1) >= 0 || errno == EINTR) {
                continue;
            }
        }
        buffer_.resize(old_size);
        return -1;
    }
}

} // namespace corvella_mcp
