// The snippet of a search hit from the row's text; see search_snippet.h.

#include "storage/search_snippet.h"

#include <algorithm>
#include <cstdint>

namespace corvella::storage::search {

namespace {

// The tokenizer mail_search was made with (migration 6).
constexpr const char* kTokenizerName = "unicode61";
constexpr std::array<const char*, 2> kTokenizerArguments = {"remove_diacritics", "2"};

} // namespace

IndexTokenizer::IndexTokenizer(sqlite3* db) {
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) == SQLITE_OK) {
        sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
        (void)sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    if (api == nullptr || api->iVersion < 2)
        return;
    void* context = nullptr;
    if (api->xFindTokenizer(api, kTokenizerName, &context, &module_) != SQLITE_OK)
        return;
    auto arguments = kTokenizerArguments;
    if (module_.xCreate(context, arguments.data(), static_cast<int>(arguments.size()), &tokenizer_) !=
        SQLITE_OK)
        tokenizer_ = nullptr;
}

IndexTokenizer::~IndexTokenizer() {
    if (tokenizer_ != nullptr)
        module_.xDelete(tokenizer_);
}

std::optional<std::vector<std::string>> IndexTokenizer::query_tokens(std::string_view word) const {
    if (tokenizer_ == nullptr)
        return std::nullopt;
    std::vector<std::string> found;
    auto keep = [](void* into, int flags, const char* token, int size, int, int) -> int {
        if ((flags & FTS5_TOKEN_COLOCATED) == 0)
            static_cast<std::vector<std::string>*>(into)->emplace_back(token, static_cast<std::size_t>(size));
        return SQLITE_OK;
    };
    if (module_.xTokenize(tokenizer_, &found, FTS5_TOKENIZE_QUERY | FTS5_TOKENIZE_PREFIX, word.data(),
                          static_cast<int>(word.size()), keep) != SQLITE_OK)
        return std::nullopt;
    return found;
}

bool IndexTokenizer::tokenize(std::string_view text, void* context, TokenCallback on_token) const {
    return tokenizer_ != nullptr && module_.xTokenize(tokenizer_, context, FTS5_TOKENIZE_AUX, text.data(),
                                                      static_cast<int>(text.size()), on_token) == SQLITE_OK;
}

namespace {

struct Span {
    int start = 0; // byte offsets in the column's text
    int end = 0;
};

// One column cut into words: where each word is, the words that begin a sentence, and the words
// that match a term (phrase number and word position, in position order, a word matching two terms
// listed once for each, lower term first: FTS5's order of instances).
struct Column {
    std::vector<Span> words;
    std::vector<int> sentence_starts;
    struct Instance {
        std::size_t phrase = 0;
        int position = 0;
    };
    std::vector<Instance> instances;
    int size = 0; // the column's size in words as the index counts it: none for an unindexed column
};

struct Cutting {
    std::string_view text;
    std::span<const std::string> terms;
    bool indexed = false;
    Column* column = nullptr;
};

// As FTS5's snippet() finds sentences: a word begins one when it is the column's first, or when
// blanks (at least one) and before them a full stop or colon come before it.
bool begins_sentence(std::string_view text, int start) {
    int i = start - 1;
    char last = 0;
    for (; i >= 0; --i) {
        last = text[static_cast<std::size_t>(i)];
        if (last != ' ' && last != '\t' && last != '\n' && last != '\r')
            break;
    }
    return i != start - 1 && (last == '.' || last == ':');
}

int on_word(void* context, int flags, const char* token, int size, int start, int end) {
    if ((flags & FTS5_TOKEN_COLOCATED) != 0)
        return SQLITE_OK;
    auto& cutting = *static_cast<Cutting*>(context);
    Column& column = *cutting.column;
    const int position = static_cast<int>(column.words.size());
    if (position == 0 || begins_sentence(cutting.text, start))
        column.sentence_starts.push_back(position);
    column.words.push_back({start, end});
    if (cutting.indexed) {
        const std::string_view word(token, static_cast<std::size_t>(size));
        for (std::size_t phrase = 0; phrase < cutting.terms.size(); ++phrase)
            if (word.starts_with(cutting.terms[phrase]))
                column.instances.push_back({phrase, position});
    }
    return SQLITE_OK;
}

// snippet()'s score of the `words` words from `from` in `column`: a thousand for each term first
// seen there, one for each further match; and where a window of that many words would start to
// centre the matches, kept inside the column.
struct Score {
    int score = 0;
    int start = 0;
};

// The matches are in position order, so only those inside the window are visited; a bit for each
// term (kMaxSnippetTerms at most) tells which were seen.
Score score_window(const Column& column, int from, int words) {
    std::uint32_t seen = 0;
    Score scored;
    int first = -1;
    int last = 0;
    const std::int64_t end = static_cast<std::int64_t>(from) + words;
    auto instance = std::ranges::lower_bound(column.instances, from, {}, &Column::Instance::position);
    for (; instance != column.instances.end() && instance->position < end; ++instance) {
        const std::uint32_t bit = std::uint32_t{1} << instance->phrase;
        scored.score += (seen & bit) != 0 ? 1 : 1000;
        seen |= bit;
        if (first < 0)
            first = instance->position;
        last = instance->position + 1;
    }
    std::int64_t start = first - (words - (last - first)) / 2;
    if (start + words > column.size)
        start = column.size - words;
    if (start < 0)
        start = 0;
    scored.start = static_cast<int>(start);
    return scored;
}

// snippet()'s marking of the chosen window: the words from `start` to `start + words - 1`, each
// match between the marks, an ellipsis before when the window does not start the column and after
// when it ends before the column does.
std::string marked(std::string_view text, const Column& column, int start, const SnippetShape& shape) {
    std::string out;
    if (start > 0)
        out += shape.ellipsis;
    const int range_end = start + shape.words - 1;
    // The matches as FTS5 walks them, overlapping ones (two terms on one word) taken as one.
    std::size_t next = 0;
    int match_start = -1;
    int match_end = -1;
    auto advance = [&] {
        match_start = match_end = -1;
        while (next < column.instances.size()) {
            const int at = column.instances[next].position;
            if (match_start < 0) {
                match_start = match_end = at;
            } else if (at <= match_end) {
                match_end = std::max(match_end, at);
            } else {
                break;
            }
            ++next;
        }
    };
    advance();
    while (match_start >= 0 && match_start < start)
        advance();
    auto copy = [&](int from, int to) {
        out.append(text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
    };
    int copied = 0;
    bool open = false;
    for (int position = start; position <= range_end && position < static_cast<int>(column.words.size());
         ++position) {
        const Span word = column.words[static_cast<std::size_t>(position)];
        if (start > 0 && position == start)
            copied = word.start;
        if (open && (position <= match_start || match_start < 0) && word.start > copied) {
            out += shape.close;
            open = false;
        }
        if (position == match_start && !open) {
            copy(copied, word.start);
            out += shape.open;
            copied = word.start;
            open = true;
        }
        if (position == match_end) {
            if (!open) {
                out += shape.open;
                open = true;
            }
            copy(copied, word.end);
            copied = word.end;
            advance();
        }
        if (position == range_end) {
            if (open) {
                if (match_start >= 0 && position >= match_start) {
                    copy(copied, word.end);
                    copied = word.end;
                }
                out += shape.close;
                open = false;
            }
            copy(copied, word.end);
            copied = word.end;
        }
    }
    if (open)
        out += shape.close;
    if (range_end >= column.size - 1)
        copy(copied, static_cast<int>(text.size()));
    else
        out += shape.ellipsis;
    return out;
}

} // namespace

std::optional<std::string> snippet(const IndexTokenizer& tokenizer,
                                   const std::array<std::string, kIndexColumns>& columns,
                                   std::span<const std::string> terms, const SnippetShape& shape) {
    if (terms.size() > kMaxSnippetTerms)
        return std::nullopt;
    std::array<Column, kIndexColumns> cut;
    for (std::size_t i = 0; i < kIndexColumns; ++i) {
        Cutting cutting{columns[i], terms, kIndexedColumns[i], &cut[i]};
        if (!tokenizer.tokenize(columns[i], &cutting, on_word))
            return std::nullopt;
        cut[i].size = kIndexedColumns[i] ? static_cast<int>(cut[i].words.size()) : 0;
    }

    // Every match is tried as the start of a window, centred on what it holds, and so is the start
    // of its sentence (worth a bonus); the first best score wins, first column first.
    std::size_t best_column = 0;
    int best_start = 0;
    int best_score = 0;
    for (std::size_t i = 0; i < kIndexColumns; ++i) {
        const Column& column = cut[i];
        for (const auto& instance : column.instances) {
            const Score centred = score_window(column, instance.position, shape.words);
            if (centred.score > best_score) {
                best_score = centred.score;
                best_column = i;
                best_start = centred.start;
            }
            if (column.sentence_starts.empty() || column.size <= shape.words)
                continue;
            // The last sentence starting at or before the match (the column's first word starts one).
            const int sentence_start =
                *(std::ranges::upper_bound(column.sentence_starts, instance.position) - 1);
            if (sentence_start >= instance.position)
                continue;
            const int score =
                score_window(column, sentence_start, shape.words).score + (sentence_start == 0 ? 120 : 100);
            if (score > best_score) {
                best_score = score;
                best_column = i;
                best_start = sentence_start;
            }
        }
    }
    return marked(columns[best_column], cut[best_column], best_start, shape);
}

} // namespace corvella::storage::search
