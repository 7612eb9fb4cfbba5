#include "FuzzSupport.h"

#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {
// An error or warning logged while reading outside input is a fault: the
// window would show it in a message box, and the command line print a
// sentence that names no file.
class FailingLog : public wxLog
{
protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override
    {
        if (level <= wxLOG_Warning)
            FuzzFailed(("logged: " + text).utf8_str(), __FILE__, __LINE__);
    }
};

// wxWidgets' base is set up once per process, as the programs do.
struct Toolkit
{
    Toolkit()
    {
        wxInitialize();
        delete wxLog::SetActiveTarget(new FailingLog);
    }
};

std::filesystem::path Folder()
{
    static const Toolkit toolkit;
    static const std::filesystem::path folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "drelmark-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        const std::filesystem::path made(pattern);
        // The folder goes when the run ends, however many inputs it took.
        static const struct Remover
        {
            std::filesystem::path path;
            ~Remover()
            {
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
            }
        } remover{made};
        return made;
    }();
    return folder;
}
} // namespace

void FuzzFailed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: does not hold: %s\n", file, line, condition);
    std::abort();
}

wxString FuzzFolder()
{
    const std::filesystem::path folder = Folder();
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::remove_all(entry.path());
    return wxString::FromUTF8(folder.string());
}

wxString FuzzFile(const wxString& name, const std::string& bytes)
{
    const std::filesystem::path path = Folder() / std::string(name.utf8_str());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return wxString::FromUTF8(path.string());
}

std::string FileBytes(const wxString& path)
{
    std::ifstream file(std::string(path.utf8_str()), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

FirstLine SplitFirstLine(const std::string& input)
{
    const size_t end = input.find('\n');
    if (end == std::string::npos)
        return {input, {}};
    return {input.substr(0, end), input.substr(end + 1)};
}
