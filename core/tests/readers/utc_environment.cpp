// Every test of this suite runs with TZ pinned to UTC unless it pins another zone itself, so no
// result depends on the machine's zone.
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace utc_environment {
namespace {

class UtcEnvironment : public testing::Environment {
public:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};

[[maybe_unused]] testing::Environment* const utc_environment =
    testing::AddGlobalTestEnvironment(new UtcEnvironment);

} // namespace
} // namespace utc_environment
