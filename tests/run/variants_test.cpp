// The scen.set parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cp866.h"
#include "host/kit_format.h"
#include "run/variants.h"
#include "support/kit_files.h"

namespace {

using kit_test::kit_text;
using kit_test::Lines;

// Returns 0 on success, otherwise the number of the first bad line, counted from 1.
int parse(const Lines& lines, VariantList& v) {
    std::string text = kit_text(lines);
    return parse_variants(text.data(), text.size(), v);
}

Lines announcing(int n, int pairs) {
    Lines l = {variants_signature, std::to_string(n)};
    for (int i = 1; i <= pairs; ++i) {
        l.push_back("Вариант " + std::to_string(i));
        l.push_back("V" + std::to_string(i) + ".###");
    }
    return l;
}

TEST(Variants, ReadsLabelsAndFiles) {
    VariantList v;
    ASSERT_EQ(parse({variants_signature, "2", "Новая установка", "NEW.###", "Обновление", "upd.###"}, v), 0);
    ASSERT_EQ(v.count, 2);
    EXPECT_STREQ(v.labels[0], "Новая установка"_cp);
    EXPECT_STREQ(v.files[0], "NEW.###");
    EXPECT_STREQ(v.labels[1], "Обновление"_cp);
    EXPECT_STREQ(v.files[1], "upd.###");
    // Slots past the count stay empty strings.
    EXPECT_STREQ(v.labels[2], "");
}

TEST(Variants, OnlyTheFirstFourAreRead) {
    VariantList v;
    // Six announced, four pairs written: the lines of the others are not needed.
    ASSERT_EQ(parse(announcing(6, 4), v), 0);
    // Six announced, but the list keeps at most four.
    EXPECT_EQ(v.count, 4);
    EXPECT_STREQ(v.files[3], "V4.###");
    ASSERT_EQ(parse(announcing(6, 6), v), 0);
    EXPECT_EQ(v.count, 4);
}

TEST(Variants, DamagedFilesNameTheirFirstBadLine) {
    struct Case { const char* what; int line; Lines lines; };
    Lines long_label = announcing(1, 1);
    long_label[2] = std::string(80, 'L');
    Lines long_file = announcing(2, 2);
    long_file[5] = std::string(40, 'f');
    Lines fits = announcing(1, 1);
    fits[2] = std::string(79, 'L');
    fits[3] = std::string(39, 'f');
    VariantList v;
    ASSERT_EQ(parse(fits, v), 0);
    const Case cases[] = {
        {"description signature", 1, {description_signature, "1", "a", "b"}},
        {"signature in other case", 1, {"kovra-kit-variants-v1", "1", "a", "b"}},
        {"count not a number", 2, {variants_signature, "two", "a", "b"}},
        {"empty count", 2, {variants_signature, "", "a", "b"}},
        {"no variants", 2, announcing(0, 0)},
        {"negative count", 2, announcing(-1, 1)},
        {"label of 80 characters", 3, long_label},
        {"file name of 40 characters", 6, long_file},
        {"fewer pairs than announced", 7, announcing(3, 2)},
        {"empty text", 1, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.lines, v), c.line) << c.what;
}

}  // namespace
