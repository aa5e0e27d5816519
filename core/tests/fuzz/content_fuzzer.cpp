/*
 * Hands each libFuzzer input to content_one_input; returning 0 lets libFuzzer keep it.
 */
#include "content_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    corvella::fuzz::content_one_input(data, size);
    return 0;
}
