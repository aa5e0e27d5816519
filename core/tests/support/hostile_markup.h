#pragma once

#include <string>

namespace corvella::testing {

// Ten thousand elements, each with an image, two hundred levels deep, under four hundred
// descendant selectors of ten levels each, which a naive matcher would try at every ancestor of
// every image; first of all, a pixel in a preheader that hides it.
inline std::string hostile_selectors_html() {
    std::string sheet = ".pre{max-height:0;overflow:hidden}";
    for (int i = 0; i < 400; ++i) {
        sheet += "\ndiv div div div div div div div div div .n" + std::to_string(i) + " img{display:none}";
    }
    std::string html = "<style>" + sheet +
                       "</style><table><tr><td><div class=pre><img src=\"https://t.example/o.gif\"></div>";
    for (int depth = 0; depth < 200; ++depth) {
        html += "<div>";
    }
    for (int i = 0; i < 4900; ++i) {
        html += "<p class=x><img src=\"https://cdn.example/" + std::to_string(i) + ".png\"></p>";
    }
    for (int depth = 0; depth < 200; ++depth) {
        html += "</div>";
    }
    return html + "</td></tr></table>";
}

} // namespace corvella::testing
