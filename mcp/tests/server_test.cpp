// The bridge server on real sockets in temporary folders: its refusals at start, its files' modes,
// and every rule a connection meets (peer, count, time-out, line size, UTF-8, answer shape, stop).
// Other owners and uids are real ones when the tests run as root (uid 65534) and are told through
// the injectable status and credential readers otherwise, so no case is skipped.
#include "bridge/limits.h"
#include "bridge/server.h"
#include "socket_peer.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace corvella_mcp::bridge {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;

constexpr uid_t nobody = 65534;

bool running_as_root() {
    return ::geteuid() == 0;
}

// Uses lstat, so a link reports its own mode and not its target's. The 07777 mask keeps the
// setuid, setgid and sticky bits, so a comparison with 0700 also fails when one of those is set.
mode_t mode_of(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// A link whose target is missing still counts as existing, because lstat does not follow it.
bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// Answers a fixed text, records what it was asked, and can be held until released.
class RecordingReader : public Reader {
public:
    explicit RecordingReader(std::string answer = R"({"isError":false})") : answer_(std::move(answer)) {}

    // The request is recorded before the wait, so a test can see it while the reader is held.
    // Waiting gives up the mutex, which lets several server threads stand here together; when
    // nothing is held the predicate is true at once and the call does not block.
    std::string read(std::string request) override {
        std::unique_lock lock(mutex_);
        requests_.push_back(std::move(request));
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !held_; });
        --waiting_;
        return answer_;
    }

    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    // The flag stays down afterwards, so later reads pass straight through until the next `hold`.
    void release() {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    // Counts the callers inside `read` now, not all there have been, so it is only dependable
    // while the reader is held. It returns false at the limit, so a request that never arrives
    // fails the test and does not hang it.
    bool wait_for_waiting(std::size_t count, std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return waiting_ >= count; });
    }
    // Returns a copy taken under the lock, since server threads may still be adding requests.
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    std::string answer_;
    std::mutex mutex_;
    // Serves both directions: `read` waits on it for `held_`, and `wait_for_waiting` for
    // `waiting_`. The notifications therefore go to all waiters, as waking a single one could pick
    // the wrong kind.
    std::condition_variable changed_;
    std::vector<std::string> requests_;
    std::size_t waiting_ = 0;
    bool held_ = false;
};

int connect_to(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroed first because the copy below leaves out the terminating zero while the whole
    // structure's size is passed to connect.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // Ends a read the bridge never finishes, so a broken time-out fails a test and does not block
    // it. It has to stay well above the two seconds the bridge gives a silent client.
    timeval limit{.tv_sec = 10, .tv_usec = 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

void send_bytes(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // The bridge may close while a long request is still being sent. MSG_NOSIGNAL turns that
        // into an error return, where a SIGPIPE would end the whole test process.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

// Everything the bridge writes until it closes the connection.
std::string read_to_close(int fd) {
    std::string got;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // An orderly close, a reset and the receive limit all end the loop alike, so an empty
        // result alone does not tell them apart. Tests that care measure the time as well.
        if (n <= 0)
            return got;
        got.append(buffer, static_cast<std::size_t>(n));
    }
}

// One request, and what came back before the bridge closed (empty: closed unanswered).
std::string ask(const std::string& path, std::string_view request) {
    const int fd = connect_to(path);
    // A text no reader answers with, so a failed connect cannot pass for the empty result of a
    // connection closed unanswered.
    if (fd < 0)
        return "<no connection>";
    // Only the sending side is shut afterwards, so the bridge sees the end of the input at once
    // and can still answer. Requests without a newline rely on this to end before the time-out.
    send_bytes(fd, request);
    ::shutdown(fd, SHUT_WR);
    auto got = read_to_close(fd);
    ::close(fd);
    return got;
}

// Only names the folder. The server's start creates it, unless a test has put something there
// first.
std::string private_folder(const TempFolder& temp) {
    return temp.path() + "/mcp";
}

// ---- start ---------------------------------------------------------------------------------------

TEST(BridgeServer, StartsInAPrivateFolderWithAPrivateSocket) {
    TempFolder temp;
    const auto folder = private_folder(temp);
    auto server = Server::start(folder, std::make_shared<RecordingReader>());
    ASSERT_TRUE(server) << server.error().message();
    EXPECT_EQ(server->socket_path(), folder + "/bridge.sock");
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(mode_of(folder + "/bridge.sock"), 0600u);
    // Reads the raw mode again because `mode_of` masks off the file type bits that S_ISSOCK needs.
    EXPECT_TRUE(S_ISSOCK([&] {
        struct stat s {};
        ::lstat((folder + "/bridge.sock").c_str(), &s);
        return s.st_mode;
    }()));
}

// A seam that tells a chosen path's owner as another uid: the normal user's stand-in for chown.
SystemSeams owner_told_as(std::string path, uid_t owner) {
    auto seams = SystemSeams::system();
    seams.status = [path, owner](const std::string& asked, struct stat& status) {
        // The real lstat runs first and only the owner is changed, so type and mode are still
        // judged on the real file. The path is matched as exact text and must be spelled the way
        // the server asks for it.
        const int result = ::lstat(asked.c_str(), &status);
        if (result == 0 && asked == path)
            status.st_uid = owner;
        return result;
    };
    return seams;
}

// Closing a bound Unix socket does not remove its file, so the path stays behind with nothing to
// accept a connection.
void make_socket_file(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd); // bound, never listening: a stale socket
}

// One refused start. `prepare` runs before it and `unchanged` after it; `unchanged` is null where
// the refusal itself is all there is to check.
struct RefusalCase {
    const char* name;
    // Prepares the temporary folder (`root`) and answers the seams to start with.
    std::function<SystemSeams(const std::string& root, const std::string& folder)> prepare;
    // Checked after the refused start.
    std::function<void(const std::string& root, const std::string& folder)> unchanged;
};

// Makes a failing case print its name, where GoogleTest would otherwise dump the bytes of the
// structure.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class BridgeRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(BridgeRefusal, StartFailsAndLeavesTheFolderAsItWas) {
    TempFolder temp;
    const auto folder = private_folder(temp);
    // Must come before the start: it lays out the files the server is to refuse and returns the
    // seams the server will see them through.
    auto seams = GetParam().prepare(temp.path(), folder);
    auto reader = std::make_shared<RecordingReader>();
    auto server = Server::start(folder, reader, seams);
    EXPECT_FALSE(server);
    if (GetParam().unchanged)
        GetParam().unchanged(temp.path(), folder);
    EXPECT_TRUE(reader->requests().empty());
}

// Where a mode matters, chmod follows mkdir because mkdir's mode is cut by the umask. Under a
// umask of 077 a folder asked for as 0755 would come out as 0700, and the start would have no
// reason to refuse it.
const RefusalCase refusals[] = {
    {"a 0755 folder is refused, not repaired",
     [](auto&, const std::string& folder) {
         ::mkdir(folder.c_str(), 0755);
         ::chmod(folder.c_str(), 0755);
         return SystemSeams::system();
     },
     [](auto&, const std::string& folder) {
         EXPECT_EQ(mode_of(folder), 0755u);
     }},
    {"a 0710 folder (a group bit) is refused",
     [](auto&, const std::string& folder) {
         ::mkdir(folder.c_str(), 0710);
         ::chmod(folder.c_str(), 0710);
         return SystemSeams::system();
     },
     [](auto&, const std::string& folder) {
         // One execute bit for the group is enough to be refused, and the mode read back shows
         // that the start did not tighten it.
         EXPECT_EQ(mode_of(folder), 0710u);
     }},
    {"a link to a private folder is refused",
     [](const std::string& root, const std::string& folder) {
         ::mkdir((root + "/real").c_str(), 0700);
         // The target is a 0700 folder of the same user, so the link itself is the only ground
         // left for refusing.
         EXPECT_EQ(::symlink((root + "/real").c_str(), folder.c_str()), 0);
         return SystemSeams::system();
     },
     [](const std::string& root, auto&) {
         // Looks behind the link, where a socket would appear if the start had followed it.
         EXPECT_FALSE(exists(root + "/real/bridge.sock"));
     }},
    {"a regular file in place of the folder is refused",
     [](auto&, const std::string& folder) {
         ::close(::open(folder.c_str(), O_CREAT | O_WRONLY, 0600));
         return SystemSeams::system();
     },
     nullptr},
    {"a folder told as another owner's is refused",
     [](auto&, const std::string& folder) { return owner_told_as(folder, nobody); }, nullptr},
    {"a folder inside a parent told as another owner's is refused",
     [](const std::string& root, auto&) { return owner_told_as(root, nobody); }, nullptr},
    {"a regular file named bridge.sock is refused and kept",
     [](auto&, const std::string& folder) {
         ::mkdir(folder.c_str(), 0700);
         ::close(::open((folder + "/bridge.sock").c_str(), O_CREAT | O_WRONLY, 0600));
         return SystemSeams::system();
     },
     [](auto&, const std::string& folder) {
         EXPECT_TRUE(exists(folder + "/bridge.sock"));
     }},
    {"a socket told as another user's is refused and kept",
     [](auto&, const std::string& folder) {
         ::mkdir(folder.c_str(), 0700);
         make_socket_file(folder + "/bridge.sock");
         // The file is a stale socket, which a start replaces when the owner is the same user. The
         // changed owner is thus the only thing that makes this a refusal.
         return owner_told_as(folder + "/bridge.sock", nobody);
     },
     [](auto&, const std::string& folder) {
         EXPECT_TRUE(exists(folder + "/bridge.sock"));
     }},
    {"a missing parent is not created",
     [](const std::string& root, const std::string&) {
         ::rmdir(root.c_str());
         // The temporary folder itself is gone by now. Its destructor copes, since it ignores
         // errors while removing.
         return SystemSeams::system();
     },
     [](const std::string& root, auto&) {
         EXPECT_FALSE(exists(root));
     }},
};
INSTANTIATE_TEST_SUITE_P(Rules, BridgeRefusal, ::testing::ValuesIn(refusals));

// As root the owners are real: the folder, its parent and the socket file belong to uid 65534.
TEST(BridgeServer, RefusesFilesOfARealOtherOwner) {
    if (!running_as_root())
        GTEST_SKIP() << "needs root to make files of another owner; the seams cover this as a normal user";
    struct Case {
        const char* name;
        std::function<void(const std::string& root, const std::string& folder)> prepare;
    };
    const Case cases[] = {
        {"folder",
         [](auto&, const std::string& f) {
             ::mkdir(f.c_str(), 0700), ::chown(f.c_str(), nobody, nobody);
         }},
        {"parent",
         [](const std::string& r, auto&) {
             ::chown(r.c_str(), nobody, nobody);
         }},
        {"socket",
         [](auto&, const std::string& f) {
             ::mkdir(f.c_str(), 0700);
             make_socket_file(f + "/bridge.sock");
             ::chown((f + "/bridge.sock").c_str(), nobody, nobody);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so an owner set by one cannot be what refuses the next.
        TempFolder temp;
        const auto folder = private_folder(temp);
        c.prepare(temp.path(), folder);
        EXPECT_FALSE(Server::start(folder, std::make_shared<RecordingReader>()));
        ::chown(temp.path().c_str(), 0, 0);
    }
}

TEST(BridgeServer, LeavesALiveBridgeServingAndReplacesAStaleSocket) {
    TempFolder temp;
    const auto folder = private_folder(temp);
    auto first_reader = std::make_shared<RecordingReader>("first");
    auto first = Server::start(folder, first_reader);
    ASSERT_TRUE(first);
    // The first server must still be alive here. Its listening socket is what sets this start
    // apart from the stale one below.
    auto second = Server::start(folder, std::make_shared<RecordingReader>("second"));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), std::make_error_code(std::errc::address_in_use));
    // Getting "first" shows that the refused start neither removed nor replaced the socket file in
    // use.
    EXPECT_EQ(ask(first->socket_path(), "{}\n"), "first\n");

    TempFolder other;
    const auto stale_folder = private_folder(other);
    ::mkdir(stale_folder.c_str(), 0700);
    make_socket_file(stale_folder + "/bridge.sock");
    auto restarted = Server::start(stale_folder, std::make_shared<RecordingReader>("after a crash"));
    ASSERT_TRUE(restarted) << restarted.error().message();
    EXPECT_EQ(ask(restarted->socket_path(), "{}\n"), "after a crash\n");
}

TEST(BridgeServer, RefusesASocketPathLongerThanTheAddressHolds) {
    TempFolder temp;
    // folder + "/bridge.sock" (12 bytes) one byte over the limit
    std::string folder = temp.path() + "/";
    // With a limit of L and a prefix of 20 bytes this adds L + 1 - 12 - 20 letters, so the folder
    // has L - 11 bytes and the socket path L + 1. The prefix may not exceed L - 11 bytes, as the
    // subtraction is unsigned.
    folder += std::string(max_socket_path_bytes + 1 - 12 - folder.size(), 'm');
    EXPECT_FALSE(Server::start(folder, std::make_shared<RecordingReader>()));
}

// ---- one connection ------------------------------------------------------------------------------

TEST(BridgeServer, HandsTheLineWithItsNewlineToTheReaderAndWritesTheAnswerAsOneLine) {
    TempFolder temp;
    auto reader = std::make_shared<RecordingReader>(R"({"isError":false,"content":[]})");
    auto server = Server::start(private_folder(temp), reader);
    ASSERT_TRUE(server);
    // The reader gets the line up to and including the first newline and nothing after it. The
    // answer goes the other way: the reader gives it without a newline and the bridge adds one.
    EXPECT_EQ(ask(server->socket_path(), "{\"name\":\"corvella_accounts\"}\nignored after"),
              "{\"isError\":false,\"content\":[]}\n");
    EXPECT_EQ(reader->requests(), std::vector<std::string>{"{\"name\":\"corvella_accounts\"}\n"});
}

// One request line. `reaches_reader` false means both that the reader is never asked and that the
// connection closes without a byte.
struct LineCase {
    const char* name;
    std::string request;
    bool reaches_reader;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class BridgeLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(BridgeLine, ReachesTheReaderOnlyWhenItKeepsTheRules) {
    TempFolder temp;
    auto reader = std::make_shared<RecordingReader>("ok");
    auto server = Server::start(private_folder(temp), reader);
    ASSERT_TRUE(server);
    const auto answer = ask(server->socket_path(), GetParam().request);
    if (GetParam().reaches_reader) {
        EXPECT_EQ(answer, "ok\n");
        ASSERT_EQ(reader->requests().size(), 1u);
        // Compares the whole text, so a line that was cut or altered on the way fails even though
        // it was answered.
        EXPECT_EQ(reader->requests()[0], GetParam().request);
    } else {
        EXPECT_EQ(answer, "");
        EXPECT_TRUE(reader->requests().empty());
    }
}

// The limit counts the newline: 524,287 letters and a newline make 524,288 bytes and pass, one
// letter more does not. A run of letters is not JSON, so the first case also shows that the bridge
// hands a line on without parsing it. The bad sequences each break another UTF-8 rule; ED A0 80,
// for example, would be U+D800.
const LineCase lines[] = {
    {"524,288 bytes with the newline", std::string(max_line_bytes - 1, 'a') + "\n", true},
    {"524,289 bytes with the newline", std::string(max_line_bytes, 'a') + "\n", false},
    {"accented text", "{\"q\":\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xA8\"}\n", true},
    {"a byte 0xFF", "{\"q\":\"\xFF\"}\n", false},
    {"an overlong slash", "{\"q\":\"\xC0\xAF\"}\n", false},
    {"a surrogate", "{\"q\":\"\xED\xA0\x80\"}\n", false},
    {"a sequence cut short", "{\"q\":\"\xE2\x82\"}\n", false},
    {"above U+10FFFF", "{\"q\":\"\xF4\x90\x80\x80\"}\n", false},
    {"no newline before the close", "{\"q\":1}", false},
    {"nothing at all", "", false},
};
INSTANTIATE_TEST_SUITE_P(Rules, BridgeLine, ::testing::ValuesIn(lines));

// One answer given by the reader. `written` false means the client sees the connection close with
// nothing sent.
struct AnswerCase {
    const char* name;
    std::string answer;
    bool written;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class BridgeAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(BridgeAnswer, IsWrittenOnlyAsOneLineWithinTheLimit) {
    TempFolder temp;
    auto server = Server::start(private_folder(temp), std::make_shared<RecordingReader>(GetParam().answer));
    ASSERT_TRUE(server);
    EXPECT_EQ(ask(server->socket_path(), "{}\n"), GetParam().written ? GetParam().answer + "\n" : "");
}

// The added newline counts here too: 524,287 bytes become 524,288 and fit, 524,288 become one too
// many. A break inside would look like two answers to a client that reads lines. An empty answer
// still arrives as a lone newline, which differs from a connection closed unanswered.
const AnswerCase answers[] = {
    {"524,287 bytes", std::string(max_line_bytes - 1, 'x'), true},
    {"524,288 bytes", std::string(max_line_bytes, 'x'), false},
    {"a line break inside", "{\"a\":1}\n{\"b\":2}", false},
    {"empty", "", true},
};
INSTANTIATE_TEST_SUITE_P(Rules, BridgeAnswer, ::testing::ValuesIn(answers));

TEST(BridgeServer, ClosesASilentClientAfterTwoSeconds) {
    TempFolder temp;
    auto reader = std::make_shared<RecordingReader>();
    auto server = Server::start(private_folder(temp), reader);
    ASSERT_TRUE(server);
    const int fd = connect_to(server->socket_path());
    ASSERT_GE(fd, 0);
    const auto began = std::chrono::steady_clock::now();
    // Nothing is sent and the sending side stays open, so only the bridge's own time-out can end
    // this read before the client's limit.
    EXPECT_EQ(read_to_close(fd), "");
    const auto waited = std::chrono::steady_clock::now() - began;
    ::close(fd);
    // A little under two seconds, because the clock is started after the connection is made and
    // the bridge may already be counting.
    EXPECT_GE(waited, 1900ms);
    EXPECT_LT(waited, 8s); // the client's own limit is 10 s
    EXPECT_TRUE(reader->requests().empty());
}

TEST(BridgeServer, AClientGoneBeforeTheAnswerLeavesTheBridgeServing) {
    TempFolder temp;
    // Large enough that a cut answer to the second client would show in its length.
    auto reader = std::make_shared<RecordingReader>(std::string(300'000, 'x'));
    reader->hold();
    auto server = Server::start(private_folder(temp), reader);
    ASSERT_TRUE(server);
    const int fd = connect_to(server->socket_path());
    send_bytes(fd, "{}\n");
    // The client may leave only after the reader has its request. Closing earlier could test a
    // lost request and not a lost answer.
    ASSERT_TRUE(reader->wait_for_waiting(1));
    ::close(fd);
    reader->release();
    // The 300,000 bytes of the answer and its newline, given to a second client after the first
    // one's was lost.
    EXPECT_EQ(ask(server->socket_path(), "{}\n").size(), 300'001u);
}

// ---- peers ---------------------------------------------------------------------------------------

TEST(BridgeServer, ClosesAPeerOfAnotherUidOrWithoutCredentialsUnread) {
    // The empty optional stands for credentials that could not be read; it must lead to the same
    // refusal as a wrong uid.
    for (const std::optional<uid_t> told : {std::optional<uid_t>(nobody), std::optional<uid_t>()}) {
        SCOPED_TRACE(told ? "another uid" : "no credentials");
        TempFolder temp;
        auto seams = SystemSeams::system();
        seams.peer_uid = [told](int) {
            return told;
        };
        auto reader = std::make_shared<RecordingReader>();
        auto server = Server::start(private_folder(temp), reader, seams);
        ASSERT_TRUE(server);
        EXPECT_EQ(ask(server->socket_path(), "{}\n"), "");
        EXPECT_TRUE(reader->requests().empty());
        // A refused peer must not keep one of the connection places once its client has seen the
        // close.
        EXPECT_EQ(server->connections(), 0u);
    }
}

// As root: a child process that drops to uid 65534 connects once the test has opened the modes.
TEST(BridgeServer, ClosesARealPeerOfAnotherUidUnread) {
    if (!running_as_root())
        GTEST_SKIP() << "needs root to drop to another uid; the seams cover this as a normal user";
    TempFolder temp;
    const auto folder = private_folder(temp);
    auto reader = std::make_shared<RecordingReader>();
    auto server = Server::start(folder, reader);
    ASSERT_TRUE(server);
    ::chmod(temp.path().c_str(), 0755);
    ::chmod(folder.c_str(), 0755);
    ::chmod(server->socket_path().c_str(), 0666);
    // The modes are widened only after the start, which refuses a folder others can enter. Without
    // that the child would already fail to connect, and the check of its uid would not be reached.
    const std::string path = server->socket_path();
    const pid_t child = ::fork();
    // The child leaves through _exit on each path, so it runs no destructors and does not remove
    // the folder or stop the server it shares with the parent. The codes 2, 3 and 4 tell a failed
    // drop, a failed connect and an unexpected reply apart.
    if (child == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it.
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(2);
        const int fd = connect_to(path);
        if (fd < 0)
            ::_exit(3);
        send_bytes(fd, "{}\n");
        char byte;
        const ssize_t n = ::recv(fd, &byte, 1, 0);
        // Closed without an answer; with the request left unread the close may come as a reset.
        ::_exit(n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 4);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(reader->requests().empty());
    EXPECT_EQ(ask(path, "{}\n"), "{\"isError\":false}\n"); // its own user is still served
}

TEST(BridgeServer, ServesEightAtOnceClosesTheNinthAndServesLaterOnes) {
    TempFolder temp;
    auto reader = std::make_shared<RecordingReader>("served");
    reader->hold();
    auto server = Server::start(private_folder(temp), reader);
    ASSERT_TRUE(server);
    std::vector<int> held;
    for (int i = 0; i < 8; ++i) {
        held.push_back(connect_to(server->socket_path()));
        send_bytes(held.back(), "{}\n");
    }
    // All eight must be inside the reader before the ninth connects, otherwise a place might still
    // be free for it.
    ASSERT_TRUE(reader->wait_for_waiting(8));
    EXPECT_EQ(server->connections(), 8u);

    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(ask(server->socket_path(), "{}\n"), "");
    EXPECT_LT(std::chrono::steady_clock::now() - began, 1500ms); // at once, not after a time-out
    // Still eight, so the ninth was closed without its request being handed on.
    EXPECT_EQ(reader->requests().size(), 8u);

    reader->release();
    for (int fd : held) {
        EXPECT_EQ(read_to_close(fd), "served\n");
        ::close(fd);
    }
    // A place may be given back slightly after the client sees the close. Polling for up to half a
    // second keeps the next request from being turned away as a ninth.
    for (int i = 0; i < 50 && server->connections() != 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(ask(server->socket_path(), "{}\n"), "served\n");
}

// ---- accept failures and stop --------------------------------------------------------------------

TEST(BridgeServer, AConnectionAbortedBeforeAcceptKeepsTheListener) {
    TempFolder temp;
    auto seams = SystemSeams::system();
    // Shared, so copies of the seam's function object still count together.
    auto aborted = std::make_shared<std::atomic<int>>(0);
    auto real_accept = seams.accept;
    seams.accept = [aborted, real_accept](int fd) {
        // fetch_add gives the value before the addition, so calls 0, 1 and 2 fail and the fourth
        // reaches the real accept. The client stays queued meanwhile, and its one request is then
        // answered.
        if (aborted->fetch_add(1) < 3) {
            errno = ECONNABORTED;
            return -1;
        }
        return real_accept(fd);
    };
    auto server = Server::start(private_folder(temp), std::make_shared<RecordingReader>("still here"), seams);
    ASSERT_TRUE(server);
    EXPECT_EQ(ask(server->socket_path(), "{}\n"), "still here\n");
}

TEST(BridgeServer, AnyOtherAcceptFailureEndsListeningUntilTheNextStart) {
    TempFolder temp;
    auto seams = SystemSeams::system();
    // Fails each time with EMFILE, an error that, unlike ECONNABORTED, the listener does not try
    // again after.
    seams.accept = [](int) {
        errno = EMFILE;
        return -1;
    };
    auto server = Server::start(private_folder(temp), std::make_shared<RecordingReader>(), seams);
    ASSERT_TRUE(server);
    const int fd = connect_to(server->socket_path()); // queued, never taken
    send_bytes(fd, "{}\n");
    // Replaces the ten seconds set by `connect_to`, since this read is expected to run into its
    // limit.
    timeval limit{.tv_sec = 0, .tv_usec = 300'000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char byte;
    // A close by the bridge would give 0, so -1 shows that the queued connection was not ended in
    // the ordinary way.
    EXPECT_EQ(::recv(fd, &byte, 1, 0), -1);
    ::close(fd);
    EXPECT_TRUE(exists(server->socket_path())); // the file stays until stop
    server->stop();
    EXPECT_FALSE(exists(server->socket_path()));
}

TEST(BridgeServer, StopTwiceAndStopDuringAReadDropTheAnswerAndTheFile) {
    TempFolder temp;
    auto reader = std::make_shared<RecordingReader>("late");
    reader->hold();
    auto server = Server::start(private_folder(temp), reader);
    ASSERT_TRUE(server);
    const std::string path = server->socket_path();
    const int fd = connect_to(path);
    send_bytes(fd, "{}\n");
    ASSERT_TRUE(reader->wait_for_waiting(1));
    // The reader is still held and is released only further down, so a stop that waited for
    // running reads would hang here.
    server->stop();
    EXPECT_FALSE(exists(path));
    server->stop(); // nothing more
    reader->release();
    // The reader's "late" is returned after the stop and must not reach the client.
    EXPECT_EQ(read_to_close(fd), "");
    ::close(fd);
    EXPECT_EQ(connect_to(path), -1);
}

TEST(BridgeServer, DroppingTheServerStopsIt) {
    TempFolder temp;
    std::string path;
    {
        auto server = Server::start(private_folder(temp), std::make_shared<RecordingReader>());
        ASSERT_TRUE(server);
        // Copied out, because the path is needed after the server is gone at the end of this
        // scope.
        path = server->socket_path();
    }
    EXPECT_FALSE(exists(path));
}

TEST(BridgeUtf8, AcceptsWellFormedTextOnly) {
    EXPECT_TRUE(valid_utf8(""));
    // One sequence of each length from one to four bytes, ending with F4 8F BF BF, which is
    // U+10FFFF, the highest code point there is.
    EXPECT_TRUE(valid_utf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\xA8\xF4\x8F\xBF\xBF"));
    // In order: a lone continuation byte, a lead byte with nothing after it, three overlong forms
    // (C1 BF is U+007F in two bytes), the surrogate U+DFFF, a five-byte form, and a lead byte
    // followed by an ordinary character.
    for (std::string_view bad : {"\x80", "\xC3", "\xC1\xBF", "\xE0\x9F\xBF", "\xF0\x8F\xBF\xBF",
                                 "\xED\xBF\xBF", "\xF8\x88\x80\x80\x80", "\xC3\x28"})
        EXPECT_FALSE(valid_utf8(bad)) << ::testing::PrintToString(std::string(bad));
}

} // namespace
} // namespace corvella_mcp::bridge
