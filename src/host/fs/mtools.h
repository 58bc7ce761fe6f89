// Running mtools, the host's tools for FAT volumes, on diskette images.
// Always through an argument vector (never a shell) and with an environment
// of our own: the user's ~/.mtoolsrc and settings do not apply, and no file
// name, of the image or in it, can change what a tool does. The image is
// handed to the tool as descriptor 3 and named "/dev/fd/3", so its own path
// is never given to mtools. Used by the drives of the host layer and by
// kitpack.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct MtoolsResult {
    int status = -1;      // the tool's exit status; -1 when it did not run
    std::string out;      // its standard output (UTF-8)
    std::string err;      // its standard error
    // The first line of what the tool said on standard error, or why it
    // did not run, for one line of a message.
    std::string complaint() const;
};

// The -i argument for an image handed over as descriptor 3 whose volume
// starts offset bytes into the file.
std::string mtools_image_argument(std::uint64_t offset);

// The DOS name (CP866, upper case) a host file name has by itself on an
// image, as the host layer lists it: "readme.txt" is README.TXT; "" when
// the name is no valid 8.3 name.
std::string mtools_dos_name(std::string_view host_name);

// Runs tool ("mdir", "mcopy", "mformat", ...) with args after its name;
// image_fd (or -1) becomes its descriptor 3. Short names are read and
// written in code page 866 and the tool's text is UTF-8. extra_env adds
// "NAME=VALUE" settings (MTOOLS_NO_VFAT=1 for kitpack). False when the
// tool could not be started (result.err then says why).
bool mtools_run(const std::string& tool, const std::vector<std::string>& args, int image_fd,
                MtoolsResult& result, const std::vector<std::string>& extra_env = {});
