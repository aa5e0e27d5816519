// The application's command names against the engine's own command table: every name the list
// holds is a row of the table, and no source of the application writes a command's name past the
// list.
#include "commands/table.h"
#include "model/session/Commands.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

using corvella::commands::command_table;
using corvella::commands::find_command;

TEST(CommandNames, EveryNameOfTheListIsARowOfTheEngineTable) {
    for (const char* name : corvella::app::command::all)
        EXPECT_NE(find_command(name), nullptr) << "'" << name << "' is no command of the engine's table";
}

TEST(CommandNames, EachNameOnceAndEachFunctionSaysItsName) {
    std::set<std::string> seen;
    for (const char* name : corvella::app::command::all)
        EXPECT_TRUE(seen.insert(name).second) << "'" << name << "' is listed twice";
    EXPECT_EQ(corvella::app::command::mail_move().toStdString(), "mail_move");
    EXPECT_EQ(corvella::app::command::gmail_send_undo().toStdString(), "gmail_send_undo");
    EXPECT_EQ(corvella::app::command::task_list().toStdString(), "task_list");
}

// A command's name written as a string of its own would escape the list (and the check above).
TEST(CommandNames, NoApplicationSourceSpellsACommandOutsideTheList) {
    std::set<std::string> engine;
    for (const auto& row : command_table())
        engine.insert(std::string(row.name));
    const std::regex literal(R"re((QStringLiteral|QLatin1String|QString|QStringView)\("([a-z0-9_]+)"\))re");
    const std::filesystem::path root = CORVELLA_APP_SOURCE;
    std::vector<std::string> faults;
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const auto& path = entry.path();
        const auto rel = std::filesystem::relative(path, root);
        if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h") ||
            *rel.begin() == "tests" || *rel.begin() == "llama")
            continue;
        ++files;
        std::ifstream in(path);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            for (std::sregex_iterator m(line.begin(), line.end(), literal), end; m != end; ++m)
                if (engine.contains((*m)[2].str()))
                    faults.push_back(rel.string() + ":" + std::to_string(number) + ": " + (*m)[0].str());
        }
    }
    EXPECT_GT(files, 100) << "the application's sources were not found at " << root;
    std::ostringstream all;
    for (const auto& fault : faults)
        all << fault << "\n";
    EXPECT_TRUE(faults.empty()) << all.str();
}

} // namespace
