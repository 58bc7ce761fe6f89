/*
 * Checks that the _cp literal and cp866::to_utf8 convert between encodings.
 */
#include <gtest/gtest.h>
#include "host/cp866.h"
TEST(Cp866, LiteralIsConvertedAtCompileTime) {
    // The _cp suffix must turn the UTF-8 literal into exactly these code-page bytes, already at
    // compile time.
    EXPECT_STREQ("\x8F\xE0\xA8\xA2\xA5\xE2", "Привет"_cp);
    EXPECT_EQ(cp866::to_utf8("\xC9\xCD\xBB"), "╔═╗");
}
