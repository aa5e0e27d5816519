#include "content/compose/inline_images.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace images = corvella::content::compose::inline_images;
namespace fs = std::filesystem;

namespace {

const std::string png_header{"\x89PNG\r\n\x1A\n", 8};

// Written through a pointer into the final size: the size limit's case encodes 18 MiB twice, and
// appending digit by digit took most of its time in an unoptimised build.
std::string base64(std::string_view bytes) {
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out((bytes.size() + 2) / 3 * 4, '=');
    const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
    const char* digits = alphabet.data();
    char* to = out.data();
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = (from[i] << 16) | (from[i + 1] << 8) | from[i + 2];
        for (int s = 18; s >= 0; s -= 6)
            *to++ = digits[(v >> s) & 63];
    }
    if (i + 1 == bytes.size()) {
        const unsigned v = from[i] << 16;
        to[0] = digits[(v >> 18) & 63];
        to[1] = digits[(v >> 12) & 63];
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (from[i] << 16) | (from[i + 1] << 8);
        to[0] = digits[(v >> 18) & 63];
        to[1] = digits[(v >> 12) & 63];
        to[2] = digits[(v >> 6) & 63];
    }
    return out;
}

std::string cid_n(int n) {
    char tail[13];
    std::snprintf(tail, sizeof tail, "%012d", n);
    return std::string("corvella-image-0f8fad5b-d9cb-469f-a165-") + tail + ".png";
}

std::string image_ref(const std::string& cid) {
    return "![](cid:" + cid + ")";
}

class InlineImages : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/corvella-inline-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        data = pattern;
    }
    void TearDown() override { fs::remove_all(data); }

    // Places an image file directly, as staging would have.
    void put(const std::string& cid, std::size_t size) {
        fs::create_directories(data / "outgoing" / "inline");
        std::ofstream(data / "outgoing" / "inline" / cid, std::ios::binary) << std::string(size, 'x');
    }

    fs::path data;
};

} // namespace

TEST(InlineImagesCid, ValidIdentifiers) {
    const std::pair<std::string, bool> cases[] = {
        {"corvella-image-0f8fad5b-d9cb-469f-a165-70867728950e.png", true},
        {"corvella-image-0F8FAD5B-D9CB-469F-A165-70867728950E.png", true},
        {"corvella-image-0f8fad5bd9cb469fa16570867728950e.png", false},
        {"corvella-image-0f8fad5b-d9cb-469f-a165-70867728950e.PNG", false},
        {"corvella-image-0f8fad5b-d9cb-469f-a165-70867728950g.png", false},
        {"corvella-image-0f8fad5b+d9cb-469f-a165-70867728950e.png", false},
        {"corvella-image-../../../../etc/passwd-a165-708677.png", false},
        {"other-image-0f8fad5b-d9cb-469f-a165-70867728950e.png", false},
        {"", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(images::valid_cid(text), valid) << text;
}

TEST(InlineImagesReferences, InOrderWithoutRepeats) {
    const std::string a = cid_n(1), b = cid_n(2);
    // Only what follows a "![" is looked at: the link before the first image is no reference.
    const std::string text = "[link](cid:" + cid_n(3) + ") x " + image_ref(a) + " y ![alt](cid:" + b + ") " +
                             image_ref(a) + " ![n](cid:bogus.png) ![no cid]";
    EXPECT_EQ(images::references(text), (std::vector<std::string>{a, b}));
    // A reference cut short at the very end of the text still counts.
    EXPECT_EQ(images::references("see ![](cid:" + a), (std::vector<std::string>{a}));
    EXPECT_TRUE(images::references("no images here").empty());
}

TEST_F(InlineImages, StageStoresThePngAndLoadGivesItBack) {
    const std::string png = png_header + std::string("\0\1\2rest", 7);
    const auto cid = images::stage(data, base64(png));
    ASSERT_TRUE(cid.has_value()) << cid.error();
    EXPECT_TRUE(images::valid_cid(*cid));
    EXPECT_EQ(cid->substr(15, 36), [&] {
        std::string lower = cid->substr(15, 36);
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower;
    }());
    EXPECT_EQ(images::read(data, *cid).value(), png);
    EXPECT_EQ(images::load(data, *cid).value(), base64(png));
    EXPECT_EQ(images::image_path(data, *cid).value(), data / "outgoing" / "inline" / *cid);
}

TEST_F(InlineImages, StageRefusals) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "attachment_blocked"},                                   // decodes to nothing
        {base64("\xFF\xD8\xFF\xE0 jpeg body"), "attachment_blocked"}, // a JPEG
        {base64(png_header.substr(0, 7)), "attachment_blocked"},
        {"iVBORw0KGgo=!", "attachment_empty"},
        {"iVBO Rw0K", "attachment_empty"},
        {"iVBORw0KGgo", "attachment_empty"}, // padding missing
        {"iV=BORw0KGgo", "attachment_empty"},
        {std::string(images::max_stage_text + 1, 'A'), "attachment_too_large"},
    };
    for (const auto& [text, code] : cases) {
        const auto result = images::stage(data, text);
        ASSERT_FALSE(result.has_value()) << text.substr(0, 20);
        EXPECT_EQ(result.error(), code) << text.substr(0, 20);
    }
}

TEST_F(InlineImages, StageSizeLimitIsInclusive) {
    std::string png = png_header + std::string(images::max_image_bytes - png_header.size(), '\0');
    const auto cid = images::stage(data, base64(png));
    ASSERT_TRUE(cid.has_value()) << cid.error();
    EXPECT_EQ(fs::file_size(images::image_path(data, *cid).value()), images::max_image_bytes);
    png += '\0';
    EXPECT_EQ(images::stage(data, base64(png)).error(), "attachment_too_large");
}

TEST_F(InlineImages, StageReportsAFolderThatCannotBeMade) {
    std::ofstream(data / "outgoing") << "a file where the folder should be";
    EXPECT_EQ(images::stage(data, base64(png_header)).error(), "storage_failed");
}

TEST_F(InlineImages, ReadAndLoadFailures) {
    EXPECT_EQ(images::read(data, "../secret").error(), "attachment_missing");
    EXPECT_EQ(images::image_path(data, "x.png").error(), "attachment_missing");
    EXPECT_EQ(images::read(data, cid_n(1)).error(), "attachment_missing");
    EXPECT_EQ(images::load(data, cid_n(1)).error(), "attachment_missing");
    put(cid_n(2), images::max_image_bytes + 1);
    EXPECT_EQ(images::read(data, cid_n(2)).error(), "attachment_too_large");
}

TEST_F(InlineImages, DraftPartsSendEachImageOnceThenTheHtml) {
    put(cid_n(1), 10);
    const std::string text = "**Hi** " + image_ref(cid_n(1)) + "\n" + image_ref(cid_n(1));
    const auto parts = images::draft_parts(data, text);
    ASSERT_TRUE(parts.has_value()) << parts.error();
    ASSERT_EQ(parts->size(), 2u);
    EXPECT_EQ((*parts)[0], (images::MessagePart{cid_n(1), "image/png", std::string(10, 'x')}));
    EXPECT_EQ((*parts)[1].file_name, "mensagem.html");
    EXPECT_EQ((*parts)[1].media_type, "text/html; charset=UTF-8");
    EXPECT_NE((*parts)[1].bytes.find(R"(<img src="cid:)" + cid_n(1) + R"(")"), std::string::npos);

    EXPECT_TRUE(images::draft_parts(data, "plain words").value().empty());
}

TEST_F(InlineImages, DraftWithOnlyAnImageStillCarriesTheHtml) {
    put(cid_n(1), 10);
    const auto parts = images::draft_parts(data, "Look:\n" + image_ref(cid_n(1)));
    ASSERT_TRUE(parts.has_value());
    ASSERT_EQ(parts->size(), 2u);
    EXPECT_EQ((*parts)[1].file_name, "mensagem.html");
}

TEST_F(InlineImages, DraftPartsLimits) {
    std::string twenty;
    for (int i = 0; i < 20; ++i) {
        put(cid_n(i), 1);
        twenty += image_ref(cid_n(i)) + "\n";
    }
    const auto parts = images::draft_parts(data, "- list\n" + twenty);
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->size(), 21u);

    put(cid_n(20), 1);
    EXPECT_EQ(images::draft_parts(data, twenty + image_ref(cid_n(20))).error(), "attachment_too_large");

    put(cid_n(30), images::max_image_bytes - 5);
    put(cid_n(31), 5);
    put(cid_n(32), 6);
    EXPECT_TRUE(images::draft_parts(data, image_ref(cid_n(30)) + image_ref(cid_n(31))).has_value());
    EXPECT_EQ(images::draft_parts(data, image_ref(cid_n(30)) + image_ref(cid_n(32))).error(),
              "attachment_too_large");
    EXPECT_EQ(images::draft_parts(data, image_ref(cid_n(99))).error(), "attachment_missing");
}

TEST_F(InlineImages, ValidateAssetsCountsAttachmentsAndNewImages) {
    std::vector<images::AttachmentSize> nineteen;
    for (int i = 0; i < 19; ++i)
        nineteen.emplace_back("file" + std::to_string(i) + ".pdf", 100);
    put(cid_n(1), 10);
    put(cid_n(2), 10);

    EXPECT_TRUE(images::validate_assets(data, image_ref(cid_n(1)), nineteen).has_value());
    EXPECT_EQ(images::validate_assets(data, image_ref(cid_n(1)) + image_ref(cid_n(2)), nineteen).error(),
              "attachment_too_large");

    // An image already among the attachments is not counted again.
    auto with_image = nineteen;
    with_image.emplace_back(cid_n(2), 10);
    EXPECT_TRUE(images::validate_assets(data, image_ref(cid_n(2)), with_image).has_value());

    EXPECT_TRUE(images::validate_assets(data, "", {{"big.bin", images::max_image_bytes}}).has_value());
    EXPECT_EQ(
        images::validate_assets(data, image_ref(cid_n(1)), {{"big.bin", images::max_image_bytes}}).error(),
        "attachment_too_large");
    EXPECT_EQ(images::validate_assets(data, image_ref(cid_n(9)), {}).error(), "attachment_missing");
}
