// What a drive holds, named for the user of the host: the host directory or
// the diskette image behind the medium in the drive.
#include "host/fs/fs_internal.h"
#include "host/host_internal.h"

std::string host_medium_name(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return {};
    const DriveState& drive = fs_drives[letter - 'A'];
    if (!drive.mapped) return {};
    if (drive.medium >= drive.media.size()) return "no medium";
    const Medium& medium = drive.media[drive.medium];
    if (medium.image) return "the diskette image " + fs_image_file(*medium.image);
    if (medium.root.empty()) return "no medium";
    return "the host directory " + medium.root;
}
