/*
 * Runs MainWindow in this process as a client of a headless weston compositor, which main starts
 * and points the Qt platform plugin at before QApplication exists. Before each test, init wipes
 * the settings, seeds a remembered rect and the on-top flag, then builds and shows a fresh window.
 * The tests check which of the window's wishes reach the screen under Wayland, and that the stored
 * rect is only changed where the window really changed.
 */
#include "config/configini.h"
#include "dialogs/preferencedialog.h"
#include "hotkeys/hotkey.h"
#include "shell/mainwindow.h"
#include "freshconfig.h"
#include "westoncompositor.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QtTest>

#include <cstdio>
#include <memory>

namespace {

// Every test seeds this rect; tests compare the window against its size and the settings against
// the whole rect or its top-left corner.
constexpr QRect StoredRect(100, 120, 400, 300);

} // namespace

// The reading window as a client of weston's headless back end: what a
// Wayland compositor keeps to itself is shown as unavailable, and the
// stored place survives a session that could not use it.
class TestMainWindowWayland : public QObject
{
    Q_OBJECT

private:
    // Built in init and reset in cleanup, so each test gets a window constructed from freshly
    // seeded settings.
    std::unique_ptr<MainWindow> window;

    // Reads the rect back from the settings, so a test sees what the window wrote rather than its
    // current geometry.
    QRect storedRect() const { return getConfigIni()->value("window/rect").toRect(); }

private slots:
    void init()
    {
        // Removes the settings file first, so values written by an earlier test's window cannot
        // leak into this one.
        removeConfigIni();
        {
            // The inner block ends this handle's life before MainWindow is constructed and reads
            // the same settings.
            const auto ini = getConfigIni();
            ini->setValue("window/rememberWin", true);
            ini->setValue("window/rect", StoredRect);
            ini->setValue("window/isTop", true);
        }
        window = std::make_unique<MainWindow>();
        window->show();
        // Waits until the compositor has exposed the surface; size checks before that would see a
        // window that is not yet mapped.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup() { window.reset(); }

    void runsOnWayland() { QCOMPARE(QGuiApplication::platformName(), QString("wayland")); }

    void storedSizeApplies()
    {
        // Only the size is compared, because a Wayland client cannot read back its own position.
        QCOMPARE(window->size(), StoredRect.size());
        QVERIFY(window->windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(storedRect(), StoredRect);
    }

    void resizeStoresSizeBesideStoredPlace()
    {
        window->resize(500, 350);
        QTRY_COMPARE(window->size(), QSize(500, 350));
        // Expected rect is (100, 120, 500, 350): the top-left from the stored place, the size from
        // the resize.
        QCOMPARE(storedRect(), QRect(StoredRect.topLeft(), QSize(500, 350)));
    }

    void centringSaysTheDesktopPlacesTheWindow()
    {
        window->onHotkeyPressed(HotKey::CENTER_WIN);
        QVERIFY(window->noticeLabel()->isVisible());
        QVERIFY2(window->noticeLabel()->text().contains("Wayland"), qPrintable(window->noticeLabel()->text()));
        // Centring leaves the stored rect untouched, because the window did not move.
        QCOMPARE(storedRect(), StoredRect);
    }

    void preferencesShowOnTopAsUnavailable()
    {
        window->onHotkeyPressed(HotKey::PREFERENCE);
        PreferenceDialog *dialog = window->preferenceDialog();
        QVERIFY(dialog);
        auto *top = dialog->findChild<QCheckBox *>("cb_top");
        QVERIFY(top);
        QVERIFY(!top->isEnabled());
        // Disabled yet still ticked: the box keeps showing the stored isTop value that init seeded
        // as true.
        QVERIFY(top->isChecked());
        QVERIFY(!top->toolTip().isEmpty());
        QVERIFY(dialog->findChild<QLabel *>("lbl_window_by_desktop")->isVisible());
        for (const char *name : {"cb_skip_taskbar", "cb_all_workspaces"}) {
            auto *box = dialog->findChild<QCheckBox *>(name);
            QVERIFY2(box && !box->isEnabled(), name);
            QVERIFY2(!box->toolTip().isEmpty(), name);
        }
    }
};

// The application has to meet its compositor before it starts: the platform
// plugin connects at once.
int main(int argc, char **argv)
{
    // Must start before QApplication is constructed, because the platform plugin connects to the
    // compositor at once.
    WestonCompositor weston(WestonCompositor::Headless);
    if (!weston.start())
        return 1;
    const QProcessEnvironment environment = weston.clientEnvironment();
    // Copies only these three variables from weston's client environment into this process, so
    // that the QApplication built next finds the compositor.
    for (const char *name : {"XDG_RUNTIME_DIR", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        qputenv(name, environment.value(QLatin1String(name)).toLocal8Bit());
    QApplication app(argc, argv);
    TestMainWindowWayland test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow_wayland.moc"
