#include <cstdio>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Another user's program at a reader's socket, for the single-instance
// tests; run through setpriv as that user.
//
//   socketsquatter listen PATH     binds PATH open to everyone, prints
//                                  "ready", then answers every request as a
//                                  running reader would, printing "got BOOK"
//   socketsquatter send PATH BOOK  hands BOOK over as a later start would and
//                                  prints "answered" or "not answered"
namespace {

sockaddr_un addressOf(const char *path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof(address.sun_path) - 1);
    return address;
}

int listenAt(const char *path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(path);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0 || ::listen(fd, 8) != 0) {
        std::perror("bind");
        return 1;
    }
    ::chmod(path, 0777);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        const int client = ::accept(fd, nullptr, nullptr);
        if (client < 0)
            continue;
        std::string request;
        char c;
        while (::read(client, &c, 1) == 1 && c != '\0')
            request += c;
        std::printf("got %s\n", request.c_str());
        std::fflush(stdout);
        const char taken = '\1';
        if (::write(client, &taken, 1) != 1)
            std::printf("not told\n");
        ::close(client);
    }
}

int send(const char *path, const char *book)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(path);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        std::printf("cannot connect\n");
        return 0;
    }
    const size_t size = std::strlen(book) + 1;
    if (::write(fd, book, size) != ssize_t(size)) {
        std::printf("cannot send\n");
        return 0;
    }
    char answer = 0;
    const bool answered = ::read(fd, &answer, 1) == 1 && answer == '\1';
    std::printf(answered ? "answered\n" : "not answered\n");
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "listen") == 0)
        return listenAt(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "send") == 0)
        return send(argv[2], argv[3]);
    return 2;
}
