#pragma once

// nlohmann/json is all templates: every batch that parses or writes JSON compiles its own copy of
// basic_json's members, the parser and the serializer, and the link keeps one copy of each. A file
// that does nothing but parse a text took 16 s to compile under the tests' flags, 7 s with these
// declarations in front of it. In the debug builds, where a build waits on the compiler, the
// precompiled headers that carry nlohmann/json carry this header too, so that a batch calls those
// members instead of compiling them, and CorvellaJsonInstances.cpp compiles each of them once: in
// the engine's lowest floor, for the engine and its suites, and in corvella_json_instances, for the
// application's test programs. The release build has neither (cmake/CorvellaDependencies.cmake).
//
// The parser is compiled once per kind of input it reads. Another kind (a vector's bytes, say)
// still compiles its own where it is used, as does nlohmann::ordered_json.

#include <nlohmann/json.hpp>
#include <string>

// What parse() makes of a std::string, of a C string, and of a std::istream (the application's
// tests read their fixtures from files).
namespace corvella::json_input {
using String = nlohmann::detail::iterator_input_adapter<std::string::const_iterator>;
using CString = nlohmann::detail::iterator_input_adapter<const char*>;
using Stream = nlohmann::detail::input_stream_adapter;
} // namespace corvella::json_input

// CORVELLA_JSON_INSTANCES(extern template) declares them, CORVELLA_JSON_INSTANCES(template) defines
// them: one list for both.
#define CORVELLA_JSON_INSTANCES(kind)                                                                        \
    kind class nlohmann::basic_json<>;                                                                       \
    kind class nlohmann::detail::serializer<nlohmann::json>;                                                 \
    kind class nlohmann::detail::lexer<nlohmann::json, corvella::json_input::String>;                        \
    kind class nlohmann::detail::parser<nlohmann::json, corvella::json_input::String>;                       \
    kind class nlohmann::detail::lexer<nlohmann::json, corvella::json_input::CString>;                       \
    kind class nlohmann::detail::parser<nlohmann::json, corvella::json_input::CString>;                      \
    kind class nlohmann::detail::lexer<nlohmann::json, corvella::json_input::Stream>;                        \
    kind class nlohmann::detail::parser<nlohmann::json, corvella::json_input::Stream>;

CORVELLA_JSON_INSTANCES(extern template)
