#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// A second opinion on what the engine sends: Python's `email` package (policy.default), which shares
// no code with GMime, reads a message as a receiving client would and answers its text parts
// decoded through their own charset parameter. A body whose bytes are not in the charset it names
// comes back with replacement characters, so comparing with the text sent catches a mislabelled
// body wherever it was written.
namespace corvella::testing {

struct ReadTextPart {
    std::string type;    // "text/plain", lower case
    std::string charset; // the charset parameter as written, lower case; empty when there is none
    std::string text;    // decoded, line ends as "\n", without the trailing line end
};

// Bodies every send path is tried with: one whose every character lies within Latin-1, which a
// library picking the "smallest" charset would turn into ISO-8859-1, and one that also holds a
// character beyond it.
inline const std::vector<std::string>& portuguese_bodies() {
    static const std::vector<std::string> bodies = {"Olá José, ação às 15h: ç ã é à",
                                                    "Olá José, ação às 15h • ç ã é à"};
    return bodies;
}

namespace mail_reader_detail {

inline constexpr const char* script = R"(
import email, json, sys
from email import policy
with open(sys.argv[1], "rb") as f:
    message = email.message_from_binary_file(f, policy=policy.default)
parts = []
for part in message.walk():
    if part.get_content_maintype() != "text" or part.is_attachment():
        continue
    text = part.get_content().replace("\r\n", "\n")
    if text.endswith("\n"):
        text = text[:-1]
    parts.append({"type": part.get_content_type(),
                  "charset": (part.get_param("charset") or "").lower(), "text": text})
sys.stdout.write(json.dumps(parts))
)";

// What a receiving client shows: the body it prefers (HTML over plain text, as
// `get_body(("html", "plain"))` picks it) and the files it lists (`iter_attachments`).
inline constexpr const char* shown_script = R"(
import email, json, sys
from email import policy
with open(sys.argv[1], "rb") as f:
    message = email.message_from_binary_file(f, policy=policy.default)
body = message.get_body(preferencelist=("html", "plain"))
def text(part):
    value = part.get_content()
    if isinstance(value, bytes):
        value = value.decode("latin-1")
    value = value.replace("\r\n", "\n")
    return value[:-1] if value.endswith("\n") else value
files = [{"type": part.get_content_type(), "name": part.get_filename() or "", "text": text(part)}
         for part in message.iter_attachments()]
sys.stdout.write(json.dumps({"type": body.get_content_type() if body else "",
                             "text": text(body) if body else "", "files": files}))
)";

inline std::string run_python(const std::string& file, const char* program = script) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        const char* argv[] = {"/usr/bin/python3", "-c", program, file.c_str(), nullptr};
        ::execv(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) != 0;) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("python's email package could not read " + file);
    return text;
}

} // namespace mail_reader_detail

// The text parts (attachments left out) of the message in `file`, in the order they appear.
inline std::vector<ReadTextPart> read_text_parts(const std::filesystem::path& file) {
    const auto parsed = nlohmann::json::parse(mail_reader_detail::run_python(file.string()));
    std::vector<ReadTextPart> parts;
    for (const auto& part : parsed)
        parts.push_back({part["type"], part["charset"], part["text"]});
    return parts;
}

struct ShownFile {
    std::string type;
    std::string name;
    std::string text; // decoded; bytes as Latin-1 for a file that is not text
};

struct ShownMail {
    std::string type; // of the body a client shows: "text/html" or "text/plain"
    std::string text;
    std::vector<ShownFile> files;
};

// The body a receiving client shows of the message in `file`, and the files it lists.
inline ShownMail read_shown(const std::filesystem::path& file) {
    const auto parsed = nlohmann::json::parse(
        mail_reader_detail::run_python(file.string(), mail_reader_detail::shown_script));
    ShownMail shown{parsed["type"], parsed["text"], {}};
    for (const auto& f : parsed["files"])
        shown.files.push_back({f["type"], f["name"], f["text"]});
    return shown;
}

// The same for a message held in memory.
inline std::vector<ReadTextPart> read_text_parts_of(std::string_view raw) {
    char name[] = "/tmp/corvella-mail-XXXXXX";
    const int fd = ::mkostemp(name, O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("mkostemp failed");
    ::close(fd);
    {
        std::ofstream out(name, std::ios::binary);
        out.write(raw.data(), static_cast<std::streamsize>(raw.size()));
    }
    try {
        auto parts = read_text_parts(name);
        std::filesystem::remove(name);
        return parts;
    } catch (...) {
        std::filesystem::remove(name);
        throw;
    }
}

// The first plain-text part, or one with type "none" when the message has none.
inline ReadTextPart plain_text_of(const std::vector<ReadTextPart>& parts) {
    for (const auto& part : parts)
        if (part.type == "text/plain")
            return part;
    return {"none", "", ""};
}

} // namespace corvella::testing
