#pragma once

// The engine's JSON examples (tests/wire/), from which the application's benchmarks shape the
// snapshots their stand-in engine answers.

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#ifndef CORVELLA_WIRE_EXAMPLES
#error "CORVELLA_WIRE_EXAMPLES names the folder of the engine's JSON examples"
#endif

namespace corvella::bench {

inline nlohmann::json wire_example(const char* file) {
    std::ifstream in(std::string(CORVELLA_WIRE_EXAMPLES) + "/" + file);
    return nlohmann::json::parse(in);
}

} // namespace corvella::bench
