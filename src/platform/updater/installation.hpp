#pragma once
// Where the program's versions live and which one runs:
//
//   ROOT/versions/<version>/...   one folder per installed version, never changed once complete
//   ROOT/current -> versions/<v>  the version that starts (a relative symbolic link)
//
// A new version is unpacked into a private staging folder inside ROOT (same file system), moved
// to its own versions/ folder, and only then made current by renaming a new link over
// "current". Each step leaves either the old version current or the new one complete and
// current, so an interruption never leaves a half-installed program in charge.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tolvarium {

inline constexpr const char* kUpdateInstallFailed = "No se pudo instalar la actualización";
inline constexpr const char* kUpdateProgramMissing = "El paquete de actualización no contiene el programa";

class Installation {
public:
    // `root` holds versions/ and current; `program` is the executable's file name in a version.
    Installation(std::filesystem::path root, std::string program);

    // ROOT for the running executable: the folder above versions/ when the program runs from
    // ROOT/versions/<v>/, else the folder the executable is in.
    static std::filesystem::path root_of_running_program();

    const std::filesystem::path& root() const { return root_; }
    // ROOT/current/<program>: what a restart starts once an update is installed.
    std::filesystem::path current_program() const;
    // The folder "current" points at, or empty when there is none.
    std::filesystem::path current_version_folder() const;

    // A new, empty, owner-only folder in ROOT for one download; the caller removes it.
    std::expected<std::filesystem::path, std::string> make_staging_folder() const;

    // Moves the unpacked version in `unpacked` (inside a staging folder) to versions/<version>
    // (versions/<version>-2, -3 ... when that name is taken) and makes it current. Refuses a
    // folder without an executable <program>.
    std::expected<std::filesystem::path, std::string> install(const std::filesystem::path& unpacked,
                                                              std::string_view version) const;

private:
    std::filesystem::path root_;
    std::string program_;
};

}  // namespace tolvarium
