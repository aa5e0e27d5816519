#include "ai/service.h"

#include "base/text/unicode.h"
#include "base/text/utf8.h"
#include "host/runtime.h"
#include "net/http_client.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <stdexcept>

namespace corvella::ai {

std::string truncate(std::string_view text, std::size_t limit) {
    std::u32string words;
    bool pending_space = false;
    for (char32_t c : text::decode(text)) {
        if (text::is_white_space(c)) {
            pending_space = !words.empty();
            continue;
        }
        if (pending_space)
            words.push_back(U' ');
        pending_space = false;
        words.push_back(c);
    }
    if (words.size() <= limit)
        return text::encode(words);
    words.resize(limit);
    return text::encode(words) + "…";
}

} // namespace corvella::ai

namespace corvella::ai::service {

namespace {

struct AccessSlot {
    std::shared_mutex lock;
    std::optional<Access> access;
};

AccessSlot& access_slot() {
    static AccessSlot slot;
    return slot;
}

struct NetworkSlot {
    std::mutex lock;
    net::Settings settings;
};

NetworkSlot& network_slot() {
    static NetworkSlot slot;
    return slot;
}

bool is_https(std::string_view address) {
    constexpr std::string_view scheme = "https://";
    return address.size() >= scheme.size() && text::ascii_lower(address.substr(0, scheme.size())) == scheme;
}

// A header value may not carry line breaks or other controls: libcurl would send them as they are.
bool sendable_header_value(std::string_view value) {
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7f)
            return false;
    return true;
}

bool in_unit_range(double value) {
    return std::isfinite(value) && value >= 0.0 && value <= 1.0;
}

std::string unicode_slice(const std::u32string& chars, std::size_t from, std::size_t count) {
    return text::encode(std::u32string_view(chars).substr(from, count));
}

} // namespace

void set_server_access(std::optional<Access> access) {
    auto& slot = access_slot();
    std::unique_lock lock(slot.lock);
    if (access && !text::trim(access->server).empty() && !text::trim(access->credential).empty())
        slot.access = std::move(access);
    else
        slot.access.reset();
}

std::optional<Service> Service::configured() {
    std::optional<Access> copy;
    {
        auto& slot = access_slot();
        std::shared_lock lock(slot.lock);
        copy = slot.access;
    }
    if (!copy || !is_https(copy->server))
        return std::nullopt;
    std::string_view base = copy->server;
    while (!base.empty() && base.back() == '/')
        base.remove_suffix(1);
    return Service{std::string(base) + std::string(kPath), std::move(copy->credential)};
}

void set_network(net::Settings settings) {
    auto& slot = network_slot();
    std::lock_guard lock(slot.lock);
    slot.settings = std::move(settings);
}

net::Settings network() {
    auto& slot = network_slot();
    std::lock_guard lock(slot.lock);
    return slot.settings;
}

host::AsyncMutex& exchange_gate() {
    static host::AsyncMutex gate;
    return gate;
}

Json noul_request(std::string_view question, std::string_view yes, std::string_view no, Json candidate) {
    Json request = Json::object();
    request["type"] = "noul";
    Json instructions = Json::object();
    instructions["question"] = question;
    instructions["candidate"] = std::move(candidate);
    instructions["evaluation_policy"] = kPolicy;
    request["instructions"] = std::move(instructions);
    Json criteria = Json::object();
    criteria["true"] = yes;
    criteria["false"] = no;
    request["criteria"] = std::move(criteria);
    return request;
}

Json evaluation_request(std::string_view question, const std::vector<Option>& options, Json candidate) {
    Json request = Json::object();
    request["type"] = "choice";
    Json instructions = Json::object();
    instructions["question"] = question;
    instructions["candidate"] = std::move(candidate);
    instructions["evaluation_policy"] = kPolicy;
    request["instructions"] = std::move(instructions);
    Json criteria = Json::object();
    for (const auto& option : options)
        criteria[option.id] = option.text;
    request["criteria"] = std::move(criteria);
    return request;
}

Json request_body(std::string_view task, Json questions) {
    Json body = Json::object();
    body["model"] = kModel;
    Json text = Json::object();
    text["text"] = task;
    Json state = Json::object();
    state["task"] = std::move(text);
    body["state"] = std::move(state);
    body["questions"] = std::move(questions);
    return body;
}

std::string compact(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

net::HttpRequest post_request(const Service& service, const Json& body) {
    net::HttpRequest request;
    request.method = "POST";
    request.url = service.endpoint;
    request.headers.push_back({"Content-Type", "application/json"});
    request.headers.push_back({"Accept", "application/json"});
    request.headers.push_back({"Authorization", "Bearer " + service.credential});
    request.body = compact(body);
    request.body_limit = kReplyLimit;
    return request;
}

} // namespace

asio::awaitable<std::expected<std::string, std::string>> post(Service service, Json body,
                                                              std::optional<net::Duration> within) {
    if (!is_https(service.endpoint))
        co_return std::unexpected(std::string("ai_unreachable"));
    if (!sendable_header_value(service.credential))
        co_return std::unexpected(std::string("ai_unreachable"));
    auto client = net::http_client(network());
    if (!client)
        co_return std::unexpected(client.error());
    auto request = post_request(service, body);
    using Sent = std::expected<net::HttpResponse, net::HttpFailure>;
    std::move_only_function<Sent()> job = [client = std::move(*client), request = std::move(request)] {
        return client.perform(request);
    };
    auto finished = co_await host::run_blocking<Sent>(std::move(job), within);
    if (!finished)
        co_return std::unexpected(std::string("ai_unreachable"));
    auto& response = *finished;
    if (!response)
        co_return std::unexpected(std::string("ai_unreachable"));
    std::string text = text::to_valid_utf8(response->body);
    if (response->status >= 200 && response->status <= 299)
        co_return text;
    co_return std::unexpected(server_error(text));
}

std::string server_error(std::string_view body) {
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(body);
    } catch (const std::exception&) {
        return "ai_failed";
    }
    if (!value.is_object())
        return "ai_failed";
    auto error = value.find("error");
    if (error == value.end() || !error->is_string())
        return "ai_failed";
    const auto& word = error->get_ref<const std::string&>();
    if (word == "ai_quota" || word == "ai_unavailable" || word == "ai_unreachable" || word == "ai_auth")
        return word;
    return "ai_failed";
}

std::optional<double> Answers::noul(std::string_view id) const {
    auto found = answers_.find(id);
    if (found == answers_.end() || found->second.type != "noul" || !found->second.noul)
        return std::nullopt;
    if (!in_unit_range(*found->second.noul))
        return std::nullopt;
    return found->second.noul;
}

std::optional<Choice> Answers::choice(std::string_view id) const {
    auto found = answers_.find(id);
    if (found == answers_.end())
        return std::nullopt;
    const Answer& answer = found->second;
    if (answer.type != "choice" || !answer.choice || !answer.confidence || !in_unit_range(*answer.confidence))
        return std::nullopt;
    return Choice{*answer.choice, *answer.confidence};
}

namespace {

struct Unreadable : std::runtime_error {
    Unreadable() : std::runtime_error("unreadable AI reply") {}
};

// Watches the parse for keys that must not repeat: "model" and "answers" of the reply object, and
// the four keys of each answer object. nlohmann keeps the last of repeated keys, which is what a
// question id given twice needs, but would hide the others.
class DuplicateWatch {
public:
    bool operator()(int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        switch (event) {
        case Event::object_start:
        case Event::array_start:
            frames_.push_back(Frame{kind_of_new_frame(event == Event::object_start), {}, {}});
            break;
        case Event::object_end:
        case Event::array_end:
            if (!frames_.empty())
                frames_.pop_back();
            break;
        case Event::key: {
            auto& frame = frames_.back();
            const auto& key = parsed.get_ref<const std::string&>();
            bool watched = (frame.kind == Kind::reply && (key == "model" || key == "answers")) ||
                           (frame.kind == Kind::answer &&
                            (key == "type" || key == "noul" || key == "choice" || key == "confidence"));
            if (watched && !frame.seen.insert(key).second)
                throw Unreadable();
            frame.last_key = key;
            break;
        }
        case Event::value:
            break;
        }
        return true;
    }

private:
    enum class Kind { reply, answers, answer, other };
    struct Frame {
        Kind kind;
        std::set<std::string> seen;
        std::string last_key;
    };

    Kind kind_of_new_frame(bool object) const {
        if (frames_.empty())
            return object ? Kind::reply : Kind::other;
        const Frame& parent = frames_.back();
        if (object && parent.kind == Kind::reply && parent.last_key == "answers")
            return Kind::answers;
        if (object && parent.kind == Kind::answers)
            return Kind::answer;
        return Kind::other;
    }

    std::vector<Frame> frames_;
};

std::optional<double> optional_number(const nlohmann::json& value) {
    if (value.is_null())
        return std::nullopt;
    if (!value.is_number())
        throw Unreadable();
    return value.get<double>();
}

std::optional<std::string> optional_text(const nlohmann::json& value) {
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        throw Unreadable();
    return value.get<std::string>();
}

Answer read_answer(const nlohmann::json& value) {
    Answer answer;
    if (value.is_object()) {
        auto type = value.find("type");
        if (type == value.end() || !type->is_string())
            throw Unreadable();
        answer.type = type->get<std::string>();
        if (auto noul = value.find("noul"); noul != value.end())
            answer.noul = optional_number(*noul);
        if (auto choice = value.find("choice"); choice != value.end())
            answer.choice = optional_text(*choice);
        if (auto confidence = value.find("confidence"); confidence != value.end())
            answer.confidence = optional_number(*confidence);
        return answer;
    }
    // By position: type, noul, choice, confidence; the last three may be left off.
    if (value.is_array() && !value.empty() && value.size() <= 4) {
        if (!value[0].is_string())
            throw Unreadable();
        answer.type = value[0].get<std::string>();
        if (value.size() > 1)
            answer.noul = optional_number(value[1]);
        if (value.size() > 2)
            answer.choice = optional_text(value[2]);
        if (value.size() > 3)
            answer.confidence = optional_number(value[3]);
        return answer;
    }
    throw Unreadable();
}

// Deep nesting is refused before nlohmann's recursive destructor could meet it.
constexpr int kMaxDepth = 64;

} // namespace

std::expected<Reply, std::string> read_reply(std::string_view text) {
    const std::unexpected<std::string> unreadable(std::string("ai_failed"));
    try {
        DuplicateWatch watch;
        int too_deep = 0;
        nlohmann::json value = nlohmann::json::parse(
            text, [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
                if (depth > kMaxDepth)
                    ++too_deep;
                if (too_deep)
                    throw Unreadable();
                return watch(depth, event, parsed);
            });
        if (!value.is_object())
            return unreadable;
        Reply reply{std::string(kModel), {}};
        if (auto model = value.find("model"); model != value.end()) {
            if (auto name = optional_text(*model))
                reply.model = *name;
        }
        if (auto answers = value.find("answers"); answers != value.end()) {
            if (!answers->is_object())
                return unreadable;
            std::map<std::string, Answer, std::less<>> read;
            for (const auto& [id, answer] : answers->items())
                read[id] = read_answer(answer);
            reply.answers = Answers(std::move(read));
        }
        return reply;
    } catch (const std::exception&) {
        return unreadable;
    }
}

asio::awaitable<std::expected<Reply, std::string>> ask(Service service, std::string task, Json questions,
                                                       std::optional<net::Duration> within) {
    auto body = request_body(task, std::move(questions));
    auto text = co_await post(std::move(service), std::move(body), within);
    if (!text)
        co_return std::unexpected(text.error());
    co_return read_reply(*text);
}

// Excerpts and shortening --------------------------------------------------------------------------

std::uint32_t char_count(std::string_view text) {
    return static_cast<std::uint32_t>(text::decode(text).size());
}

std::vector<std::string> excerpts(std::string_view text) {
    std::u32string chars = text::decode(text);
    std::vector<std::u32string> pieces;
    std::u32string piece;
    for (char32_t c : chars) {
        piece.push_back(c);
        if (c == U'.' || c == U'?' || c == U'!' || c == U'\n') {
            pieces.push_back(std::move(piece));
            piece.clear();
        }
    }
    if (!piece.empty())
        pieces.push_back(std::move(piece));

    constexpr std::size_t chunk = 180;
    std::vector<std::string> found;
    for (const auto& sentence : pieces) {
        for (std::size_t at = 0; at < sentence.size(); at += chunk) {
            std::string part(text::trim(unicode_slice(sentence, at, chunk)));
            if (char_count(part) > 3)
                found.push_back(std::move(part));
        }
    }
    if (found.size() > 4)
        found = {found[0], found[1], found[found.size() - 2], found[found.size() - 1]};
    return found;
}

std::optional<std::string> option_text(std::string_view text, std::size_t index) {
    auto all = excerpts(text);
    if (index >= all.size())
        return std::nullopt;
    return all[index];
}

std::string head_tail(std::string_view text, std::size_t limit) {
    std::u32string chars = text::decode(text);
    if (chars.size() <= limit)
        return std::string(text);
    std::size_t head = 3 * limit / 4;
    std::size_t tail = limit - head - (limit > head ? 1 : 0);
    std::string out = unicode_slice(chars, 0, head);
    if (limit > head)
        out += "…";
    out += unicode_slice(chars, chars.size() - tail, tail);
    return out;
}

} // namespace corvella::ai::service
