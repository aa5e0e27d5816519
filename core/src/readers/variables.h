#pragma once

#include <string>
#include <string_view>

// Template variables of task mails: "{mês atual}", "{previous month}", "{data}" and friends stand
// for the occurrence's date and the months around it, written in the action's language.
namespace corvella::readers::variables {

// `date` is YYYY-MM-DD; a locale beginning with "en" writes English forms, any other Portuguese.
// A date that does not read leaves the text unchanged.
std::string render(std::string_view text, std::string_view date, std::string_view locale);

} // namespace corvella::readers::variables
