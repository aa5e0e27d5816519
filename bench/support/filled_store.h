#pragma once

// A store on a real database file in a fresh temporary folder, filled once by a batch of SQL: the
// benchmarks measure reads against the page cache and file layout a user's store would have.

#include "storage/storage.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace corvella::bench {

struct FilledStore {
    std::filesystem::path dir;
    std::unique_ptr<storage::Storage> storage;

    explicit FilledStore(const char* fill) {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvella-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        auto connection =
            storage::open_connection((dir / "corvella.sqlite3").string(), storage::kReadWriteFlags);
        if (!connection)
            throw std::runtime_error(connection.error().message());
        auto opened = storage::Storage::from_connection(std::move(*connection));
        if (!opened)
            throw std::runtime_error(opened.error().message());
        storage = std::make_unique<storage::Storage>(std::move(*opened));
        auto filled = storage->transaction([fill](storage::Connection& db) { return db.exec(fill); });
        if (!filled)
            throw std::runtime_error(filled.error().message());
    }
    ~FilledStore() {
        storage.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    FilledStore(const FilledStore&) = delete;
    FilledStore& operator=(const FilledStore&) = delete;
};

} // namespace corvella::bench
