#pragma once
// The shared wire examples: tests/wire/<shape>.json maps example names to one value of the shape each,
// pretty-printed. A writer matches an example when its compact text equals the example's compact form
// byte for byte, key order included.

#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

namespace corvella::wire::examples {

// One example and the writer call that must produce it from fixture values.
struct Example {
    std::string file; // "message.json"
    std::string name; // "bill"
    std::function<std::string()> written;
};

// Names the case in test output.
inline void PrintTo(const Example& example, std::ostream* out) {
    *out << example.file << " \"" << example.name << '"';
}

// The example `name` of `file`; throws when either is missing.
nlohmann::ordered_json load(const std::string& file, const std::string& name);
// Every file of the folder with the names of its examples, file names sorted.
std::vector<std::pair<std::string, std::vector<std::string>>> catalogue();

// The cases, by the part of the engine that writes them.
std::vector<Example> mailbox_examples(); // snapshot, message view and the mailbox replies
std::vector<Example> result_examples();  // drafts, outbox, identities, rules, subscriptions, tasks

} // namespace corvella::wire::examples
