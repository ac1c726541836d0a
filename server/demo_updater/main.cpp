// ombrix-demo-updater: the update.exe that the reference service offers in its demonstration.
// It changes nothing: it says what it is and exits. When OMBRIX_DEMO_UPDATER_MARK names a file,
// it appends a line there with the folder it ran in, so that a test can see that it ran.

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

int main()
{
    std::puts("ombrix-demo-updater: the demonstration updater of the OMBRIX reference service");
    const char* mark = std::getenv("OMBRIX_DEMO_UPDATER_MARK");
    if (mark == nullptr || *mark == '\0') return 0;
    char folder[PATH_MAX];
    if (::getcwd(folder, sizeof folder) == nullptr) folder[0] = '\0';
    if (std::FILE* file = std::fopen(mark, "a")) {
        std::fprintf(file, "ran in %s\n", folder);
        std::fclose(file);
    }
    return 0;
}
