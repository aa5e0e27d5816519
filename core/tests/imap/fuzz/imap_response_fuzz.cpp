// libFuzzer target for the IMAP response reader: frames and parses arbitrary server bytes the way
// the session does, one response after another. Built with clang when CORVELLA_FUZZ is on; the gcc
// build replays the corpus through the same entry point.
#include "imap/response.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace response = corvella::imap::response;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    while (!bytes.empty()) {
        const auto framed = response::frame(bytes);
        if (!framed || framed->length == 0)
            break;
        (void)response::parse(bytes.substr(0, framed->length));
        bytes.remove_prefix(framed->length);
    }
    return 0;
}
