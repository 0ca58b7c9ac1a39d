#include <csignal>
#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::string ownDirectory()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    const std::string path(buffer, length > 0 ? static_cast<size_t>(length) : 0);
    return path.substr(0, path.rfind('/') + 1);
}

std::string version(const std::string &dir)
{
    std::ifstream in(dir + "version.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void log(const std::string &dir, const char *what)
{
    std::ofstream out(dir + "standin.log", std::ios::app);
    out << what << ' ' << ::getpid() << ' ' << version(dir) << '\n';
}

} // namespace

// Stands in for the reader while it is being updated: it logs its start
// with the content of version.txt beside it, ends on SIGTERM only after a
// pause, and logs version.txt again as it leaves, so a test can tell
// whether files were replaced before it had ended. With a file
// "ignore-term" beside it, it does not end on SIGTERM at all.
int main()
{
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigprocmask(SIG_BLOCK, &ending, nullptr);
    const std::string dir = ownDirectory();
    log(dir, "start");
    int signal = 0;
    do
        sigwait(&ending, &signal);
    while (::access((dir + "ignore-term").c_str(), F_OK) == 0);
    ::usleep(400 * 1000);
    log(dir, "exit");
    return 0;
}
