// The diskettes of a distribution: their room, and the files on each along
// every road the installer may take through the entries.
#include "kitpack/build_layout.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "host/cp866.h"
#include "host/fs/fat_boot_sector.h"
#include "host/fs/mtools.h"

namespace {

// A diskette being filled.
struct Room {
    // Data clusters already taken on this diskette; it stays 0 under an unlimited geometry,
    // because take adds clusters only when the geometry is limited.
    std::uint64_t clusters = 0;
    // Root directory entries taken, one per file placed; counted even when the geometry is
    // unlimited.
    unsigned entries = 0;
};

// Rounds up to whole clusters: with 512-byte clusters, 1000 bytes take 2 clusters and an empty
// file takes 0.
std::uint64_t clusters_for(const DisketteGeometry& g, std::uint64_t bytes) {
    return (bytes + g.cluster_bytes - 1) / g.cluster_bytes;
}

// A file fits only if both a root entry and its clusters remain; an unlimited geometry takes
// anything.
bool fits(const DisketteGeometry& g, const Room& room, const LayoutFile& f) {
    if (g.unlimited()) return true;
    return room.entries + 1 <= g.root_entries && room.clusters + clusters_for(g, f.size) <= g.clusters;
}

void take(const DisketteGeometry& g, Room& room, const LayoutFile& f) {
    room.entries += 1;
    if (!g.unlimited()) room.clusters += clusters_for(g, f.size);
}

// Rounds up for messages: 1025 bytes read "2 KB".
std::string kb(std::uint64_t bytes) { return std::to_string((bytes + 1023) / 1024) + " KB"; }

}  // namespace

// A size of 0 leaves the default, unlimited geometry. Otherwise it formats a scratch image with
// mformat as kitpack image does and reads the boot sector back with fat_probe, so the room counted
// here is the room the images will have.
bool diskette_geometry(unsigned size_kb, DisketteGeometry& g, std::string& error) {
    g = DisketteGeometry{};
    if (size_kb == 0) return true;
    g.size_kb = size_kb;
    char name[] = "/tmp/kitpack-geometry-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) {
        error = "no scratch file for a diskette image";
        return false;
    }
    // Unlinked at once, so the scratch image goes away when fd is closed, on every return path
    // alike.
    unlink(name);
    // If sizing the file fails, ok is false and the && below skips mformat, so the error reports
    // it through the empty MtoolsResult.
    bool ok = ftruncate(fd, static_cast<off_t>(size_kb) * 1024) == 0;
    MtoolsResult r;
    ok = ok && mtools_run("mformat", {"-i", mtools_image_argument(0), "-f", std::to_string(size_kb), "::"}, fd, r,
                          {"MTOOLS_NO_VFAT=1"}) &&
         r.status == 0;
    FatVolume volume;
    if (ok) {
        auto read_at = [fd](std::uint64_t offset, unsigned char* buf, std::size_t n) {
            return pread(fd, buf, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
        };
        std::string why = fat_probe(std::uint64_t{size_kb} * 1024, read_at, volume);
        if (!why.empty()) {
            error = "mformat made no usable " + std::to_string(size_kb) + " KB diskette: " + why;
            close(fd);
            return false;
        }
    } else {
        error = "mformat cannot make a " + std::to_string(size_kb) + " KB diskette: " + r.complaint();
    }
    close(fd);
    if (!ok) return false;
    // For example, 512-byte sectors with 2 sectors per cluster give 1024-byte clusters.
    g.cluster_bytes = std::uint64_t{volume.bytes_per_sector} * volume.sectors_per_cluster;
    g.clusters = volume.clusters;
    g.root_entries = volume.root_entries;
    return true;
}

// Disk 1's own files fill the first room before anything else. The other files are then placed one
// by one in entry order. Each road keeps the diskette it would have in the drive, which bounds
// where the next file it meets may go.
bool lay_out_diskettes(const DisketteGeometry& g, const std::vector<LayoutFile>& disk1_own,
                       const std::vector<LayoutFile>& files, const std::vector<LayoutRoad>& roads, Layout& layout,
                       std::string& error) {
    const std::string diskette = std::to_string(g.size_kb) + " KB diskette";
    const std::string holds = g.unlimited() ? std::string()
                                            : " (it holds " + kb(g.clusters * g.cluster_bytes) + " in " +
                                                  std::to_string(g.root_entries) + " root entries)";
    std::vector<Room> rooms(1);
    for (const LayoutFile& f : disk1_own) {
        if (!fits(g, rooms[0], f)) {
            error = "disk 1's own files (start.exe, the descriptions, scen.set, disk1-files) do not fit a " + diskette +
                    holds;
            return false;
        }
        take(g, rooms[0], f);
    }
    // Every file reads 0 until its turn comes and it is placed.
    layout.disk_of.assign(files.size(), 0);

    // Where each road stands: the diskette in the drive.
    std::vector<int> drive(roads.size(), 1);
    // For each file, the step of each road that meets it (or none).
    std::vector<std::vector<const LayoutStep*>> met(files.size(), std::vector<const LayoutStep*>(roads.size()));
    // If a road meets the same file twice, its later step is the one kept.
    for (std::size_t r = 0; r < roads.size(); ++r)
        for (const LayoutStep& s : roads[r].steps) met[static_cast<std::size_t>(s.file)][r] = &s;

    for (std::size_t i = 0; i < files.size(); ++i) {
        const LayoutFile& f = files[i];
        // last is the number of diskettes begun so far, and last + 1 would begin a new one.
        const int last = static_cast<int>(rooms.size());
        // A file the installer takes without asking must be on the diskette
        // in the drive; one it looks for may also be on the next.
        int exact = f.disk1 ? 1 : 0;
        std::string exact_why = f.disk1 ? "disk1 = true" : "";
        // A looked-for file must lie on a road's drive diskette or the next one. The bounds
        // intersect these ranges over all roads: roads standing at disks 2 and 3 give low 3 and
        // high 3.
        int low = 1, high = last + 1;
        std::string high_road;
        for (std::size_t r = 0; r < roads.size(); ++r) {
            const LayoutStep* s = met[i][r];
            if (!s) continue;
            // A step that is neither looked for nor used puts no bound on the file.
            if (!s->looked_for && s->used) {
                if (exact && exact != drive[r]) {
                    error = f.name + " is taken without a diskette request from disk " + std::to_string(drive[r]) +
                            " (" + roads[r].name + ") and from disk " + std::to_string(exact) + " (" + exact_why +
                            "); no diskette serves both: change the order of the entries or the variants";
                    return false;
                }
                exact = drive[r];
                exact_why = roads[r].name + ", which takes it from the drive without a diskette request";
            } else if (s->looked_for) {
                low = std::max(low, drive[r]);
                // high_road names the road that set the tightest upper bound, for the message
                // below.
                if (drive[r] + 1 < high) {
                    high = drive[r] + 1;
                    high_road = roads[r].name;
                }
            }
        }
        std::vector<int> candidates;
        if (f.new_disk) {
            if (exact) {
                error = f.name + " begins a new diskette (new-disk = true), and must be on disk " +
                        std::to_string(exact) + " (" + exact_why + ")";
                return false;
            }
            candidates = {last + 1};
        } else if (exact) {
            candidates = {exact};
        } else {
            // A free file goes on the diskette being filled if it fits there, else on a fresh one;
            // earlier diskettes are never reopened.
            candidates = {last, last + 1};
        }
        int chosen = 0;
        bool room_lacking = false;
        for (int c : candidates) {
            if (c < low || c > high) continue;
            // A fresh diskette is refused only when the file alone exceeds a whole diskette, which
            // no order of entries can cure.
            if (c == last + 1) {
                Room fresh;
                if (!fits(g, fresh, f)) {
                    error = f.name + ": " + std::to_string(f.size) + " bytes fit no " + diskette + holds;
                    return false;
                }
                chosen = c;
                break;
            }
            if (fits(g, rooms[static_cast<std::size_t>(c - 1)], f)) {
                chosen = c;
                break;
            }
            // Marks that a diskette within the bounds was too full, which tells "is full" apart
            // from a road having moved past it.
            room_lacking = true;
        }
        if (!chosen) {
            if (exact && room_lacking)
                error = f.name + " must be on disk " + std::to_string(exact) + " (" + exact_why + "), and disk " +
                        std::to_string(exact) + " is full";
            else if (exact)
                error = f.name + " must be on disk " + std::to_string(exact) + " (" + exact_why +
                        "), but a road that looks for it has gone on to a later diskette";
            else if (f.new_disk)
                error = f.name + " begins a new diskette (new-disk = true), but in " + high_road +
                        " the installer would not ask for disk " + std::to_string(last + 1) + " there";
            else
                error = f.name + ": in " + high_road + " the installer asks for disk " + std::to_string(high) +
                        " when " + f.name + " is missing, and the files before it fill the diskettes up to disk " +
                        std::to_string(last) + " with files that road does not use; put " + f.name +
                        " before them in the entries, or in its own variant";
            return false;
        }
        if (chosen > last) rooms.emplace_back();
        take(g, rooms[static_cast<std::size_t>(chosen - 1)], f);
        layout.disk_of[i] = chosen;
        // Only roads that look for the file move their drive to its diskette; a road that takes it
        // unasked already had that diskette in the drive.
        for (std::size_t r = 0; r < roads.size(); ++r)
            if (met[i][r] && met[i][r]->looked_for) drive[r] = chosen;
    }
    // rooms began with disk 1, so the count includes it.
    layout.disks = static_cast<int>(rooms.size());
    return true;
}
