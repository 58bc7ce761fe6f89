// Description and variant files through the real installer: which
// description is read, the variant list, and the runs that end on a bad or
// missing file without writing anything.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/cp866.h"
#include "host/kit_format.h"
#include "support/kit_files.h"

namespace {

using namespace kit_test;

// Builds a description with the given title in its second line; all other lines are the same fixed
// values for every test, so only the title tells one description from another on the screen.
Lines description(const std::string& title) {
    return {description_signature, title, "900", "600", "4", "stand55b.dbf", "0", "2",
            "\\KOVRA", "kovra.let", "1", "16384", "0", "-", "kovra.srv", "version", "1"};
}

// Builds a SCEN.SET text: the signature, then the announced number of variants, then label and
// file-name lines in pairs. The announced count is passed separately from the pairs, so a case can
// announce 0 while still listing one pair.
Lines variants(const Lines& pairs, int announced) {
    Lines l = {variants_signature, std::to_string(announced)};
    l.insert(l.end(), pairs.begin(), pairs.end());
    return l;
}

// Every file under a directory with its content, to show that nothing changed.
std::map<std::string, std::string> tree(const fs::path& root) {
    // Keys are paths relative to root and values are file contents or "<dir>", so comparing two
    // maps catches any file or directory that was added, removed or changed.
    std::map<std::string, std::string> files;
    for (auto& e : fs::recursive_directory_iterator(root))
        files[fs::relative(e.path(), root).string()] = e.is_regular_file() ? read_file(e.path()) : "<dir>";
    return files;
}

// One temporary directory holds A:, C: and the installer's work directory. Both drive directories
// are created empty, so tree(c()) is empty until the installer writes to C:.
struct Kit {
    TempDir dir;
    fs::path a() const { return dir / "a"; }
    fs::path c() const { return dir / "c"; }
    Kit() {
        fs::create_directories(a());
        fs::create_directories(c());
    }
    void put(const std::string& name, const std::string& data) const { write_file(a() / name, data); }
    // Any extra options go after the two --drive mappings.
    RunResult run(const std::string& keys, std::vector<std::string> extra = {}) const {
        std::vector<std::string> options = {"--drive", "A:=" + a().string(), "--drive", "C:=" + c().string()};
        options.insert(options.end(), extra.begin(), extra.end());
        return run_start(options, keys, dir / "work");
    }
};

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// With no SCEN.SET, no variant list is shown, and the first screen's title line shows the
// description from A.###.
TEST(Variants, TwoDescriptionsWithoutScenSetReadTheFirstFound) {
    Kit kit;
    kit.put("A.###", scrambled_kit_text(description("Первый комплект")));
    kit.put("B.###", scrambled_kit_text(description("Второй комплект")));
    RunResult r = kit.run("F10 F10 F10");
    auto screens = r.screens();
    ASSERT_FALSE(screens.empty()) << r.err;
    EXPECT_TRUE(contains(screen_line(screens[0], 1), "Первый комплект")) << screens[0];
    EXPECT_FALSE(contains(screens[0], "Выберите нужный вариант установки"));
}

// Six variants are offered, but only the first four labels may appear. Esc on the list must end
// the run with status 0 after a single screen.
TEST(Variants, ListShowsTheFirstFourAndEscapeEndsWithNothingWritten) {
    Kit kit;
    Lines pairs;
    for (int i = 1; i <= 6; ++i) {
        pairs.push_back("Вариант номер " + std::to_string(i));
        pairs.push_back("V" + std::to_string(i) + ".###");
        kit.put("V" + std::to_string(i) + ".###", scrambled_kit_text(description("Комплект " + std::to_string(i))));
    }
    kit.put("SCEN.SET", scrambled_kit_text(variants(pairs, 6)));
    // Snapshot of A: taken before the run, compared at the end to show the kit was left untouched.
    auto a_before = tree(kit.a());
    RunResult r = kit.run("Esc");
    EXPECT_EQ(r.status, 0) << r.err;
    auto screens = r.screens();
    ASSERT_EQ(screens.size(), 1u) << r.err;
    EXPECT_TRUE(contains(screens[0], "Выберите нужный вариант установки :"));
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(contains(screens[0], "Вариант номер " + std::to_string(i))) << i;
    for (int i = 5; i <= 6; ++i) EXPECT_FALSE(contains(screens[0], "Вариант номер " + std::to_string(i))) << i;
    EXPECT_TRUE(contains(screen_line(screens[0], 24), "F10.Выход"));
    // The panel, cell for cell: the heading, four labels of 15 characters in
    // two columns (screen columns 7 and 25) with the bar on the first, the
    // shadow, and the row-24 window with its key name.
    const std::string& s = screens[0];
    // Attribute dumps come one per screen dump, so index 0 matches screens[0].
    auto attr_dumps = r.attrs();
    ASSERT_FALSE(attr_dumps.empty());
    const std::string& a = attr_dumps[0];
    // The heading starts at row 15, column 9 and is 35 cells wide. The cell just left of it, at
    // column 8, is checked on its own.
    EXPECT_EQ(dump_cells(s, 15, 9, 35), "Выберите нужный вариант установки :");
    EXPECT_EQ(dump_attr(a, 15, 9), 0x3E);
    EXPECT_EQ(dump_attr(a, 15, 8), 0x37);
    // The frame spans columns 5 to 47 (43 cells) on rows 13 and 21.
    EXPECT_EQ(dump_cells(s, 13, 5, 43), "╔" + std::string("═════════════════════════════════════════") + "╗");
    EXPECT_EQ(dump_cells(s, 21, 5, 43), "╚" + std::string("═════════════════════════════════════════") + "╝");
    // Label i sits at (label_rows[i], label_cols[i]). The first label is checked with a different
    // attribute from the other three, because the bar rests on it.
    const int label_rows[] = {17, 17, 18, 18}, label_cols[] = {7, 25, 7, 25};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dump_cells(s, label_rows[i], label_cols[i], 15), "Вариант номер " + std::to_string(i + 1)) << i;
        for (int c = label_cols[i]; c < label_cols[i] + 15; ++c)
            EXPECT_EQ(dump_attr(a, label_rows[i], c), i == 0 ? 0x70 : 0x31) << i << " " << c;
    }
    // Rows 16 and 19, from column 6 through 45, are the panel rows just above and below the two
    // label rows. Each must keep its own attribute across the whole width.
    for (int c = 6; c <= 45; ++c) {
        EXPECT_EQ(dump_attr(a, 19, c), 0x31) << c;
        EXPECT_EQ(dump_attr(a, 16, c), 0x37) << c;
    }
    EXPECT_EQ(dump_attr(a, 17, 46), 0x37);
    // These are the cells the comment above calls the shadow: column 48 from row 14 through 21,
    // and row 21 from column 7 through 47. The corner cells (13,48) and (21,6) are checked
    // separately because their attribute differs.
    for (int r = 14; r <= 21; ++r) EXPECT_EQ(dump_attr(a, r, 48), 0x07) << r;
    EXPECT_EQ(dump_attr(a, 13, 48), 0x13);
    for (int c = 7; c <= 47; ++c) EXPECT_EQ(dump_attr(a, 21, c), 0x03) << c;
    EXPECT_EQ(dump_attr(a, 21, 6), 0x13);
    EXPECT_EQ(dump_cells(s, 24, 71, 9), "F10.Выход");
    // In row 24, only columns 71 to 73 (the three letters "F10") take a different attribute from
    // the rest of the row.
    for (int c = 0; c < 80; ++c) EXPECT_EQ(dump_attr(a, 24, c), c >= 71 && c <= 73 ? 0x4E : 0x4F) << c;
    // Nothing written anywhere; the screen is cleared at the end.
    EXPECT_EQ(tree(kit.a()), a_before);
    EXPECT_TRUE(tree(kit.c()).empty());
    std::string exit_text = read_file(r.dumps / "exit.txt");
    // exit.txt holds only spaces and newlines, which shows a cleared screen.
    EXPECT_EQ(exit_text.find_first_not_of(" \n"), std::string::npos) << exit_text;
}

TEST(Variants, ChosenVariantReplacesTheDescription) {
    Kit kit;
    kit.put("NEW.###", scrambled_kit_text(description("Новая установка")));
    kit.put("UPD.###", scrambled_kit_text(description("Обновление программ")));
    kit.put("SCEN.SET", scrambled_kit_text(variants({"Новая установка программ и справочников", "new.###",
                                                "Обновление программ без справочников", "upd.###"},
                                               2)));
    // Down moves the bar to the second variant and Enter chooses it. The third screen dump then
    // shows that variant's description title instead of either one read before the choice.
    RunResult r = kit.run("Down Enter F10 F10 F10");
    auto screens = r.screens();
    ASSERT_GE(screens.size(), 3u) << r.err;
    EXPECT_TRUE(contains(screen_line(screens[2], 1), "Обновление программ")) << screens[2];
}

// Each kit ends the run with its message at the first key wait and leaves
// both drives as they were.
TEST(Variants, BadFilesEndTheRunWithTheirMessageAndWriteNothing) {
    // Fragments of the two messages; the test only checks that the last screen contains them.
    const std::string damaged_263 = "Невозможно продолжить";
    const std::string no_memory_257 = "не хватает свободной";
    Lines bad_flags = description("Т");
    // The twelfth line, which the case list calls the flag word, is replaced with letters.
    bad_flags[11] = "abc";
    Lines truncated = description("Т");
    // Keeps the first ten of the seventeen description lines.
    truncated.resize(10);
    Lines oversized = description("Т");
    while (oversized.size() < 6600) oversized.push_back("0123456789");  // lines after the key are not read
    Lines pair = {"Вариант", "A.###"};
    // A set announcing one variant, padded later only to push its size over the limit.
    Lines oversized_set = variants(pair, 1);
    while (oversized_set.size() < 6000) oversized_set.push_back("0123456789");  // not read either
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
        std::string message;
        std::vector<std::string> options;
    };
    // All but the memory case expect the same message, whether the description, the SCEN.SET or
    // the chosen variant file is at fault. The memory case uses 3000 lines, below the size limit,
    // and expects the other message when --memory 20 is given.
    const Case cases[] = {
        {"flag word with letters", {{"A.###", scrambled_kit_text(bad_flags)}}, damaged_263, {}},
        {"truncated description", {{"A.###", scrambled_kit_text(truncated)}}, damaged_263, {}},
        {"description above 65525 bytes", {{"A.###", scrambled_kit_text(oversized)}}, damaged_263, {}},
        {"unscrambled description", {{"A.###", kit_text(description("Т"))}}, damaged_263, {}},
        {"no memory for the text",
         {{"A.###", scrambled_kit_text(Lines(oversized.begin(), oversized.begin() + 3000))}}, no_memory_257,
         {"--memory", "20"}},
        {"scen.set with the description signature",
         {{"A.###", scrambled_kit_text(description("Т"))}, {"B.###", scrambled_kit_text(description("Т"))},
          {"SCEN.SET", scrambled_kit_text(description("Т"))}},
         damaged_263, {}},
        {"scen.set announcing no variant",
         {{"A.###", scrambled_kit_text(description("Т"))}, {"B.###", scrambled_kit_text(description("Т"))},
          {"SCEN.SET", scrambled_kit_text(variants(pair, 0))}},
         damaged_263, {}},
        {"scen.set above 65535 bytes",
         {{"A.###", scrambled_kit_text(description("Т"))}, {"B.###", scrambled_kit_text(description("Т"))},
          {"SCEN.SET", scrambled_kit_text(oversized_set)}},
         damaged_263, {}},
        {"chosen variant missing",
         {{"A.###", scrambled_kit_text(description("Т"))}, {"B.###", scrambled_kit_text(description("Т"))},
          {"SCEN.SET", scrambled_kit_text(variants({"Вариант", "MISSING.###"}, 1))}},
         damaged_263, {}},
    };
    for (const Case& c : cases) {
        Kit kit;
        for (auto& [name, data] : c.files) kit.put(name, data);
        auto a_before = tree(kit.a());
        // Three Enters get the run past the first key wait; the message is expected on the last
        // screen dumped.
        RunResult r = kit.run("Enter Enter Enter", c.options);
        // A bad file still ends the run with status 0.
        EXPECT_EQ(r.status, 0) << c.what << r.err;
        auto screens = r.screens();
        ASSERT_FALSE(screens.empty()) << c.what << r.err;
        EXPECT_TRUE(contains(screens.back(), c.message)) << c.what << "\n" << screens.back();
        EXPECT_EQ(tree(kit.a()), a_before) << c.what;
        EXPECT_TRUE(tree(kit.c()).empty()) << c.what;
    }
}

}  // namespace
