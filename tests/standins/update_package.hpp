#pragma once
// Update packages as the program's build makes them: a gzip-compressed ustar archive of the
// program's folder. The stand-ins' feed serves one; the updater's tests build their own.

#include <string>
#include <vector>

namespace tolvarium::standins {

struct PackageMember {
    std::string path;        // relative, "/"-separated; a trailing "/" makes a folder
    std::string content;     // ignored for folders
    unsigned mode = 0644;
    char type = '0';         // '0' file, '5' folder, '2' symbolic link (content = target)
};

// The .tar.gz bytes of `members`, in order.
std::string make_update_package(const std::vector<PackageMember>& members);

// A package holding an executable "tolvarium" that prints `version` when run, and the file
// "version" that names it (the version the updater installs it as).
std::string program_package(const std::string& version);

}  // namespace tolvarium::standins
