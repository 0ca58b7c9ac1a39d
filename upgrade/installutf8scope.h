#ifndef INSTALLUTF8SCOPE_H
#define INSTALLUTF8SCOPE_H

// While it lives, the calling thread converts multibyte text as UTF-8,
// whatever the process locale says. The archive reader turns entry names
// into the locale's encoding and gives up on names it cannot convert, as in
// the plain "C" locale a tool started without a session may run in; file
// names on disk are UTF-8 here as they are for Qt.
class InstallUtf8Scope
{
public:
    InstallUtf8Scope();
    ~InstallUtf8Scope();
    InstallUtf8Scope(const InstallUtf8Scope &) = delete;
    InstallUtf8Scope &operator=(const InstallUtf8Scope &) = delete;

private:
    void *m_previous = nullptr;
    void *m_own = nullptr;
};

#endif
