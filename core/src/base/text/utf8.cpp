#include "base/text/utf8.h"

#include <cstdint>
#include <cstring>

namespace corvella::text {
namespace {

// Length of the well-formed sequence starting at `i`, or the length of the
// maximal ill-formed prefix negated (at least 1) when it is not well-formed.
int sequence_length(std::string_view s, size_t i) {
    const auto byte = [&](size_t k) {
        return static_cast<uint8_t>(s[k]);
    };
    const uint8_t lead = byte(i);
    if (lead < 0x80) {
        return 1;
    }
    int need;
    uint8_t lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead == 0xE0) {
        need = 2;
        lo = 0xA0;
    } else if (lead == 0xED) {
        need = 2;
        hi = 0x9F; // no UTF-16 surrogates
    } else if (lead >= 0xE1 && lead <= 0xEF) {
        need = 2;
    } else if (lead == 0xF0) {
        need = 3;
        lo = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        need = 3;
    } else if (lead == 0xF4) {
        need = 3;
        hi = 0x8F; // nothing above U+10FFFF
    } else {
        return -1;
    }
    for (int k = 1; k <= need; ++k) {
        if (i + k >= s.size()) {
            return -k;
        }
        const uint8_t b = byte(i + k);
        const uint8_t min = k == 1 ? lo : 0x80;
        const uint8_t max = k == 1 ? hi : 0xBF;
        if (b < min || b > max) {
            return -k;
        }
    }
    return need + 1;
}

} // namespace

bool is_valid_utf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        // Eight bytes at a time while none has its high bit set: most of what the engine checks (the
        // text of every stored message and of every snapshot) is nearly all ASCII.
        while (i + 8 <= bytes.size()) {
            std::uint64_t chunk;
            std::memcpy(&chunk, bytes.data() + i, sizeof chunk);
            if (chunk & 0x8080808080808080ull)
                break;
            i += 8;
        }
        if (i >= bytes.size())
            break;
        const int n = sequence_length(bytes, i);
        if (n < 0) {
            return false;
        }
        i += static_cast<size_t>(n);
    }
    return true;
}

std::string to_valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // Well-formed runs are copied whole: a message body is nearly always valid throughout.
    size_t run = 0;
    for (size_t i = 0; i < bytes.size();) {
        const int n = sequence_length(bytes, i);
        if (n > 0) {
            i += static_cast<size_t>(n);
            continue;
        }
        out.append(bytes.substr(run, i - run));
        out.append("\xEF\xBF\xBD");
        i += static_cast<size_t>(-n);
        run = i;
    }
    out.append(bytes.substr(run));
    return out;
}

} // namespace corvella::text
