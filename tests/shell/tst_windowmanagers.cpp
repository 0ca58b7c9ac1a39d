#include "programunderx11.h"
#include "windowmanagerunderx11.h"

#include "book/book.h"
#include "shell/desktoppresence.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The whole program on the desktops people run: openbox, xfwm4 with its
// compositor and fluxbox, each started with the configuration Debian ships.
// Every behaviour below is checked under each of them; xterm stands for the
// program the user types in beside the reader.
class TestWindowManagers : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir books;
    QString bookPath;
    QString typedPath;
    std::unique_ptr<WindowManagerUnderX11> manager;
    std::unique_ptr<QProcess> terminal;
    QString terminalWindow;
    std::unique_ptr<ProgramUnderX11> reader;

    int savedOffset() const
    {
        Book book;
        book.open(bookPath);
        return book.getDefaultOffset();
    }

    bool viewable(const QString &window) const
    {
        return ProgramUnderX11::run("xwininfo", {"-id", window}).contains("IsViewable");
    }

    static QString activeWindow()
    {
        return ProgramUnderX11::xdotool({"getactivewindow"}).trimmed();
    }

    static QString visibleWindow(const QString &name)
    {
        return ProgramUnderX11::xdotool({"search", "--onlyvisible", "--name", name}).trimmed();
    }

    // Where the keyboard is, for a failure to show.
    static QByteArray focusedName()
    {
        return ProgramUnderX11::xdotool({"getwindowfocus", "getwindowname"}).trimmed().toUtf8();
    }

    QString typed() const
    {
        QFile file(typedPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Keys typed now go where the keyboard is; the terminal writes what
    // reaches it into a file.
    void typeIntoTerminal(const QString &word)
    {
        ProgramUnderX11::xdotool({"type", "--delay", "20", word + "\n"});
    }

    static void key(const QString &keys)
    {
        ProgramUnderX11::xdotool({"key", keys});
    }

    // A fresh settings file, as a new user has, but for the book and the
    // options given.
    void startReader(const QVariantMap &options = {})
    {
        QFile::remove(books.filePath("novel.bmk"));
        reader = std::make_unique<ProgramUnderX11>();
        {
            const auto ini = reader->settings();
            ini->setValue("window/rememberWin", true);
            ini->setValue("window/rect", QRect(100, 100, 400, 300));
            ini->setValue("window/openLastFile", true);
            ini->setValue("fileHistory", QStringList{bookPath});
            for (auto option = options.cbegin(); option != options.cend(); ++option)
                ini->setValue(option.key(), option.value());
        }
        QVERIFY(reader->start());
        QTRY_VERIFY(QFile::exists(books.filePath("novel.bmk")));
        // The global keys are bound once the first page has painted; the
        // notice of the defaults the desktop holds follows at once.
        QTRY_VERIFY(!visibleWindow("^提示$").isEmpty());
    }

private slots:
    void initTestCase_data()
    {
        QTest::addColumn<QString>("windowManager");
        // The global keys that serve with a fresh settings file: the
        // defaults where the desktop leaves them free, else the fallbacks.
        QTest::addColumn<QString>("nextKey");
        QTest::addColumn<QString>("hideKey");
        QTest::addColumn<QString>("showKey");
        // fluxbox takes a window out of its pager only as it maps it: asked
        // later, it drops the state from the window's list.
        QTest::addColumn<bool>("pagerFollowsRequests");
        QTest::newRow("openbox") << "openbox" << "ctrl+alt+Next" << "ctrl+alt+z" << "ctrl+alt+w" << true;
        QTest::newRow("xfwm4 with compositor") << "xfwm4" << "ctrl+alt+Next" << "ctrl+alt+z" << "ctrl+alt+w" << true;
        QTest::newRow("fluxbox") << "fluxbox" << "ctrl+alt+Next" << "ctrl+alt+Down" << "ctrl+alt+Up" << false;
    }

    void init()
    {
        QFETCH_GLOBAL(QString, windowManager);
        manager = std::make_unique<WindowManagerUnderX11>(windowManager);
        QVERIFY2(manager->isReady(), qPrintable(windowManager));
        if (windowManager == QLatin1String("xfwm4"))
            QVERIFY(WindowManagerUnderX11::isCompositing());

        bookPath = books.filePath("novel.txt");
        QFile::remove(books.filePath("novel.bmk"));
        QFile file(bookPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int line = 0; line < 400; ++line)
            file.write(QString("　　第%1行，窗口里一页放不下这么多的文字。\n").arg(line).toUtf8());
        file.close();
        typedPath = books.filePath("typed.txt");
        QFile::remove(typedPath);

        terminal = std::make_unique<QProcess>();
        terminal->start("xterm", {"-geometry", "80x10+700+500", "-T", "otherclient", "-e", "sh", "-c",
                                  QString("cat > '%1'").arg(typedPath)});
        QVERIFY(terminal->waitForStarted(5000));
        QTRY_VERIFY(!(terminalWindow = visibleWindow("^otherclient$")).isEmpty());
        ProgramUnderX11::xdotool({"windowactivate", "--sync", terminalWindow});
        QTRY_COMPARE(activeWindow(), terminalWindow);

        startReader();
    }

    void cleanup()
    {
        reader.reset();
        if (terminal) {
            terminal->kill();
            terminal->waitForFinished(3000);
        }
        terminal.reset();
        manager.reset();
    }

    // What counts is where the letters go: fluxbox names a window that
    // never took the focus as the active one all the same.
    void startingLeavesTheKeyboardWithTheOtherProgram()
    {
        typeIntoTerminal("first");
        QTRY_VERIFY2(typed() == QStringLiteral("first\n"), focusedName().constData());
    }

    void globalKeysServeOutOfTheBoxAndLeaveTheKeyboard()
    {
        QFETCH_GLOBAL(QString, nextKey);
        QFETCH_GLOBAL(QString, hideKey);
        QFETCH_GLOBAL(QString, showKey);
        key(nextKey);
        QTRY_VERIFY(savedOffset() > 0);

        key(hideKey);
        QTRY_VERIFY(!viewable(reader->window()));
        key(showKey);
        QTRY_VERIFY(viewable(reader->window()));
        // Centred in the room the desktop leaves (fluxbox keeps its tool bar
        // out of it), it does not take the keyboard either.
        const QStringList area = ProgramUnderX11::run("xprop", {"-root", "_NET_WORKAREA"})
                                     .section('=', 1).split(',');
        QVERIFY(area.size() >= 4);
        const QRect workArea(area.at(0).trimmed().toInt(), area.at(1).trimmed().toInt(),
                             area.at(2).trimmed().toInt(), area.at(3).trimmed().toInt());
        key("ctrl+alt+n");
        const QPoint centred((workArea.left() + workArea.right()) / 2 - 200,
                             (workArea.top() + workArea.bottom()) / 2 - 150);
        QTRY_COMPARE(reader->geometry().topLeft(), centred);
        typeIntoTerminal("kept");
        QTRY_VERIFY2(typed() == QStringLiteral("kept\n"), focusedName().constData());
        QCOMPARE(savedOffset() > 0, true);
    }

    // The notice about keys the desktop holds goes with the window: the
    // hide key is a boss key.
    void theNoticeHidesAndComesBackWithTheWindow()
    {
        QFETCH_GLOBAL(QString, hideKey);
        QFETCH_GLOBAL(QString, showKey);
        QTRY_VERIFY(!visibleWindow("^提示$").isEmpty());
        key(hideKey);
        QTRY_VERIFY(!viewable(reader->window()));
        QTRY_VERIFY(visibleWindow("^提示$").isEmpty());
        key(showKey);
        QTRY_VERIFY(viewable(reader->window()));
        QTRY_VERIFY(!visibleWindow("^提示$").isEmpty());
        typeIntoTerminal("still");
        QTRY_VERIFY2(typed() == QStringLiteral("still\n"), focusedName().constData());
    }

    void edgeResizesAreStored_data()
    {
        QTest::addColumn<QPoint>("grip");
        QTest::addColumn<QRect>("expected");
        // Grips in window coordinates of the 400 x 300 window at (100, 100);
        // every drag goes 72 right and 54 down.
        QTest::newRow("right edge") << QPoint(397, 150) << QRect(100, 100, 472, 300);
        QTest::newRow("bottom edge") << QPoint(200, 297) << QRect(100, 100, 400, 354);
        QTest::newRow("bottom-right corner") << QPoint(397, 297) << QRect(100, 100, 472, 354);
        QTest::newRow("left edge") << QPoint(2, 150) << QRect(172, 100, 328, 300);
        QTest::newRow("top edge") << QPoint(200, 2) << QRect(100, 154, 400, 246);
    }

    void edgeResizesAreStored()
    {
        QFETCH(QPoint, grip);
        QFETCH(QRect, expected);
        QTRY_COMPARE(reader->geometry(), QRect(100, 100, 400, 300));
        moveNoticeAway();
        const QPoint start = QPoint(100, 100) + grip;
        // fluxbox puts the edge under the pointer rather than moving it by
        // the pointer's way: a few pixels either way are the manager's.
        dragBy(start, QPoint(72, 54), expected);
        // What is on the screen is what comes back at the next start.
        QTRY_COMPARE(reader->settings()->value("window/rect").toRect(), reader->geometry());
    }

    // The manager measures the drag from where the button went down.
    void dragMovesTheWholeWay()
    {
        QTRY_COMPARE(reader->geometry(), QRect(100, 100, 400, 300));
        moveNoticeAway();
        dragBy(QPoint(300, 250), QPoint(120, 60), QRect(220, 160, 400, 300));
        QTRY_COMPARE(reader->geometry(), QRect(220, 160, 400, 300));
        QTRY_COMPARE(reader->settings()->value("window/rect").toRect(), QRect(220, 160, 400, 300));
    }

    void desktopPresenceFollowsTheOptions_data()
    {
        QTest::addColumn<bool>("skipTaskbar");
        QTest::addColumn<bool>("allWorkspaces");
        QTest::newRow("neither") << false << false;
        QTest::newRow("not in the task bar") << true << false;
        QTest::newRow("on all workspaces") << false << true;
    }

    // Read by the window manager as it maps the window: at the start and
    // again at every show, as the manager forgets a withdrawn window's state.
    void desktopPresenceFollowsTheOptions()
    {
        QFETCH(bool, skipTaskbar);
        QFETCH(bool, allWorkspaces);
        QFETCH_GLOBAL(QString, hideKey);
        QFETCH_GLOBAL(QString, showKey);
        reader.reset();
        startReader({{"window/skipTaskbar", skipTaskbar}, {"window/allWorkspaces", allWorkspaces}});
        const QString expected = describePresence(skipTaskbar, skipTaskbar, allWorkspaces);
        QTRY_COMPARE(presenceOf(reader->window()), expected);
        key(hideKey);
        QTRY_VERIFY(!viewable(reader->window()));
        key(showKey);
        QTRY_VERIFY(viewable(reader->window()));
        QTRY_COMPARE(presenceOf(reader->window()), expected);
    }

    void desktopPresenceChangesAtOnce_data()
    {
        QTest::addColumn<bool>("skipTaskbar");
        QTest::addColumn<bool>("allWorkspaces");
        QTest::newRow("out of the task bar") << true << false;
        QTest::newRow("on all workspaces") << false << true;
        QTest::newRow("both") << true << true;
    }

    // A window on the screen is the manager's: a change is a request to it.
    void desktopPresenceChangesAtOnce()
    {
        QFETCH(bool, skipTaskbar);
        QFETCH(bool, allWorkspaces);
        QFETCH_GLOBAL(bool, pagerFollowsRequests);
        QWidget window;
        window.setWindowTitle("presence");
        window.setGeometry(300, 300, 200, 100);
        auto *presence = new DesktopPresence(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString id = QString::number(window.winId());
        QTRY_COMPARE(presenceOf(id), describePresence(false, false, false));
        presence->set(skipTaskbar, allWorkspaces);
        QTRY_COMPARE(presenceOf(id), describePresence(skipTaskbar, skipTaskbar && pagerFollowsRequests, allWorkspaces));
        presence->set(false, false);
        QTRY_COMPARE(presenceOf(id), describePresence(false, false, false));
        // Back on the workspace in view.
        QCOMPARE(windowProperty(id, "_NET_WM_DESKTOP"), windowProperty("-root", "_NET_CURRENT_DESKTOP"));
    }

private:
    // The notice about the keys that gave way opens over the window.
    static void moveNoticeAway()
    {
        QString notice;
        QTRY_VERIFY(!(notice = visibleWindow("^提示$")).isEmpty());
        ProgramUnderX11::xdotool({"windowmove", "--sync", notice, "900", "620"});
    }

    static QString describePresence(bool skipTaskbar, bool skipPager, bool allWorkspaces)
    {
        return QString("task bar: %1, pager: %2, workspaces: %3")
            .arg(skipTaskbar ? "skipped" : "listed", skipPager ? "skipped" : "listed", allWorkspaces ? "all" : "one");
    }

    // A property of a window (an id, or "-root") as xprop tells it: the
    // atom names or numbers after the '=', none where the window has no
    // such property.
    static QStringList windowProperty(const QString &window, const char *name)
    {
        const QStringList which = window == "-root" ? QStringList{window} : QStringList{"-id", window};
        const QString line = ProgramUnderX11::run("xprop", which + QStringList{name});
        if (!line.contains('='))
            return {};
        QStringList items = line.section('=', 1).split(',', Qt::SkipEmptyParts);
        for (QString &item : items)
            item = item.trimmed();
        return items;
    }

    static QString presenceOf(const QString &window)
    {
        const QStringList states = windowProperty(window, "_NET_WM_STATE");
        return describePresence(states.contains("_NET_WM_STATE_SKIP_TASKBAR"),
                                states.contains("_NET_WM_STATE_SKIP_PAGER"),
                                windowProperty(window, "_NET_WM_DESKTOP") == QStringList{"4294967295"});
    }

    static QString describe(const QRect &rect)
    {
        return QString("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
    }

    static bool near(const QRect &actual, const QRect &expected)
    {
        return qAbs(actual.left() - expected.left()) <= 3 && qAbs(actual.top() - expected.top()) <= 3
            && qAbs(actual.right() - expected.right()) <= 3 && qAbs(actual.bottom() - expected.bottom()) <= 3;
    }

    // In twelve steps, as a hand moves: each step waits, within a bound,
    // for the window to follow it, since a manager that takes the drag over
    // moves the window only on the pointer's moves after it grabbed it.
    // fluxbox draws an outline and resizes the window only at the release:
    // there the bound paces the hand. The button comes up whatever came of
    // it, so that the next test starts with the button up.
    void dragBy(const QPoint &start, const QPoint &way, const QRect &expected)
    {
        const QRect before = reader->geometry();
        ProgramUnderX11::xdotool({"mousemove", "--sync", QString::number(start.x()), QString::number(start.y())});
        ProgramUnderX11::xdotool({"mousedown", "1"});
        constexpr int steps = 12;
        for (int step = 1; step <= steps; ++step) {
            const QPoint at = start + way * step / steps;
            ProgramUnderX11::xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
            const QRect followed(before.topLeft() + (expected.topLeft() - before.topLeft()) * step / steps,
                                 before.bottomRight() + (expected.bottomRight() - before.bottomRight()) * step / steps);
            (void)QTest::qWaitFor([&] { return near(reader->geometry(), followed); }, 400);
        }
        ProgramUnderX11::xdotool({"mouseup", "1"});
        QTRY_VERIFY2(near(reader->geometry(), expected), qPrintable(describe(reader->geometry())));
    }
};

QTEST_MAIN(TestWindowManagers)
#include "tst_windowmanagers.moc"
