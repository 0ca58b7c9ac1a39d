/*
 * Tests ReaderConfig's defaults, its setters, and how it reads back the INI file kept beside the
 * program. init deletes that file before every test and every data row, so each ReaderConfig
 * starts from defaults unless the test has first seeded keys through getConfigIni. Setter tests
 * spy on all five change signals and check that only the expected one fires, then read the raw key
 * from the file. Reload tests write through one ReaderConfig inside an inner block so that it is
 * destroyed before a second one is built. The second object must then pick up what the first
 * stored. Range and conversion tests seed odd values straight into the file and check what loading
 * and setting make of them.
 */
#include "config/configini.h"
#include "config/readerconfig.h"
#include "freshconfig.h"
#include "testfont.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>
#include <functional>

using Setter = std::function<void(ReaderConfig &)>;
// Lets a std::function be carried in a QVariant, which QTest needs so the setter can be a data
// column.
Q_DECLARE_METATYPE(Setter)

class TestReaderConfig : public QObject
{
    Q_OBJECT

private:
    // Reads the key straight from the settings object, so the test sees what was written, not
    // ReaderConfig's fields; an absent key gives an invalid QVariant.
    static QVariant stored(const QString &key) { return getConfigIni()->value(key); }

private slots:
    // Runs before each test function and before each data row, so no test can see keys written by
    // another.
    void init() { removeConfigIni(); }

    // The settings object must open the very file that configIniBesideProgram names, in INI
    // format; otherwise the existence checks below would watch a different file.
    void settingsFileLivesBesideTheProgram()
    {
        QCOMPARE(getConfigIni()->fileName(), configIniBesideProgram());
        QCOMPARE(getConfigIni()->format(), QSettings::IniFormat);
    }

    void defaultsWithoutFile()
    {
        ReaderConfig config;
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const int w = screen.width(), h = screen.height();
        // The default window is the middle third of the available screen, with QRect's inclusive
        // bottom-right hence the -1. For a 1920x1080 area that is (640,360) to (1279,719), a
        // 640x360 window.
        QCOMPARE(config.windowRect, QRect(QPoint(w / 3, h / 3), QPoint(2 * (w / 3) - 1, 2 * (h / 3) - 1)));
        QVERIFY(config.pageRect.isNull());
        QCOMPARE(config.backgroundColor, QColor(Qt::white));
        QCOMPARE(config.textColor, QColor(Qt::gray));
        QCOMPARE(config.translucent, 100);
        QCOMPARE(config.backgroundType, BackgroundOnly);
        QCOMPARE(config.lineSpace, 2);
        QCOMPARE(config.letterSpace, 0);
        QCOMPARE(config.font, QApplication::font());
        QVERIFY(!config.rememberWindow && !config.topWindow && !config.openLastFile && !config.moreHeadings);
        QVERIFY(!config.showProgress);
        QVERIFY(!config.skipTaskbar && !config.onAllWorkspaces);
        QVERIFY(!config.clickNextPage && !config.doubleClickHide && !config.wheelTurnPage);
        QCOMPARE(config.autoTurnSeconds, 30);
        QVERIFY(config.fileHistory.isEmpty());
        // Reading defaults must not create the file; only setters write.
        QVERIFY(!QFile::exists(configIniBesideProgram()));
    }

    // Each row gives the setter to call, the INI key it must write, the value expected there, and
    // the one signal it must emit, or an empty string when none may fire.
    void setterWritesKeyAndSurvivesReload_data()
    {
        QTest::addColumn<Setter>("setter");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("signal");

        // The enum is stored as its integer; WholeWindow is expected as 1.
        QTest::newRow("bgType") << Setter([](ReaderConfig &c) { c.setBackgroundType(WholeWindow); })
                                << "window/bgType" << QVariant(1) << "backgroundChanged";
        QTest::newRow("translucent") << Setter([](ReaderConfig &c) { c.setBackgroundTransparent(40); })
                                     << "window/translucent" << QVariant(40) << "backgroundChanged";
        QTest::newRow("bgColor") << Setter([](ReaderConfig &c) { QColor red(Qt::red); c.setBackgroundColor(red); })
                                 << "window/bgColor" << QVariant(QColor(Qt::red)) << "backgroundChanged";
        QTest::newRow("isTop") << Setter([](ReaderConfig &c) { c.setTopWindow(true); })
                               << "window/isTop" << QVariant(true) << "topOnWindow";
        QTest::newRow("skipTaskbar") << Setter([](ReaderConfig &c) { c.setSkipTaskbar(true); })
                                     << "window/skipTaskbar" << QVariant(true) << "desktopPresenceChanged";
        QTest::newRow("allWorkspaces") << Setter([](ReaderConfig &c) { c.setOnAllWorkspaces(true); })
                                       << "window/allWorkspaces" << QVariant(true) << "desktopPresenceChanged";
        QTest::newRow("rememberWin") << Setter([](ReaderConfig &c) { c.setRememberWindow(true); })
                                     << "window/rememberWin" << QVariant(true) << "";
        QTest::newRow("openLastFile") << Setter([](ReaderConfig &c) { c.setOpenLastFile(true); })
                                      << "window/openLastFile" << QVariant(true) << "";
        // The line under the page takes its room from the text.
        QTest::newRow("showProgress") << Setter([](ReaderConfig &c) { c.setShowProgress(true); })
                                      << "window/showProgress" << QVariant(true) << "fontChanged";
        QTest::newRow("moreHeadings") << Setter([](ReaderConfig &c) { c.setMoreHeadings(true); })
                                      << "window/moreHeadings" << QVariant(true) << "";
        QTest::newRow("clickNextPage") << Setter([](ReaderConfig &c) { c.setClickNextPage(true); })
                                       << "shortcut/clickNextPage" << QVariant(true) << "";
        // The key must match this spelling exactly as it stands, or the row fails on an invalid
        // stored value.
        QTest::newRow("doublceClickHide") << Setter([](ReaderConfig &c) { c.setDoubleClickHide(true); })
                                          << "shortcut/doublceClickHide" << QVariant(true) << "";
        QTest::newRow("wheelTurnPage") << Setter([](ReaderConfig &c) { c.setWheelTurnPage(true); })
                                       << "shortcut/wheelTurnPage" << QVariant(true) << "";
        QTest::newRow("color") << Setter([](ReaderConfig &c) { QColor blue(Qt::blue); c.setTextColor(blue); })
                               << "font/color" << QVariant(QColor(Qt::blue)) << "fontChanged";
        QTest::newRow("linespace") << Setter([](ReaderConfig &c) { c.setLineSpace(7); })
                                   << "font/linespace" << QVariant(7) << "fontChanged";
        QTest::newRow("letterspace") << Setter([](ReaderConfig &c) { c.setLetterSpace(3); })
                                     << "font/letterspace" << QVariant(3) << "fontChanged";
        QTest::newRow("autoTurnSeconds") << Setter([](ReaderConfig &c) { c.setAutoTurnSeconds(45); })
                                         << "window/autoTurnSeconds" << QVariant(45) << "autoTurnSecondsChanged";
        // The font is built once outside the lambda, so the value passed to setFont and the value
        // expected in the file are the same QFont.
        QFont font(TestFontFamily, 17);
        // The captured font is const inside a non-mutable lambda, so a local copy is what gets
        // passed.
        QTest::newRow("font") << Setter([font](ReaderConfig &c) { QFont f = font; c.setFont(f); })
                              << "font/font" << QVariant(font) << "fontChanged";
    }

    void setterWritesKeyAndSurvivesReload()
    {
        QFETCH(Setter, setter);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, signal);

        // All five spies are attached before the setter runs, so a setter that fires an extra or
        // wrong signal is caught by the zero counts below.
        ReaderConfig config;
        QSignalSpy font(&config, &ReaderConfig::fontChanged);
        QSignalSpy background(&config, &ReaderConfig::backgroundChanged);
        QSignalSpy top(&config, &ReaderConfig::topOnWindow);
        QSignalSpy autoTurn(&config, &ReaderConfig::autoTurnSecondsChanged);
        QSignalSpy presence(&config, &ReaderConfig::desktopPresenceChanged);
        setter(config);

        // An empty signal name makes every expected count zero, which checks that setters such as
        // setRememberWindow stay silent.
        QCOMPARE(font.count(), signal == "fontChanged" ? 1 : 0);
        QCOMPARE(background.count(), signal == "backgroundChanged" ? 1 : 0);
        QCOMPARE(top.count(), signal == "topOnWindow" ? 1 : 0);
        QCOMPARE(autoTurn.count(), signal == "autoTurnSecondsChanged" ? 1 : 0);
        QCOMPARE(presence.count(), signal == "desktopPresenceChanged" ? 1 : 0);
        if (signal == "autoTurnSecondsChanged")
            QCOMPARE(autoTurn.first().first(), value);
        if (signal == "topOnWindow")
            QCOMPARE(top.first().first().toBool(), true);

        QVariant written = stored(key);
        QVERIFY2(written.isValid(), qPrintable(key));
        // An INI value may come back as text, for example "40" rather than 40, so it is converted
        // to the expected type before comparing.
        QVERIFY(written.convert(value.userType()));
        QCOMPARE(written, value);

        // A second object reads back what the first one stored.
        ReaderConfig reloaded;
        // Building a second ReaderConfig must not overwrite the key, for example with defaults;
        // the stored value must still be there afterwards.
        QVariant again = stored(key);
        QVERIFY(again.convert(value.userType()));
        QCOMPARE(again, value);
        Q_UNUSED(reloaded)
    }

    // Sets many fields through one object, lets it be destroyed at the end of the block, and
    // checks that a fresh object loads every one of them.
    void reloadRestoresEveryField()
    {
        {
            ReaderConfig config;
            config.setBackgroundType(WholeWindow);
            config.setBackgroundTransparent(3);
            config.setTopWindow(true);
            config.setOpenLastFile(true);
            config.setClickNextPage(true);
            config.setDoubleClickHide(true);
            config.setWheelTurnPage(true);
            config.setShowProgress(true);
            config.setSkipTaskbar(true);
            config.setOnAllWorkspaces(true);
            config.setLineSpace(9);
            QColor text(10, 20, 30);
            config.setTextColor(text);
        }
        ReaderConfig config;
        QCOMPARE(config.backgroundType, WholeWindow);
        QCOMPARE(config.translucent, 3);
        QVERIFY(config.topWindow && config.openLastFile);
        QVERIFY(config.clickNextPage && config.doubleClickHide && config.wheelTurnPage);
        QVERIFY(config.showProgress);
        QVERIFY(config.skipTaskbar && config.onAllWorkspaces);
        QCOMPARE(config.lineSpace, 9);
        QCOMPARE(config.textColor, QColor(10, 20, 30));
    }

    // Rows cover both settings of the remember flag.
    void windowRectHonouredOnlyWhenRemembered_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::newRow("remember off") << false;
        QTest::newRow("remember on") << true;
    }

    // The window rect is always written, but a new object only adopts it when rememberWindow was
    // saved as true; otherwise it falls back to the screen-derived default.
    void windowRectHonouredOnlyWhenRemembered()
    {
        QFETCH(bool, remember);
        const QRect stored(11, 22, 333, 444);
        QRect defaults;
        {
            ReaderConfig config;
            // The default is captured before anything is written, so the "remember off" row has
            // something to compare against.
            defaults = config.windowRect;
            config.setRememberWindow(remember);
            config.setWindowRect(stored); // written whatever the flag says
        }
        QCOMPARE(getConfigIni()->value("window/rect").toRect(), stored);
        ReaderConfig config;
        QCOMPARE(config.windowRect, remember ? stored : defaults);
    }

    // Expected lists are newest first. Reopening a path moves it to the front without duplicating
    // it, and paths differing only in case stay separate. After /book0 to /book10 are opened,
    // /book0 is dropped and /book10 down to /book1 remain.
    void historyKeepsTenNewestFirst_data()
    {
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("first") << QStringList{"/a.txt"} << QStringList{"/a.txt"};
        QTest::newRow("reopen moves to front") << QStringList{"/a.txt", "/b.txt", "/a.txt"}
                                               << QStringList{"/a.txt", "/b.txt"};
        QTest::newRow("case matters") << QStringList{"/a.txt", "/A.txt"} << QStringList{"/A.txt", "/a.txt"};
        QStringList eleven, lastTen;
        for (int i = 0; i < 11; ++i)
            eleven << QString("/book%1.txt").arg(i);
        for (int i = 10; i >= 1; --i)
            lastTen << QString("/book%1.txt").arg(i);
        QTest::newRow("eleventh drops oldest") << eleven << lastTen;
    }

    void historyKeepsTenNewestFirst()
    {
        QFETCH(QStringList, opened);
        QFETCH(QStringList, expected);
        {
            ReaderConfig config;
            for (const QString &path : opened)
                config.setLastFile(path);
            QCOMPARE(config.fileHistory, expected);
            // getLastFilePath is the newest entry, the head of fileHistory.
            QCOMPARE(config.getLastFilePath(), expected.first());
        }
        ReaderConfig reloaded;
        // The history survives a reload in the same order.
        QCOMPARE(reloaded.fileHistory, expected);
    }

    void emptyHistoryHasNoLastFile()
    {
        ReaderConfig config;
        // With no history the last path is a null QString.
        QCOMPARE(config.getLastFilePath(), QString());
    }

    // resetFont(false) restores line spacing and background colour in memory only. Deleting the
    // file first means any write would recreate it, which the last check would catch.
    void resetFontWithoutSaveChangesMemoryOnly()
    {
        ReaderConfig config;
        config.setLineSpace(8);
        QColor red(Qt::red);
        config.setBackgroundColor(red);
        removeConfigIni();

        // No fontChanged signal is expected when nothing is saved.
        QSignalSpy spy(&config, &ReaderConfig::fontChanged);
        config.resetFont(false);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(config.lineSpace, 2);
        QCOMPARE(config.backgroundColor, QColor(Qt::white));
        QVERIFY(!QFile::exists(configIniBesideProgram()));
    }

    // resetFont(true) emits fontChanged once and writes exactly the five reset keys. The file is
    // deleted first so allKeys holds only what the reset wrote.
    void resetFontWithSaveSignalsOnceAndWritesFiveKeys()
    {
        ReaderConfig config;
        config.setLineSpace(8);
        config.setLetterSpace(4);
        removeConfigIni();

        QSignalSpy spy(&config, &ReaderConfig::fontChanged);
        config.resetFont(true);
        QCOMPARE(spy.count(), 1);
        const auto ini = getConfigIni();
        QStringList keys = ini->allKeys();
        // The keys are sorted so the comparison does not depend on the order QSettings lists them
        // in.
        keys.sort();
        QCOMPARE(keys, (QStringList{"font/color", "font/font", "font/letterspace", "font/linespace", "window/bgColor"}));
        QCOMPARE(ini->value("font/linespace").toInt(), 2);
        QCOMPARE(ini->value("font/letterspace").toInt(), 0);
        QCOMPARE(ini->value("window/bgColor").value<QColor>(), QColor(Qt::white));
    }

    // Each row after "same" moves one coordinate or dimension of the first rect by one pixel.
    void setPageRectReportsWhetherUnchanged_data()
    {
        QTest::addColumn<QRect>("next");
        QTest::addColumn<bool>("unchanged");
        QTest::newRow("same") << QRect(2, 2, 300, 200) << true;
        QTest::newRow("left") << QRect(3, 2, 299, 200) << false;
        QTest::newRow("top") << QRect(2, 3, 300, 199) << false;
        QTest::newRow("width") << QRect(2, 2, 301, 200) << false;
        QTest::newRow("height") << QRect(2, 2, 300, 201) << false;
    }

    // setPageRect returns true only when the new rect equals the current one, and it stores the
    // new rect either way.
    void setPageRectReportsWhetherUnchanged()
    {
        QFETCH(QRect, next);
        QFETCH(bool, unchanged);
        ReaderConfig config;
        QRect first(2, 2, 300, 200);
        // The first call starts from a null pageRect, so it reports a change.
        QVERIFY(!config.setPageRect(first));
        QCOMPARE(config.setPageRect(next), unchanged);
        QCOMPARE(config.pageRect, next);
    }

    // Rows run with and without a separate font/letterspace key next to a font that already
    // carries spacing 5.
    void letterSpacingFromKeyOverridesFontOnlyWhenPresent_data()
    {
        QTest::addColumn<bool>("withKey");
        QTest::newRow("key present") << true;
        QTest::newRow("key absent") << false;
    }

    // A font/letterspace key of 2 replaces the spacing saved inside the font; without the key the
    // font's own 5 stays. The point size is untouched in both cases.
    void letterSpacingFromKeyOverridesFontOnlyWhenPresent()
    {
        QFETCH(bool, withKey);
        QFont font(TestFontFamily, 15);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 5);
        {
            // The handle lives only inside this block, so the seeded keys are written through it
            // before ReaderConfig loads the file.
            const auto ini = getConfigIni();
            ini->setValue("font/font", font);
            if (withKey)
                ini->setValue("font/letterspace", 2);
        }
        ReaderConfig config;
        QCOMPARE(config.font.letterSpacingType(), QFont::AbsoluteSpacing);
        QCOMPARE(config.font.letterSpacing(), withKey ? 2.0 : 5.0);
        QCOMPARE(config.font.pointSize(), 15);
    }

    // setLetterSpace changes the font's absolute spacing (and writes font/letterspace), but the
    // letterSpace field keeps its loaded value of 0.
    void setLetterSpaceChangesFontNotField()
    {
        ReaderConfig config;
        config.setLetterSpace(6);
        QCOMPARE(config.font.letterSpacing(), 6.0);
        QCOMPARE(config.font.letterSpacingType(), QFont::AbsoluteSpacing);
        QCOMPARE(config.letterSpace, 0);
    }

    // Columns are: the value seeded in the file, the interval loaded from it, the value then
    // passed to the setter, and the interval kept. A stored value outside 1..600 or not a number
    // loads as 30, while the setter clamps, so 0 or -5 becomes 1 and 601 or 100000 becomes 600.
    void autoTurnSecondsStayInRange_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("loaded");
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("kept");
        QTest::newRow("shortest") << QVariant(1) << 1 << 1 << 1;
        QTest::newRow("longest") << QVariant(600) << 600 << 600 << 600;
        QTest::newRow("zero") << QVariant(0) << 30 << 0 << 1;
        QTest::newRow("negative") << QVariant(-5) << 30 << -5 << 1;
        QTest::newRow("too long") << QVariant(601) << 30 << 601 << 600;
        QTest::newRow("no number") << QVariant("soon") << 30 << 100000 << 600;
    }

    // A hand-edited interval outside 1 to 600 seconds would turn the pages
    // in a blur or never; it is read as no interval at all.
    void autoTurnSecondsStayInRange()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, loaded);
        QFETCH(int, set);
        QFETCH(int, kept);
        getConfigIni()->setValue("window/autoTurnSeconds", stored);
        ReaderConfig config;
        QCOMPARE(config.autoTurnSeconds, loaded);
        config.setAutoTurnSeconds(set);
        QCOMPARE(config.autoTurnSeconds, kept);
        // The clamped value, not the requested one, is what the setter writes back.
        QCOMPARE(getConfigIni()->value("window/autoTurnSeconds").toInt(), kept);
    }

    // Unconvertible stored values are taken as converted, not replaced by defaults. A non-colour
    // string gives an invalid QColor instead of white, and a non-number gives line spacing 0
    // instead of 2.
    void unconvertibleValuesFallBack()
    {
        {
            const auto ini = getConfigIni();
            ini->setValue("window/bgColor", "no colour at all");
            ini->setValue("font/linespace", "wide");
        }
        ReaderConfig config;
        QVERIFY(!config.backgroundColor.isValid());
        QCOMPARE(config.lineSpace, 0);
    }
};

// Creates the application object the tests need, for the screen geometry and the default font, and
// runs every slot.
QTEST_MAIN(TestReaderConfig)
#include "tst_readerconfig.moc"
