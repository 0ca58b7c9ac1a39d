#ifndef FIRSTPAINTWATCH_H
#define FIRSTPAINTWATCH_H

#include <QString>

typedef struct _XDisplay Display;

// Launches a program and measures, from the X server's side, how long it
// takes to show its first window: from just before the program is spawned
// until the server reports the first drawing (a DAMAGE notification) into
// a mapped top-level window whose _NET_WM_PID is that program's. The
// program needs no cooperation and prints nothing; it is ended with SIGTERM
// as soon as its window has been painted.
class FirstPaintWatch
{
public:
    FirstPaintWatch();
    ~FirstPaintWatch();
    FirstPaintWatch(const FirstPaintWatch &) = delete;
    FirstPaintWatch &operator=(const FirstPaintWatch &) = delete;

    // Empty when the display is open and has the DAMAGE extension.
    QString problem() const { return m_problem; }

    // Milliseconds, or a negative number when nothing was painted within
    // timeoutMs or the program could not be started. mappedMs, if given,
    // receives when that window was mapped.
    double launchToFirstPaint(const QString &program, const QString &workingDir, int timeoutMs,
                              double *mappedMs = nullptr);

private:
    Display *m_display = nullptr;
    int m_damageEventBase = 0;
    unsigned long m_pidAtom = 0;
    QString m_problem;
};

#endif
