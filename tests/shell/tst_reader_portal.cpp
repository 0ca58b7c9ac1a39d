#include "privatesessionbus.h"
#include "programunderx11.h"
#include "standinportal.h"

#include "savedplace.h"

#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// The whole program in a Wayland session whose desktop portal is a stand-in
// on a private session bus. The program runs on the test's own X server, so
// that the X11 grabs it falls back to can be tried as well.
class TestReaderPortal : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir books;
    QString bookPath;
    std::unique_ptr<PrivateSessionBus> bus;
    std::unique_ptr<StandInPortal> portal;
    std::unique_ptr<ProgramUnderX11> reader;

    int savedOffset() const { return savedOffsetIn(bookPath); }

    bool windowViewable() const
    {
        return ProgramUnderX11::run("xwininfo", {"-id", reader->window()}).contains("IsViewable");
    }

    static bool noticeShown()
    {
        return !ProgramUnderX11::xdotool({"search", "--onlyvisible", "--name", "^提示$"}).trimmed().isEmpty();
    }

    void startPortal(const QStringList &arguments)
    {
        portal = std::make_unique<StandInPortal>(QStringLiteral(PORTALSTANDIN), bus->address(), arguments);
        QVERIFY(portal->isReady());
    }

    void startReader()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus->address());
        environment.insert("XDG_SESSION_TYPE", "wayland");
        // No compositor answers there; the session only has to look like Wayland.
        environment.insert("WAYLAND_DISPLAY", QStringLiteral("no-compositor-%1").arg(QCoreApplication::applicationPid()));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        reader->program().setProcessEnvironment(environment);
        QVERIFY(reader->start());
        QTRY_VERIFY(QFile::exists(books.filePath("novel.bmk")));
        // The first page is laid out once the window has painted and the
        // relayout delay has passed; a turn before that has no page to turn.
        QVERIFY(reader->waitForText());
        QCOMPARE(savedOffset(), 0);
    }

    // Starts a portal that leaves the bound shortcuts out of the bind's
    // answer, so that the program asks for them: once it has, it knows its
    // session and its shortcuts and acts on activations.
    void startBoundReader()
    {
        startPortal({"--bind-without-list"});
        startReader();
        QTRY_COMPARE(portal->calls("ListShortcuts").size(), 1);
        QCOMPARE(portal->calls("ListShortcuts").first().value("session").toString(),
                 portal->calls("CreateSession").first().value("session").toString());
    }

private slots:
    void init()
    {
        bookPath = books.filePath("novel.txt");
        QFile::remove(books.filePath("novel.bmk"));
        QVERIFY(ProgramUnderX11::writeLongBook(bookPath));

        bus = std::make_unique<PrivateSessionBus>();
        QVERIFY(!bus->address().isEmpty());
        reader = std::make_unique<ProgramUnderX11>();
        reader->opensAtStart(bookPath);
    }

    void cleanup()
    {
        reader.reset();
        portal.reset();
        bus.reset();
    }

    void bindsEveryGlobalAction()
    {
        startPortal({});
        startReader();
        QTRY_COMPARE(portal->calls("BindShortcuts").size(), 1);

        const QList<QJsonObject> created = portal->calls("CreateSession");
        QCOMPARE(created.size(), 1);
        const QJsonObject options = created.first().value("options").toObject();
        QVERIFY(!options.value("handle_token").toString().isEmpty());
        QVERIFY(!options.value("session_handle_token").toString().isEmpty());

        const QJsonObject bind = portal->calls("BindShortcuts").first();
        QVERIFY2(!bind.contains("badSignature"), qPrintable(bind.value("badSignature").toString()));
        // Bound in the session the portal's answer named.
        QCOMPARE(bind.value("session").toString(), created.first().value("session").toString());
        QCOMPARE(bind.value("parentWindow").toString(), QString());
        QVERIFY(!bind.value("options").toObject().value("handle_token").toString().isEmpty());

        // id -> {description, preferred trigger}: the popup menu's texts
        // where the menu has the action, the defaults as the desktop spells them.
        const QMap<QString, QPair<QString, QString>> expected{
            {"hide", {"隐藏", "CTRL+ALT+Down"}},
            {"show", {"显示窗口", "CTRL+ALT+Up"}},
            {"center_win", {"窗口居中", "CTRL+ALT+n"}},
            {"menu", {"显示菜单", "CTRL+ALT+m"}},
            {"open", {"打开文件", "CTRL+ALT+o"}},
            {"close", {"关闭文件", "CTRL+ALT+c"}},
            {"content", {"目录", "CTRL+ALT+t"}},
            {"bookmark_list", {"书签", "CTRL+ALT+b"}},
            {"add_bookmark", {"添加书签", "CTRL+ALT+v"}},
            {"find", {"查找", "CTRL+ALT+f"}},
            {"back", {"上一页", "CTRL+ALT+Left"}},
            {"next", {"下一页", "CTRL+ALT+Right"}},
            {"back_chapter", {"上一章", "CTRL+ALT+bracketleft"}},
            {"next_chapter", {"下一章", "CTRL+ALT+bracketright"}},
            {"auto_turn", {"自动翻页", "CTRL+ALT+a"}},
            {"preference", {"设置", "CTRL+ALT+p"}},
            {"help", {"帮助", "CTRL+ALT+h"}},
        };
        QMap<QString, QPair<QString, QString>> bound;
        for (const QJsonValue &entry : bind.value("shortcuts").toArray()) {
            const QJsonObject properties = entry.toObject().value("properties").toObject();
            bound.insert(entry.toObject().value("id").toString(),
                         {properties.value("description").toString(), properties.value("preferred_trigger").toString()});
        }
        QCOMPARE(bind.value("shortcuts").toArray().size(), 17);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            QVERIFY2(bound.contains(it.key()), qPrintable(it.key()));
            QCOMPARE(bound.value(it.key()).first, it.value().first);
            QCOMPARE(bound.value(it.key()).second, it.value().second);
        }
        // Everything went through: nothing to tell the user. An activation
        // the program acts on comes after the bind's answer, so by the time
        // the page has turned a notice would be up.
        portal->command("activate next");
        QTRY_VERIFY(savedOffset() > 0);
        QVERIFY(!noticeShown());
    }

    // KDE Plasma 5.27 takes the keys from CreateSession's options only.
    void keysGivenWithTheSessionAreBound()
    {
        startPortal({"--keys-at-session"});
        startReader();
        QTRY_COMPARE(portal->calls("BindShortcuts").size(), 1);
        const QJsonObject created = portal->calls("CreateSession").first();
        QVERIFY2(!created.contains("badSignature"), qPrintable(created.value("badSignature").toString()));
        QCOMPARE(created.value("shortcuts").toArray().size(), 17);

        portal->command("activate next");
        QTRY_VERIFY(savedOffset() > 0);
        portal->command("activate hide");
        QTRY_VERIFY(!windowViewable());
        portal->command("activate show");
        QTRY_VERIFY(windowViewable());
        QVERIFY(!noticeShown());
    }

    // KDE names its set of shortcuts after the session token: another
    // start must find the same set, not make a second one.
    void everyStartUsesTheSameSessionToken()
    {
        startPortal({});
        startReader();
        QTRY_COMPARE(portal->calls("BindShortcuts").size(), 1);
        QProcess &program = reader->program();
        QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
        QTRY_COMPARE(program.state(), QProcess::NotRunning);
        QTRY_COMPARE(portal->calls("Close").size(), 1);

        QVERIFY(reader->start());
        QTRY_COMPARE(portal->calls("BindShortcuts").size(), 2);
        const QList<QJsonObject> created = portal->calls("CreateSession");
        QCOMPARE(created.size(), 2);
        QCOMPARE(created.at(1).value("options").toObject().value("session_handle_token").toString(),
                 created.at(0).value("options").toObject().value("session_handle_token").toString());
    }

    void activationsRunTheirCommands()
    {
        startBoundReader();

        portal->command("activate next");
        QTRY_VERIFY(savedOffset() > 0);
        portal->command("activate back");
        QTRY_COMPARE(savedOffset(), 0);

        portal->command("activate hide");
        QTRY_VERIFY(!windowViewable());
        portal->command("activate show");
        QTRY_VERIFY(windowViewable());
    }

    void theSessionClosesAtTheEnd()
    {
        startBoundReader();
        const QString session = portal->calls("CreateSession").first().value("session").toString();
        QVERIFY(portal->calls("Close").isEmpty());

        QProcess &program = reader->program();
        QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
        QTRY_COMPARE(program.state(), QProcess::NotRunning);
        QCOMPARE(program.exitCode(), 0);
        QTRY_COMPARE(portal->calls("Close").size(), 1);
        QCOMPARE(portal->calls("Close").first().value("session").toString(), session);
    }

    void withoutThePortalTheX11GrabsServe_data()
    {
        QTest::addColumn<QStringList>("portalArguments");
        QTest::addColumn<bool>("asked");
        QTest::newRow("the user says no") << QStringList{"--answer-bind", "1"} << true;
        QTest::newRow("the desktop refuses") << QStringList{"--answer-bind", "2"} << true;
        QTest::newRow("no GlobalShortcuts interface") << QStringList{"--no-interface"} << false;
        // Yes to the bind, and an empty list of what it bound.
        QTest::newRow("the desktop binds nothing") << QStringList{"--bind-nothing"} << true;
    }

    void withoutThePortalTheX11GrabsServe()
    {
        QFETCH(QStringList, portalArguments);
        QFETCH(bool, asked);
        startPortal(portalArguments);
        startReader();
        QTRY_VERIFY(noticeShown());
        if (asked) {
            // The stand-in's report of the bind may still be on its way here.
            QTRY_COMPARE(portal->calls("BindShortcuts").size(), 1);
            // The declined session is not left behind.
            QTRY_COMPARE(portal->calls("Close").size(), 1);
        } else {
            QVERIFY(portal->calls("CreateSession").isEmpty());
        }

        // The X11 grabs took over: the key works while another client has the focus.
        QLineEdit other;
        QVERIFY(ProgramUnderX11::focusOtherClient(other));
        ProgramUnderX11::xdotool({"key", "ctrl+alt+Right"});
        QTRY_VERIFY(savedOffset() > 0);
        QVERIFY(other.text().isEmpty());
    }
};

QTEST_MAIN(TestReaderPortal)
#include "tst_reader_portal.moc"
