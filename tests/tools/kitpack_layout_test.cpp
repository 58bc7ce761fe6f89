// kitpack build's diskette layout: the room of each diskette size as
// mformat makes it, and where each file goes along every road the
// installer may take through the entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kitpack/build_layout.h"

namespace {

// The standard FAT12 diskettes: 512-byte sectors, one boot sector, two
// FATs, the root directory; what is left is data.
TEST(KitpackLayout, DisketteRoomIsThatOfTheStandardFormats) {
    struct Case {
        unsigned kb;
        std::uint64_t cluster, clusters;
        unsigned root;
    };
    for (const Case& c : {Case{360, 1024, 354, 112}, Case{720, 1024, 713, 112}, Case{1200, 512, 2371, 224},
                          Case{1440, 512, 2847, 224}}) {
        DisketteGeometry g;
        std::string error;
        ASSERT_TRUE(diskette_geometry(c.kb, g, error)) << error;
        EXPECT_EQ(g.cluster_bytes, c.cluster) << c.kb;
        EXPECT_EQ(g.clusters, c.clusters) << c.kb;
        EXPECT_EQ(g.root_entries, c.root) << c.kb;
    }
}

// A small diskette: ten clusters of 1 KB and four root entries.
DisketteGeometry small() {
    DisketteGeometry g;
    g.size_kb = 10;
    g.cluster_bytes = 1024;
    g.clusters = 10;
    g.root_entries = 4;
    return g;
}

// Roads for one description over the files in order: a new installation
// (everything looked for) and an update in which files[i] is skipped
// (a new-only archive) or taken from the drive (an update-only one).
enum Rule { always, new_only, update_only };
std::vector<LayoutRoad> roads(const std::vector<Rule>& rules) {
    LayoutRoad fresh{"a new installation", {}}, update{"an update", {}};
    for (int i = 0; i < static_cast<int>(rules.size()); ++i) {
        if (rules[i] != update_only) fresh.steps.push_back({i, true, true});
        update.steps.push_back({i, rules[i] == always, rules[i] != new_only});
    }
    return {fresh, update};
}

struct Case {
    const char* name;
    std::vector<LayoutFile> files;  // after disk 1's own START.EXE (1 KB)
    std::vector<Rule> rules;
    std::vector<int> disks;         // expected; empty: refused
    std::string refusal;            // the start of the reason
};

TEST(KitpackLayout, FilesGoWhereTheInstallerLooksForThem) {
    const Case cases[] = {
        {"clusters fill a diskette", {{"A.LET", 5000}, {"B.LET", 4200}, {"C.LET", 2000}}, {always, always, always},
         {1, 2, 2}, ""},
        {"the root directory fills a diskette",
         {{"A.TXT", 10}, {"B.TXT", 10}, {"C.TXT", 10}, {"D.TXT", 10}, {"E.TXT", 10}},
         {always, always, always, always, always}, {1, 1, 1, 2, 2}, ""},
        {"a file larger than a diskette", {{"BIG.LET", 10241}}, {always}, {}, "BIG.LET: 10241 bytes fit no"},
        {"an update-only archive stays on the diskette in the drive",
         {{"A.LET", 8000}, {"N.LET", 9000}, {"U.LET", 1000}}, {always, new_only, update_only}, {1, 2, 1}, ""},
        {"an update that would skip a diskette",
         {{"A.LET", 8000}, {"N.LET", 9000}, {"M.LET", 9000}, {"B.LET", 100}}, {always, new_only, new_only, always},
         {}, "B.LET: in an update the installer asks for disk 2"},
        {"an update-only archive with no room on the diskette in the drive",
         {{"A.LET", 9000}, {"N.LET", 9000}, {"U.LET", 1000}}, {always, new_only, update_only}, {},
         "U.LET must be on disk 1"},
        {"a new diskette asked for", {{"A.LET", 100}, {"B.LET", 100, false, true}, {"C.LET", 100}},
         {always, always, always}, {1, 2, 2}, ""},
        {"disk 1 asked for after disk 2", {{"A.LET", 100}, {"B.LET", 100, false, true}, {"C.LET", 100, true}},
         {always, always, always}, {}, "C.LET must be on disk 1"},
    };
    for (const Case& c : cases) {
        Layout layout;
        std::string error;
        const bool ok = lay_out_diskettes(small(), {{"START.EXE", 1000, true}}, c.files, roads(c.rules), layout, error);
        if (c.disks.empty()) {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_EQ(error.rfind(c.refusal, 0), 0u) << c.name << ": " << error;
        } else {
            ASSERT_TRUE(ok) << c.name << ": " << error;
            EXPECT_EQ(layout.disk_of, c.disks) << c.name;
            EXPECT_EQ(layout.disks, *std::max_element(c.disks.begin(), c.disks.end())) << c.name;
        }
    }
}

TEST(KitpackLayout, DiskOnesOwnFilesMustFit) {
    Layout layout;
    std::string error;
    std::vector<LayoutFile> own;
    for (const char* name : {"START.EXE", "A.###", "B.###", "SCEN.SET", "X.BAT"}) own.push_back({name, 10, true});
    EXPECT_FALSE(lay_out_diskettes(small(), own, {}, {}, layout, error));
    EXPECT_NE(error.find("disk 1's own files"), std::string::npos) << error;
}

}  // namespace
