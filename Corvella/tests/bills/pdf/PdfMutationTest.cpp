// About 300 deterministic mutations of a bill PDF (and of a locked copy when qpdf is there), each
// read for its text, then rendered for its first page, as corvella-pdf does it: in a child process,
// so that a crash in poppler is what the application sees, "unreadable". Every mutation must end,
// within a bound, in one of the three outcomes.

#include "HandMadePdf.h"
#include "bills/pdf/PdfPage.h"
#include "bills/pdf/PdfText.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvella::pdf;
using namespace corvella::pdf::test;

namespace {

// 0 text, 1 locked, 2 unreadable (also a crash, a limit or the time-out). With `render`, the first
// page as a picture instead: 0 a picture, 1 locked, 2 no picture.
int readInChild(const std::string& bytes, bool render = false) {
    const pid_t child = fork();
    if (child == 0) {
        alarm(20);
#ifndef __SANITIZE_ADDRESS__
        const rlimit memory{rlim_t(1) << 30, rlim_t(1) << 30};
        setrlimit(RLIMIT_AS, &memory);
#endif
        if (render) {
            const RenderedPage page = renderPageFromData(bytes, 0, 0.5);
            _exit(page.outcome == PageOutcome::page     ? (page.png.empty() ? 3 : 0)
                  : page.outcome == PageOutcome::locked ? 1
                                                        : 2);
        }
        const Reading reading = readTextFromData(bytes, std::nullopt, false);
        _exit(reading.outcome == Outcome::text ? 0 : reading.outcome == Outcome::locked ? 1 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) <= 2 ? WEXITSTATUS(status) : 2;
}

std::string mutate(const std::string& original, std::mt19937& random) {
    std::string bytes = original;
    const auto at = [&]() {
        return std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random);
    };
    switch (random() % 5) {
    case 0: // flip a few bytes
        for (int i = 0; i < 4; ++i)
            bytes[at()] ^= char(1 << (random() % 8));
        break;
    case 1: // cut the tail
        bytes.resize(at());
        break;
    case 2: // drop a slice
    {
        const std::size_t from = at();
        bytes.erase(from, std::min<std::size_t>(random() % 64, bytes.size() - from));
        break;
    }
    case 3: // repeat a slice
    {
        const std::size_t from = at();
        bytes.insert(at(), bytes.substr(from, random() % 128));
        break;
    }
    default: // a number made huge
    {
        const std::size_t digit = bytes.find_first_of("0123456789", at());
        if (digit != std::string::npos)
            bytes.insert(digit, "99999999999");
        break;
    }
    }
    return bytes;
}

TEST(PdfMutations, everyMutationEndsInAnOutcome) {
    std::vector<std::string> seeds{handMadePdf({{"Total a pagar: R$ 189,90 Vencimento: 10/04/2025"}})};
    char pattern[] = "/tmp/corvella-pdf-mutations-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    {
        std::ofstream(dir + "/plain.pdf", std::ios::binary) << seeds.front();
        const std::string command =
            "qpdf --encrypt 4321 owner 256 -- " + dir + "/plain.pdf " + dir + "/locked.pdf 2>/dev/null";
        if (std::system(command.c_str()) == 0) {
            std::ifstream in(dir + "/locked.pdf", std::ios::binary);
            std::stringstream all;
            all << in.rdbuf();
            seeds.push_back(all.str());
        }
    }
    std::system(("rm -rf " + dir).c_str());
    for (bool render : {false, true}) {
        std::mt19937 random(20250410);
        int counts[3] = {0, 0, 0};
        for (int i = 0; i < 300; ++i) {
            const int outcome = readInChild(mutate(seeds[std::size_t(i) % seeds.size()], random), render);
            ASSERT_GE(outcome, 0);
            ASSERT_LE(outcome, 2);
            ++counts[outcome];
        }
        // The mutations reach more than one outcome; the exact split is the library's business.
        EXPECT_GT(counts[0], 0);
        EXPECT_GT(counts[2], 0);
        std::printf("%s %d, locked %d, unreadable %d\n", render ? "page" : "text", counts[0], counts[1],
                    counts[2]);
    }
}

} // namespace
