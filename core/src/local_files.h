#pragma once

#include <string>
#include <string_view>

// Rules for files that come out of mail: the name a file gets on the local disk and which file
// types are never opened directly.
namespace corvella::local_files {

// The file-system-safe form of a sender's suggested name: control and direction-override characters
// dropped, characters that are special in paths replaced by "_", white space and dots trimmed from
// both ends, reserved device stems prefixed with "_", the extension cut to 16 characters and the whole
// name to 200 UTF-8 bytes on a character boundary. When nothing is left, `fallback` unchanged.
std::string safe_name(std::string_view suggested, std::string_view fallback);

// True when the name's extension (after dropping trailing white space and dots) is a blocked
// executable or script type, compared without ASCII case.
bool risky(std::string_view name);

// True when a download of `name` would not be of a blocked type (fallback name "anexo").
bool openable(std::string_view name);

} // namespace corvella::local_files
