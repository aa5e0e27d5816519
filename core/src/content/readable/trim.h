#pragma once

#include "content/readable/text.h"

#include <vector>

// Splits a body's lines into what the person wrote, the quoted earlier conversation (a trailing
// ">" quote with its attribution, or a forwarded/original-message header) and the signature.
namespace corvella::content::readable::trim {

Readable split_reply(std::vector<Line> lines);

} // namespace corvella::content::readable::trim
