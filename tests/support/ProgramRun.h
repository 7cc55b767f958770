#pragma once
// Runs the built kiboro program as a user would from a shell, and reads back what it wrote.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace kiboro::test {

// A file's bytes as they stand; empty when it cannot be read.
inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ProgramRun {
    int exitCode = -1;  // -1 when the program did not end by exiting
    std::string out;
    std::string err;
};

// Runs kiboro with the arguments, each single-quoted, after env (shell words such as "TZ=JST-9"
// or "env -u DISPLAY", or nothing); its output and errors pass through out.txt and err.txt in
// folder.
inline ProgramRun RunKiboro(const std::vector<std::string>& args, const std::filesystem::path& folder,
                            std::string_view env = {}) {
    std::string command(env);
    if (!command.empty()) command += ' ';
    command += "'" KIBORO_BINARY_DIR "/src/app/kiboro'";
    for (const std::string& arg : args) command += " '" + arg + "'";
    const auto out = folder / "out.txt";
    const auto err = folder / "err.txt";
    command += " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    ProgramRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadBytes(out);
    run.err = ReadBytes(err);
    return run;
}

}  // namespace kiboro::test
