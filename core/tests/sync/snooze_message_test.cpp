// The hidden state message that carries an account's snoozes: built byte for byte, read back.
#include "sync/snooze_sync.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace corvella::sync::snooze_sync {
namespace {

using storage::snooze_sync::SyncedRemoval;
using storage::snooze_sync::SyncedSnooze;

const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1736933400)); // 09:30:00Z

// The Date header is written in local time, so a byte-exact comparison needs a fixed zone:
// 09:30:00Z becomes 06:30:00 -0300 in Sao Paulo. TZ belongs to the whole process, so each test
// puts the earlier value back, and tzset makes the C library take up each change.
class PinnedZone : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("TZ");
        // Copied into a string because setenv may invalidate the pointer getenv returned. An unset
        // TZ is kept as nullopt, apart from an empty one, so that TearDown can unset it again.
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("TZ", "America/Sao_Paulo", 1);
        ::tzset();
    }
    void TearDown() override {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    std::optional<std::string> saved_;
};

// The expected header block, with only the body varying. Its Date holds only for kNow under
// PinnedZone, and its Message-ID only for the id the test passes to message().
std::string headers(const std::string& body) {
    return "From: Corvella <ana@example.org>\r\n"
           "To: ana@example.org\r\n"
           "Subject: Corvella: conversas adiadas (usado pelo app, não apague)\r\n"
           "Date: Wed, 15 Jan 2025 06:30:00 -0300\r\n"
           "Message-ID: <state-0123456789abcdef0123456789abcdef@corvella.app>\r\n"
           "X-Corvella-State: snoozes\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n"
           "Content-Transfer-Encoding: base64\r\n"
           "\r\n" +
           body;
}

TEST_F(PinnedZone, MessageIsByteExactAndReadsBackEqual) {
    // Fields are positional: a snooze is thread, anchor, until and change time; a removal is
    // thread and change time.
    SnoozeState state{{{"t1", "m1", "2025-01-20T08:00:00Z", "2025-01-15T09:00:00Z"}},
                      {{"t9", "2025-01-14T10:00:00Z"}}};
    const std::string built = message("ana@example.org", state, kNow, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(built,
              headers("eyJzbm9vemVzIjpbeyJ0IjoidDEiLCJhIjoibTEiLCJ1IjoiMjAyNS0wMS0yMFQwODowMDowMFoi\r\n"
                      "LCJhdCI6IjIwMjUtMDEtMTVUMDk6MDA6MDBaIn1dLCJyZW1vdmVkIjpbeyJ0IjoidDkiLCJhdCI6\r\n"
                      "IjIwMjUtMDEtMTRUMTA6MDA6MDBaIn1dfQ==\r\n"));
    // read() returns an optional, so a message it rejects fails here too, as nullopt never equals
    // a state.
    EXPECT_EQ(read(built), state);

    // A state with no entries still makes a complete message, and it reads back as an empty state
    // rather than as nullopt.
    const std::string empty = message("ana@example.org", {}, kNow, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(empty, headers("eyJzbm9vemVzIjpbXSwicmVtb3ZlZCI6W119\r\n"));
    EXPECT_EQ(read(empty), SnoozeState{});

    // A fresh Message-ID each time when none is given.
    const std::string a = message("ana@example.org", {}, kNow), b = message("ana@example.org", {}, kNow);
    // Both calls share the address, state and time, so only the generated id can make them differ.
    EXPECT_NE(a, b);
    EXPECT_NE(a.find("Message-ID: <state-"), std::string::npos);
}

TEST(SnoozeMessage, BodyLinesHoldSeventySixCharacters) {
    // 57 bytes of JSON are exactly 76 Base64 characters; one byte more starts a second line.
    auto lines = [](const SnoozeState& state) {
        const std::string built = message("a@b", state, kNow, std::string(32, 'a'));
        const std::string body = built.substr(built.find("\r\n\r\n") + 4);
        std::vector<std::size_t> sizes;
        // Measures each line without its CRLF. The walk relies on the last line ending in CRLF as
        // well, since find would otherwise return npos.
        for (std::size_t at = 0; at < body.size();) {
            const auto end = body.find("\r\n", at);
            sizes.push_back(end - at);
            at = end + 2;
        }
        return sizes;
    };
    // The empty state's JSON takes 27 bytes and this removal adds 30, giving 57, or 19 groups of
    // three. With "abcde" the 58th byte becomes a padded group of 4 characters on its own line.
    EXPECT_EQ(lines({{}, {{"abcd", "0123456789"}}}), std::vector<std::size_t>{76});
    EXPECT_EQ(lines({{}, {{"abcde", "0123456789"}}}), (std::vector<std::size_t>{76, 4}));
}

// Extra headers must each bring their own CRLF. No transfer encoding is declared, so the body is
// plain JSON, unlike the Base64 that message() writes.
std::string with(const std::string& extra_headers, const std::string& body) {
    return "From: a@b\r\nSubject: x\r\n" + extra_headers + "Content-Type: text/plain; charset=utf-8\r\n\r\n" +
           body;
}

TEST(SnoozeMessage, ReadingTable) {
    const std::string marker = "X-Corvella-State: snoozes\r\n";
    const std::string one = R"({"snoozes":[{"t":"t","a":"a","u":"u","at":"at"}]})";
    // The JSON has no "removed" key, which reads as an empty list.
    const SnoozeState one_state{{{"t", "a", "u", "at"}}, {}};
    struct Case {
        std::string raw;
        std::optional<SnoozeState> state;
    };
    // Two outcomes must stay apart: nullopt means the message is no state at all, while "{}" under
    // the marker is a valid empty state. The row of nested arrays shows that entries may also be
    // given by position, in field order.
    const Case cases[] = {
        {with(marker, one), one_state},
        {with("x-corvella-STATE:  snoozes \r\n", one), one_state},      // name in any case, value trimmed
        {with("X-Corvella-State: Snoozes\r\n", one), std::nullopt},     // the value's case counts
        {with("X-Corvella-State: other\r\n" + marker, one), one_state}, // the last marker decides
        {with(marker + "X-Corvella-State: other\r\n", one), std::nullopt},
        {with("", one), std::nullopt},                                              // no marker
        {with(marker, R"({"snoozes":[{"t":"t","a":"a","u":"u"}]})"), std::nullopt}, // "at" missing
        {with(marker, "{}"), SnoozeState{}},
        {with(marker, one + " trailing"), std::nullopt},
        {with(marker, R"({"snoozes":[],"snoozes":[]})"), std::nullopt}, // a key twice
        {with(marker, R"({"snoozes":[{"t":"t","a":"a","u":"u","at":5}]})"), std::nullopt},
        {with(marker, R"([[["t","a","u","at"]],[["r","at"]]])"),
         SnoozeState{{{"t", "a", "u", "at"}}, {{"r", "at"}}}},
        {with(marker, "  \r\n" + one + "\r\n\r\n"), one_state},
        {"From: a@b\r\n" + marker +
             "Content-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n\r\nAAAA\r\n",
         std::nullopt}, // no text part
    };
    // The raw message is printed on failure to tell which row broke.
    for (const auto& c : cases)
        EXPECT_EQ(read(c.raw), c.state) << c.raw;

    // Order counts for equality.
    const SnoozeState ab{{{"a", "1", "u", "at"}, {"b", "1", "u", "at"}}, {}};
    const SnoozeState ba{{{"b", "1", "u", "at"}, {"a", "1", "u", "at"}}, {}};
    EXPECT_NE(ab, ba);
}

} // namespace
} // namespace corvella::sync::snooze_sync
