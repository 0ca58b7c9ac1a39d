/*
 * Each test starts from a fresh config that holds the test font, writes a 200-line book into a
 * temporary directory, opens it in a shown MainWindow and waits until a page is laid out, then
 * opens the preferences dialog through the window's own hotkey handler. The tests drive the
 * dialog's controls, found by object name, with mouse and key clicks. They check the config and
 * the painted window at once, then rebuild the window with restart() and check that the new one
 * loaded the same settings. A colour or key-capture dialog that a click opens is answered by a
 * ModalWatcher that is in scope during that click.
 */
#include "config/configini.h"
#include "config/readerconfig.h"
#include "dialogs/colorbutton.h"
#include "dialogs/preferencedialog.h"
#include "engine/reader.h"
#include "hotkeys/hotkey.h"
#include "hotkeys/hotkeymanager.h"
#include "shell/mainwindow.h"
#include "freshconfig.h"
#include "modalwatcher.h"
#include "testfont.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Counts the pixels of image that are close to colour; text is drawn with
// antialiasing, so only the cores of its strokes match exactly.
int pixelsNear(const QImage &image, const QColor &colour)
{
    // Counts pixels whose red, green and blue each differ from colour by less than 40; for (220,
    // 0, 0), a pixel (185, 30, 10) counts but (170, 0, 0) does not.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (qAbs(pixel.red() - colour.red()) < 40 && qAbs(pixel.green() - colour.green()) < 40
                && qAbs(pixel.blue() - colour.blue()) < 40)
                ++count;
        }
    }
    return count;
}

// A check box or radio button only takes clicks on its indicator and text,
// not on the empty rest of a row that a layout stretched.
void clickIndicator(QWidget *button)
{
    // Clicks 8 pixels from the left edge at half the height, where the indicator sits at the start
    // of the row.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

} // namespace

// Changes made in the preferences dialog reach the real reading window at
// once, and a window built afterwards starts with them.
class TestPreferenceDialogX11 : public QObject
{
    Q_OBJECT

private:
    // Holds the book file for the life of the test object, so the file is still there after a
    // restart.
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;

    // Goes through the same hotkey path as the user and returns null if the dialog was not created
    // or never became exposed.
    PreferenceDialog *openPreferences()
    {
        window->onHotkeyPressed(HotKey::PREFERENCE);
        PreferenceDialog *dialog = window->preferenceDialog();
        // Null unless the dialog is there and shown.
        return dialog && QTest::qWaitForWindowExposed(dialog) ? dialog : nullptr;
    }

    template<typename T>
    T *control(const char *name)
    {
        // Looks the widget up by object name among all descendants of the current preferences
        // dialog.
        T *widget = window->preferenceDialog()->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }

    // Reads through the current window, so after restart() it is the config that the new window
    // loaded.
    ReaderConfig *config() const { return window->reader()->getConfig(); }

    void restart()
    {
        // Destroys the old window before building the new one, so the two never coexist; the new
        // window is neither shown nor given a book, so only the settings it read are checked
        // afterwards.
        window.reset();
        window = std::make_unique<MainWindow>();
    }

    void chooseColour(ColorButton *button, const QColor &colour)
    {
        // The watcher stays alive until the function returns, so it is active while the click
        // below opens the colour dialog modally; it sets the colour and accepts.
        const ModalWatcher answer(QStringLiteral("QColorDialog"), [colour](QWidget *modal) {
            auto *dialog = static_cast<QColorDialog *>(modal);
            dialog->setCurrentColor(colour);
            dialog->accept();
        });
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    }

private slots:
    void init()
    {
        removeConfigIni();
        // Set before the window exists, so the window lays out the book in the test font and the
        // family checks after a restart have a known value.
        getConfigIni()->setValue("font/font", QFont(TestFontFamily, 12));
        const QString book = dir.filePath("novel.txt");
        QFile file(book);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QString text;
        // Many long lines, so the first page is full and a larger font can fit only less of it.
        for (int line = 0; line < 200; ++line)
            text += QString("　　第%1行：窗外的雨一直下着，他把书翻到了下一页。\n").arg(line);
        file.write(text.toUtf8());
        file.close();

        window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->openBook(book);
        // Polls, because the page length becomes positive only once the book has been laid out.
        QTRY_VERIFY(window->reader()->getPageLength() > 0);
        QVERIFY(openPreferences());
    }

    void cleanup()
    {
        window.reset();
    }

    void largerFontShortensThePage()
    {
        const int before = window->reader()->getPageLength();
        auto *sizes = control<QComboBox>("cbb_font_size");
        // Selects the entry just before "28" so that the Down key makes the change the way a user
        // would; with "28" at index 10, index 9 is set and Down moves to 10.
        sizes->setCurrentIndex(sizes->findText("28") - 1);
        QTest::keyClick(sizes, Qt::Key_Down);
        QCOMPARE(config()->font.pointSize(), 28);
        // Polls until the reader has laid the page out again in the new size.
        QTRY_VERIFY(window->reader()->getPageLength() < before);

        restart();
        QCOMPARE(config()->font.pointSize(), 28);
        QCOMPARE(config()->font.family(), QFont(TestFontFamily).family());
    }

    void coloursArePaintedAtOnce()
    {
        const QColor text(220, 0, 0);
        const QColor background(0, 0, 200);
        // Before any change no pixel is near the text colour, so the count afterwards shows that
        // the new colour was painted.
        QVERIFY(pixelsNear(window->grab().toImage(), text) == 0);
        chooseColour(control<ColorButton>("btn_text_color"), text);
        chooseColour(control<ColorButton>("btn_bg_color"), background);
        QCOMPARE(config()->textColor, text);
        // The window reports the background it painted, so this checks the drawing itself and not
        // only the config.
        QCOMPARE(window->paintedBackground().rgb(), background.rgb());
        const QImage page = window->grab().toImage();
        QVERIFY(pixelsNear(page, text) > 20);
        // The background has to cover more than half of the window's pixels.
        QVERIFY(pixelsNear(page, background) > page.width() * page.height() / 2);

        restart();
        QCOMPARE(config()->textColor, text);
        QCOMPARE(config()->backgroundColor, background);
    }

    void translucencyAppliesToBackgroundOrWholeWindow()
    {
        control<QSlider>("hs_transparent_percent")->setValue(35);
        // The hover boost may add a little while the cursor is over the window.
        QVERIFY(qAbs(window->paintedBackground().alpha() - 35 * 255 / 100) <= 6 * 255 / 100 + 1);
        // In background-only mode the window itself stays fully opaque.
        QCOMPARE(window->windowOpacity(), 1.0);

        clickIndicator(control<QRadioButton>("rb_whole_win_transparent"));
        // In whole-window mode the same 35 % moves to the window opacity, and the background
        // becomes opaque.
        QVERIFY(qAbs(window->windowOpacity() - 0.35) < 0.01);
        QCOMPARE(window->paintedBackground().alpha(), 255);

        restart();
        QCOMPARE(config()->translucent, 35);
        QCOMPARE(config()->backgroundType, WholeWindow);
    }

    void topMostFollowsTheCheckBox()
    {
        auto *top = control<QCheckBox>("cb_top");
        clickIndicator(top);
        // Changing window flags in Qt hides a widget, so checking visibility confirms the window
        // was shown again.
        QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(window->isVisible());
        clickIndicator(top);
        QVERIFY(!window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

        // A third click leaves the box checked, so the restarted window has to read the setting as
        // on.
        clickIndicator(top);
        restart();
        QVERIFY(config()->topWindow);
    }

    void capturedKeySurvivesARestart()
    {
        // Answers the capture dialog by putting Space into its key edit and pressing its save
        // button.
        const ModalWatcher answer(QStringLiteral("CollectHotKeyDialog"), [](QWidget *collect) {
            collect->findChild<QKeySequenceEdit *>("keySequenceEdit")->setKeySequence(QKeySequence(Qt::Key_Space));
            collect->findChild<QPushButton *>("btn_save")->click();
        });
        // Clicking the line edit inside the hotkey_next field opens the capture dialog that the
        // watcher answers.
        QTest::mouseClick(control<QWidget>("hotkey_next")->findChild<QLineEdit *>(), Qt::LeftButton);
        QCOMPARE(window->hotKeyManager()->getHotKey(HotKey::NEXT), QString("Space"));
        restart();
        QCOMPARE(window->hotKeyManager()->getHotKey(HotKey::NEXT), QString("Space"));
        // The rebuilt window's dialog has to show the saved key in the field too.
        QVERIFY(openPreferences());
        QCOMPARE(control<QWidget>("hotkey_next")->property("keySequence").value<QKeySequence>(),
                 QKeySequence(Qt::Key_Space));
    }
};

// QTEST_MAIN supplies main(), which creates the application object these widget tests need.
QTEST_MAIN(TestPreferenceDialogX11)
#include "tst_preferencedialog_x11.moc"
