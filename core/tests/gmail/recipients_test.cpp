/*
 * Checks that several address lists, an empty one among them, flatten into one list of lower-cased
 * addresses in their order.
 */
#include "gmail/recipients.h"

#include <gtest/gtest.h>

namespace corvella::gmail::mime {
namespace {

TEST(Recipients, LowerCasedAddressesOfEveryList) {
    const std::vector<std::vector<AddressEntry>> lists = {
        {{std::string("Ana"), std::string("Ana@X.org")}, {std::string("Grupo"), std::nullopt}},
        {},
        {{std::nullopt, std::string(" Bia@Y.ORG ")}, {std::nullopt, std::string("ÉLIA@z.org")}},
    };
    // The group has no address and adds nothing. Blanks are kept, and É stays as it is because
    // only ASCII letters are lowered.
    EXPECT_EQ(recipients(lists), (std::vector<std::string>{"ana@x.org", " bia@y.org ", "Élia@z.org"}));
}

} // namespace
} // namespace corvella::gmail::mime
