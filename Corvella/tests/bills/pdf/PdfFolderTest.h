#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace corvella::pdf::test {

// A test with a folder of its own for the PDFs it writes, removed afterwards.
class PdfFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/corvella-pdf-test-XXXXXX";
        dir_ = mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // An AES-256 copy made by qpdf with the user password; empty when qpdf is missing.
    std::string encrypted(const std::string& plain, const std::string& password) {
        const std::string out = (dir_ / "locked.pdf").string();
        const std::string command = "qpdf --encrypt " + password + " owner-" + password + " 256 -- '" +
                                    plain + "' '" + out + "' 2>/dev/null";
        return std::system(command.c_str()) == 0 ? out : std::string();
    }
    std::filesystem::path dir_;
};

} // namespace corvella::pdf::test
