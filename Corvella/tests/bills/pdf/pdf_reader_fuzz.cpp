// libFuzzer entry over corvella-pdf's reading library (the fuzz preset builds it): bytes in memory
// read as a PDF for its page text and rendered for its first page. corvella-pdf runs the same
// code in a process of its own, so a crash found here is one the application survives; it is still
// worth knowing.

#include "bills/pdf/PdfPage.h"
#include "bills/pdf/PdfText.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    corvella::pdf::readTextFromData(bytes, std::nullopt, false);
    // A small picture: the fuzzer looks for crashes, not for pixels.
    corvella::pdf::renderPageFromData(bytes, 0, 0.25);
    return 0;
}
