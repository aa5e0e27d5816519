/*
 * Parses the example files afresh on each call and gives back one named value or an index of all
 * the names, in ordered JSON so that a later dump keeps the key order of the file.
 */
#include "examples.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace corvella::wire::examples {

namespace {

nlohmann::ordered_json read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("missing wire example file " + path.string());
    return nlohmann::ordered_json::parse(in);
}

} // namespace

nlohmann::ordered_json load(const std::string& file, const std::string& name) {
    auto examples = read_file(std::filesystem::path(CORVELLA_WIRE_EXAMPLES) / file);
    if (!examples.contains(name))
        throw std::runtime_error("no example \"" + name + "\" in " + file);
    return examples[name];
}

std::vector<std::pair<std::string, std::vector<std::string>>> catalogue() {
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (const auto& entry : std::filesystem::directory_iterator(CORVELLA_WIRE_EXAMPLES)) {
        if (entry.path().extension() != ".json")
            continue;
        std::vector<std::string> names;
        const auto examples = read_file(entry.path());
        for (const auto& [name, value] : examples.items())
            names.push_back(name);
        out.emplace_back(entry.path().filename().string(), std::move(names));
    }
    // directory_iterator visits entries in no specified order, so the sort is what makes the
    // result repeatable; pairs compare by file name first, and the names keep the order of their
    // file.
    std::ranges::sort(out);
    return out;
}

} // namespace corvella::wire::examples
