#pragma once

#include "support/net_peers.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace corvella::accounts::testing {

// Environment variables set for one test and put back afterwards. Every test starts from an empty
// config folder, so a developer's own settings file never reaches it.
class Environment {
public:
    Environment() { set("XDG_CONFIG_HOME", config_.path().string()); }
    ~Environment() {
        for (const auto& [name, old] : saved_) {
            if (old)
                ::setenv(name.c_str(), old->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    void set(const std::string& name, const std::string& value) {
        remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        remember(name);
        ::unsetenv(name.c_str());
    }
    // Writes the settings file of the config folder.
    void write_settings(const std::string& text) {
        std::filesystem::create_directories(config_.path() / "com.corvella.app");
        std::ofstream(config_.path() / "com.corvella.app" / "settings.conf") << text;
    }

private:
    void remember(const std::string& name) {
        if (saved_.contains(name))
            return;
        const char* old = std::getenv(name.c_str());
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }

    corvella::testing::TempDir config_;
    std::map<std::string, std::optional<std::string>> saved_;
};

// Client settings of a well-formed build; distinctive, so that a search of captured output finds
// any leak.
inline const std::string google_id =
    "424242424242-q1w2e3r4t5y6u7i8o9p0a1s2d3f4g5h6.apps.googleusercontent.com";
inline const std::string google_secret = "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";
inline const std::string microsoft_id = "0f5c3b1e-7a2d-4c9b-8e6f-1a2b3c4d5e6f";

inline void configure_providers(Environment& env) {
    env.set("CORVELLA_GOOGLE_CLIENT_ID", google_id);
    env.set("CORVELLA_GOOGLE_CLIENT_SECRET", google_secret);
    env.set("CORVELLA_MICROSOFT_CLIENT_ID", microsoft_id);
}

} // namespace corvella::accounts::testing
