#pragma once

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

// PDFs written by hand for the reading tests: one Helvetica text per page, with a correct
// cross-reference table, so every file is a well-formed PDF unless a test breaks it on purpose.
namespace corvella::pdf::test {

struct HandPage {
    std::string text;   // shown at the top left; "(" ")" and "\" are escaped
    double width = 595; // points
    double height = 842;
};

inline std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// A PDF number with two decimals and a point, whatever the C locale of the program (a program that
// runs in Brazilian Portuguese would write a comma, which no PDF reader takes).
inline std::string pdfNumber(double value) {
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    return std::string(text, written.ptr);
}

inline std::string handMadePdf(const std::vector<HandPage>& pages) {
    std::vector<std::string> objects;
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i)
        kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::string box = "[0 0 " + pdfNumber(pages[i].width) + " " + pdfNumber(pages[i].height) + "]";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox " + box +
                          " /Resources << /Font << /F1 3 0 R >> >> /Contents " + std::to_string(5 + 2 * i) +
                          " 0 R >>");
        const std::string content = "BT /F1 18 Tf 40 " + pdfNumber(pages[i].height - 72) + " Td (" +
                                    escaped(pages[i].text) + ") Tj ET";
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                          "\nendstream");
    }
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace corvella::pdf::test
