/*
 * Drives the preference dialog through its widgets, found by object name, and checks what each
 * change leaves in the ReaderConfig object, in the stored ini file and in the signals the config
 * emits. init clears the stored ini and builds a fresh config and HotKeyManager. Each test seeds
 * them, then calls makeDialog, so the dialog is built from that state. cleanup destroys the dialog
 * before the manager and config it was handed. Modal windows the dialog opens (font, colour, key
 * capture, message boxes, update check) are answered by ModalWatcher or ModalAnswerer objects
 * created before the click that opens them. Layout tests show the dialog and process events so
 * sizes settle before they are measured.
 */
#include "buildsettings.h"
#include "urlrecorder.h"
#include "config/configini.h"
#include "config/readerconfig.h"
#include "dialogs/colorbutton.h"
#include "dialogs/jcombobox.h"
#include "dialogs/linklabel.h"
#include "dialogs/preferencedialog.h"
#include "hotkeys/hotkey.h"
#include "hotkeys/hotkeymanager.h"
#include "hotkeys/keylinelabel.h"
#include "nginxserver.h"
#include "freshconfig.h"
#include "testfont.h"
#include "modalanswerer.h"
#include "modalwatcher.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFontDialog>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// A check box or radio button only takes clicks on its indicator and text,
// not on the empty rest of a row that a layout stretched.
void clickIndicator(QWidget *button)
{
    // The point is fixed at 8 pixels from the left and half the height (10 for a 20-pixel-tall
    // box), so it stays on the indicator however wide the layout made the button.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

// Reads the persisted value straight from the ini rather than the in-memory ReaderConfig field, so
// a test can tell a stored change from one only held in memory.
QVariant iniValue(const QString &key)
{
    return getConfigIni()->value(key);
}

// Keeps the combo's order, so comparing with a sorted list checks order as well as content;
// QString::toInt turns a non-numeric item into 0.
QList<int> offeredSizes(const QComboBox *combo)
{
    QList<int> sizes;
    for (int i = 0; i < combo->count(); ++i)
        sizes << combo->itemText(i).toInt();
    return sizes;
}

// The 42 sizes as they are listed to the user: runs rather than the rule.
QList<int> standardSizes()
{
    // 15 sizes from 6 to 20, 10 even sizes from 22 to 40 and 17 larger ones make 42. The list is
    // ascending, which the tests rely on when they insert a configured size and sort.
    QList<int> sizes;
    for (int n = 6; n <= 20; ++n)
        sizes << n;
    for (int n = 22; n <= 40; n += 2)
        sizes << n;
    sizes << 44 << 48 << 52 << 56 << 60 << 72 << 84 << 96 << 108 << 120 << 144 << 168 << 192
          << 216 << 240 << 264 << 288;
    return sizes;
}

// Activates a combo item the way the keyboard does, so that the combo emits
// its activation signals itself.
void activateItem(QComboBox *combo, const QString &text)
{
    // The item must not be the first (index > 0): the keyboard can only reach it with Down from
    // the item before it.
    const int index = combo->findText(text);
    QVERIFY2(index > 0, qPrintable(text));
    // A programmatic setCurrentIndex emits no activated signal, but the Down key does. For "13" at
    // index 7, the combo is set to 6 and Down moves it to 13 as a user would.
    combo->setCurrentIndex(index - 1);
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentText(), text);
}


} // namespace

// QTest runs each private slot between init and cleanup, once per row of its _data function when
// it has one.
class TestPreferenceDialog : public QObject
{
    Q_OBJECT

private:
    // The dialog is given raw pointers to config and manager, so both must outlive it. cleanup
    // resets them in the reverse of this order for that reason.
    std::unique_ptr<ReaderConfig> config;
    std::unique_ptr<HotKeyManager> manager;
    // Replaced by each makeDialog call. cleanup destroys it first because it still points at the
    // config and manager.
    std::unique_ptr<PreferenceDialog> dialog;

    void makeDialog()
    {
        // Call only after seeding config, manager and ini: the tests show the controls take their
        // values when the dialog is built. The dialog has no parent and is owned only by this
        // pointer.
        dialog = std::make_unique<PreferenceDialog>(config.get(), manager.get(), nullptr);
    }

    template<typename T>
    T *child(const char *name) const
    {
        // findChild searches the whole tree of the dialog by default, so a name found inside a tab
        // page or scroll area still matches.
        T *widget = dialog->findChild<T *>(QLatin1String(name));
        // qFatal ends the whole run, not just the current test, so a renamed object stops every
        // test after it.
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }

    // Sets a point size only. A font sized in pixels is covered on its own by
    // pixelSizedFontOffersNoExtraSize.
    void useFont(int pointSize)
    {
        QFont font(TestFontFamily, pointSize);
        config->setFont(font);
    }

private slots:
    void init()
    {
        // The ini is removed before the new ReaderConfig reads it, so every test starts from the
        // defaults.
        removeConfigIni();
        config = std::make_unique<ReaderConfig>();
        manager = std::make_unique<HotKeyManager>();
    }

    void cleanup()
    {
        // The dialog goes first. The manager and config it points at are released after it.
        dialog.reset();
        manager.reset();
        config.reset();
    }

    void sizeListOffersStandardSizesAndTheFontsOwn_data()
    {
        // 13 is already among the 42 standard sizes, 25 and 150 are not and need adding, and 288
        // is the last standard size.
        QTest::addColumn<int>("configured");
        QTest::newRow("13 is a standard size") << 13;
        QTest::newRow("25 is added") << 25;
        QTest::newRow("150 is added") << 150;
        QTest::newRow("288 is the largest") << 288;
    }

    void sizeListOffersStandardSizesAndTheFontsOwn()
    {
        QFETCH(int, configured);
        // The font is set before the dialog exists, so the size list is built around it.
        useFont(configured);
        makeDialog();
        QList<int> expected = standardSizes();
        // For 25 the list gains one item, sorted between 24 and 26, giving 43 items. For 13 and
        // 288 it stays at 42.
        if (!expected.contains(configured)) {
            expected << configured;
            std::sort(expected.begin(), expected.end());
        }
        const auto *sizes = child<QComboBox>("cbb_font_size");
        QCOMPARE(offeredSizes(sizes), expected);
        QCOMPARE(sizes->currentText(), QString::number(configured));
        // 20 rows of the 42 or 43 sizes are shown at once; the rest scroll.
        QCOMPARE(sizes->maxVisibleItems(), 20);
    }

    void pixelSizedFontOffersNoExtraSize()
    {
        // QFont::pointSize returns -1 once a pixel size is set, so there is no point size to add
        // to the list.
        QFont font{TestFontFamily};
        font.setPixelSize(20);
        config->setFont(font);
        makeDialog();
        // Exactly the 42 standard sizes, with no -1 or 20 added for the pixel size.
        QCOMPARE(offeredSizes(child<QComboBox>("cbb_font_size")), standardSizes());
    }

    void spacingCombosOfferEvenNumbersUpToThirty()
    {
        makeDialog();
        // Even numbers from 0 to 30: 16 items.
        QStringList expected;
        for (int n = 0; n <= 30; n += 2)
            expected << QString::number(n);
        // Both spacing combos must offer the same 16 items; "cbb_word_sapce" is the object name as
        // the dialog uses it.
        for (const char *name : {"cbb_line_space", "cbb_word_sapce"}) {
            const auto *combo = child<QComboBox>(name);
            QStringList items;
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
            QCOMPARE(items, expected);
        }
    }

    void controlsShowTheStoredSettings()
    {
        {
            // The ini handle lives only in this block, so the writes are done before a new
            // ReaderConfig reads them.
            const auto ini = getConfigIni();
            QFont font(TestFontFamily, 17);
            ini->setValue("font/font", font);
            ini->setValue("font/letterspace", 6);
            ini->setValue("font/linespace", 12);
            ini->setValue("font/color", QColor(10, 20, 30));
            ini->setValue("window/bgColor", QColor(200, 210, 220));
            ini->setValue("window/bgType", 1);
            ini->setValue("window/translucent", 40);
            ini->setValue("window/isTop", true);
            ini->setValue("window/openLastFile", true);
            ini->setValue("window/showProgress", true);
            ini->setValue("window/moreHeadings", true);
            ini->setValue("shortcut/wheelTurnPage", true);
            ini->setValue("shortcut/doublceClickHide", true);
            ini->setValue("window/autoTurnSeconds", 75);
        }
        // The config made in init read the empty ini, so a fresh one is needed to pick up the
        // values just written.
        config = std::make_unique<ReaderConfig>();
        makeDialog();
        QCOMPARE(child<QSpinBox>("sb_auto_turn_seconds")->value(), 75);
        // The family combo holds one item, the current family, rather than a list of families.
        QCOMPARE(child<JComboBox>("cbb_font")->count(), 1);
        QCOMPARE(child<JComboBox>("cbb_font")->currentText(), config->font.family());
        QCOMPARE(child<QComboBox>("cbb_font_size")->currentText(), QString("17"));
        QCOMPARE(child<QComboBox>("cbb_word_sapce")->currentText(), QString("6"));
        QCOMPARE(child<QComboBox>("cbb_line_space")->currentText(), QString("12"));
        QCOMPARE(child<ColorButton>("btn_text_color")->getColor(), QColor(10, 20, 30));
        QCOMPARE(child<ColorButton>("btn_bg_color")->getColor(), QColor(200, 210, 220));
        // A stored background type of 1 selects the whole-window radio, and opacity 40 shows as
        // "40%" on the slider label.
        QVERIFY(child<QRadioButton>("rb_whole_win_transparent")->isChecked());
        QVERIFY(!child<QRadioButton>("rb_only_bg_transparent")->isChecked());
        QCOMPARE(child<QSlider>("hs_transparent_percent")->value(), 40);
        QCOMPARE(child<QLabel>("transparent_percent_label")->text(), QString("40%"));
        QVERIFY(child<QCheckBox>("cb_top")->isChecked());
        // rememberWin and clickNextPage were never written, so their boxes show the default,
        // unchecked.
        QVERIFY(!child<QCheckBox>("cb_remember_pos")->isChecked());
        QVERIFY(child<QCheckBox>("cb_open_last")->isChecked());
        QVERIFY(child<QCheckBox>("cb_show_progress")->isChecked());
        QVERIFY(child<QCheckBox>("cb_more_headings")->isChecked());
        QVERIFY(child<QCheckBox>("cb_wheel_turn")->isChecked());
        QVERIFY(!child<QCheckBox>("cb_click_next_page")->isChecked());
        QVERIFY(child<QCheckBox>("cb_double_click_hide")->isChecked());
    }

    void fullOpacityLeavesTheLabelAtHundred()
    {
        makeDialog();
        // With an empty ini, opacity defaults to 100 and only the background is translucent.
        QCOMPARE(child<QSlider>("hs_transparent_percent")->value(), 100);
        QCOMPARE(child<QLabel>("transparent_percent_label")->text(), QString("100%"));
        QVERIFY(child<QRadioButton>("rb_only_bg_transparent")->isChecked());
    }

    void choosingAFontKeepsLetterSpacingAndOffersItsSize()
    {
        // Letter spacing is set before the dialog, so the font dialog's choice must carry it over
        // rather than reset it.
        useFont(13);
        config->setLetterSpace(4);
        makeDialog();
        QSignalSpy fontChanged(config.get(), &ReaderConfig::fontChanged);
        // The watcher is armed before the click: the font dialog is modal, so the click does not
        // return until the lambda accepts it.
        const ModalWatcher fontDialog("QFontDialog", [](QWidget *widget) {
            auto *fonts = static_cast<QFontDialog *>(widget);
            fonts->setCurrentFont(QFont(TestFontFamily, 25));
            fonts->accept();
        });
        QTest::mouseClick(child<JComboBox>("cbb_font"), Qt::LeftButton);
        QVERIFY(fontDialog.handled);
        QCOMPARE(fontChanged.count(), 1);
        // The point size comes from the font dialog, while the absolute spacing of 4 set earlier
        // is kept on the new font, both in memory and in the ini.
        QCOMPARE(config->font.pointSize(), 25);
        QCOMPARE(config->font.letterSpacingType(), QFont::AbsoluteSpacing);
        QCOMPARE(config->font.letterSpacing(), 4.0);
        QCOMPARE(iniValue("font/font").value<QFont>().pointSize(), 25);
        QCOMPARE(iniValue("font/font").value<QFont>().letterSpacing(), 4.0);

        const auto *family = child<JComboBox>("cbb_font");
        QCOMPARE(family->count(), 1);
        QCOMPARE(family->currentText(), config->font.family());
        const auto *sizes = child<QComboBox>("cbb_font_size");
        QList<int> offered = offeredSizes(sizes);
        // 42 standard sizes plus 25, placed between 24 and 26.
        QCOMPARE(offered.size(), standardSizes().size() + 1);
        QCOMPARE(offered.indexOf(25), offered.indexOf(24) + 1);
        QCOMPARE(offered.indexOf(26), offered.indexOf(25) + 1);
        QCOMPARE(sizes->currentText(), QString("25"));

        // Going back to a standard size keeps 25 on offer.
        activateItem(child<QComboBox>("cbb_font_size"), "13");
        // Choosing a standard size from the list changes the font but does not remove the 25 that
        // the font dialog added.
        QCOMPARE(config->font.pointSize(), 13);
        const ModalWatcher secondFontDialog("QFontDialog", [](QWidget *widget) {
            auto *fonts = static_cast<QFontDialog *>(widget);
            fonts->setCurrentFont(QFont(TestFontFamily, 14));
            fonts->accept();
        });
        QTest::mouseClick(child<JComboBox>("cbb_font"), Qt::LeftButton);
        QVERIFY(secondFontDialog.handled);
        // A second trip through the font dialog, to 14, still leaves 25 on offer.
        QCOMPARE(config->font.pointSize(), 14);
        QVERIFY(offeredSizes(sizes).contains(25));
    }

    void cancellingTheFontDialogChangesNothing()
    {
        useFont(13);
        makeDialog();
        const QFont before = config->font;
        QSignalSpy fontChanged(config.get(), &ReaderConfig::fontChanged);
        // The stored value is taken before the click, so the comparison after cancelling shows the
        // ini was not written at all.
        const QVariant stored = iniValue("font/font");
        const ModalWatcher fontDialog("QFontDialog", [](QWidget *widget) {
            auto *fonts = static_cast<QFontDialog *>(widget);
            fonts->setCurrentFont(QFont(TestFontFamily, 25));
            fonts->reject();
        });
        QTest::mouseClick(child<JComboBox>("cbb_font"), Qt::LeftButton);
        QVERIFY(fontDialog.handled);
        QCOMPARE(fontChanged.count(), 0);
        QCOMPARE(config->font, before);
        // A rejected font dialog adds no size: 25 appears only after an accepted choice.
        QVERIFY(!offeredSizes(child<QComboBox>("cbb_font_size")).contains(25));
        QCOMPARE(iniValue("font/font"), stored);
    }

    void fontSizeItemSetsTheFontSize()
    {
        useFont(13);
        config->setLetterSpace(2);
        makeDialog();
        QSignalSpy fontChanged(config.get(), &ReaderConfig::fontChanged);
        // activateItem sends a key press, so the dialog sees an activation as from a user, not a
        // programmatic change.
        activateItem(child<QComboBox>("cbb_font_size"), "48");
        QCOMPARE(fontChanged.count(), 1);
        QCOMPARE(config->font.pointSize(), 48);
        QCOMPARE(config->font.family(), QFont(TestFontFamily).family());
        // Only the size changes: family and the letter spacing of 2 come through unchanged.
        QCOMPARE(config->font.letterSpacing(), 2.0);
        QCOMPARE(iniValue("font/font").value<QFont>().pointSize(), 48);
    }

    void spacingItemsStoreTheirValue_data()
    {
        QTest::addColumn<QString>("combo");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("iniKey");
        // Each row names a spacing combo, an item to pick and the ini key it should write.
        QTest::newRow("line space") << "cbb_line_space" << "14" << "font/linespace";
        QTest::newRow("letter space") << "cbb_word_sapce" << "8" << "font/letterspace";
    }

    void spacingItemsStoreTheirValue()
    {
        QFETCH(QString, combo);
        QFETCH(QString, item);
        QFETCH(QString, iniKey);
        makeDialog();
        QSignalSpy fontChanged(config.get(), &ReaderConfig::fontChanged);
        activateItem(child<QComboBox>(qPrintable(combo)), item);
        QCOMPARE(fontChanged.count(), 1);
        // Both spacings are stored as whole numbers. Line space lands on config->lineSpace, while
        // letter space lands on the font's letterSpacing.
        QCOMPARE(iniValue(iniKey).toInt(), item.toInt());
        if (iniKey == "font/linespace")
            QCOMPARE(config->lineSpace, item.toInt());
        else
            QCOMPARE(config->font.letterSpacing(), item.toDouble());
    }

    void colourButtonsStoreTheChosenColour_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("iniKey");
        QTest::addColumn<bool>("isText");
        // The text colour is part of the font settings and the background colour is not, which
        // decides the signal each should emit.
        QTest::newRow("text") << "btn_text_color" << "font/color" << true;
        QTest::newRow("background") << "btn_bg_color" << "window/bgColor" << false;
    }

    void colourButtonsStoreTheChosenColour()
    {
        QFETCH(QString, button);
        QFETCH(QString, iniKey);
        QFETCH(bool, isText);
        makeDialog();
        QSignalSpy fontChanged(config.get(), &ReaderConfig::fontChanged);
        QSignalSpy backgroundChanged(config.get(), &ReaderConfig::backgroundChanged);
        const QColor chosen(12, 34, 56);
        const ModalWatcher colourDialog("QColorDialog", [chosen](QWidget *widget) {
            auto *colours = static_cast<QColorDialog *>(widget);
            colours->setCurrentColor(chosen);
            colours->accept();
        });
        auto *swatch = child<ColorButton>(qPrintable(button));
        // Clicked at (5, 5), inside the swatch, which opens the colour dialog the watcher answers.
        QTest::mouseClick(swatch, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(colourDialog.handled);
        QCOMPARE(isText ? config->textColor : config->backgroundColor, chosen);
        QCOMPARE(iniValue(iniKey).value<QColor>(), chosen);
        // Exactly one of the two signals fires: fontChanged for the text colour, backgroundChanged
        // for the background.
        QCOMPARE(fontChanged.count(), isText ? 1 : 0);
        QCOMPARE(backgroundChanged.count(), isText ? 0 : 1);
        QCOMPARE(swatch->getColor(), chosen);
    }

    void sliderSetsOpacity()
    {
        makeDialog();
        QSignalSpy backgroundChanged(config.get(), &ReaderConfig::backgroundChanged);
        auto *slider = child<QSlider>("hs_transparent_percent");
        QCOMPARE(slider->minimum(), 0);
        QCOMPARE(slider->maximum(), 100);
        // A programmatic setValue emits valueChanged as a drag would. Going from the default 100
        // to 35 updates the label, the config and the ini, and fires one backgroundChanged.
        slider->setValue(35);
        QCOMPARE(child<QLabel>("transparent_percent_label")->text(), QString("35%"));
        QCOMPARE(config->translucent, 35);
        QCOMPARE(iniValue("window/translucent").toInt(), 35);
        QCOMPARE(backgroundChanged.count(), 1);
    }

    void radioButtonsStoreTheirTypeEvenWhenAlreadySelected_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<int>("type");
        // The radio's object name maps to the background type it stores, cast to int for the data
        // column.
        QTest::newRow("whole window") << "rb_whole_win_transparent" << int(WholeWindow);
        QTest::newRow("background only") << "rb_only_bg_transparent" << int(BackgroundOnly);
    }

    void radioButtonsStoreTheirTypeEvenWhenAlreadySelected()
    {
        QFETCH(QString, radio);
        QFETCH(int, type);
        // Start from the other type so the first click is a real change.
        config->setBackgroundType(type == WholeWindow ? BackgroundOnly : WholeWindow);
        // The dialog is built after the opposite type is set, so the radio under test starts
        // unchecked.
        makeDialog();
        QSignalSpy backgroundChanged(config.get(), &ReaderConfig::backgroundChanged);
        auto *button = child<QRadioButton>(qPrintable(radio));
        clickIndicator(button);
        QVERIFY(button->isChecked());
        QCOMPARE(int(config->backgroundType), type);
        QCOMPARE(iniValue("window/bgType").toInt(), type);
        QCOMPARE(backgroundChanged.count(), 1);

        // The stored key is removed so that the second click, on an already checked radio, can
        // only pass by writing the type again.
        getConfigIni()->remove("window/bgType");
        clickIndicator(button);
        QVERIFY(button->isChecked());
        // Clicking a checked radio in an exclusive group emits clicked but not toggled, so the
        // count reaches 2 only if the dialog acts on the click itself.
        QCOMPARE(backgroundChanged.count(), 2);
        QCOMPARE(iniValue("window/bgType"), QVariant(type));
    }

    void checkBoxesStoreTheirFlag_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("iniKey");
        // Each row pairs a check box with the ini key it writes; the key names are used exactly as
        // stored.
        QTest::newRow("top") << "cb_top" << "window/isTop";
        QTest::newRow("skip task bar") << "cb_skip_taskbar" << "window/skipTaskbar";
        QTest::newRow("all workspaces") << "cb_all_workspaces" << "window/allWorkspaces";
        QTest::newRow("remember") << "cb_remember_pos" << "window/rememberWin";
        QTest::newRow("open last") << "cb_open_last" << "window/openLastFile";
        QTest::newRow("progress") << "cb_show_progress" << "window/showProgress";
        QTest::newRow("more headings") << "cb_more_headings" << "window/moreHeadings";
        QTest::newRow("wheel") << "cb_wheel_turn" << "shortcut/wheelTurnPage";
        QTest::newRow("click") << "cb_click_next_page" << "shortcut/clickNextPage";
        QTest::newRow("double click") << "cb_double_click_hide" << "shortcut/doublceClickHide";
    }

    void checkBoxesStoreTheirFlag()
    {
        QFETCH(QString, box);
        QFETCH(QString, iniKey);
        makeDialog();
        // Only cb_top should emit topOnWindow, and only the taskbar and workspace boxes should
        // emit desktopPresenceChanged.
        QSignalSpy topOnWindow(config.get(), &ReaderConfig::topOnWindow);
        QSignalSpy presence(config.get(), &ReaderConfig::desktopPresenceChanged);
        auto *check = child<QCheckBox>(qPrintable(box));
        clickIndicator(check);
        QVERIFY(check->isChecked());
        QCOMPARE(iniValue(iniKey), QVariant(true));
        clickIndicator(check);
        QVERIFY(!check->isChecked());
        QCOMPARE(iniValue(iniKey), QVariant(false));

        // Two clicks go from unchecked to checked and back, so cb_top emits true and then false,
        // and every flag ends false.
        const bool isTop = box == "cb_top";
        QCOMPARE(topOnWindow.count(), isTop ? 2 : 0);
        if (isTop) {
            QCOMPARE(topOnWindow.at(0).at(0).toBool(), true);
            QCOMPARE(topOnWindow.at(1).at(0).toBool(), false);
        }
        // The window takes each change at once.
        QCOMPARE(presence.count(), box == "cb_skip_taskbar" || box == "cb_all_workspaces" ? 2 : 0);
        // A fresh store reads back what the box wrote.
        ReaderConfig reloaded;
        // The map reads every flag from a config freshly loaded from the ini, so each value
        // reflects what the box wrote.
        const QMap<QString, bool> flags{
            {"cb_top", reloaded.topWindow},
            {"cb_skip_taskbar", reloaded.skipTaskbar},
            {"cb_all_workspaces", reloaded.onAllWorkspaces},
            {"cb_remember_pos", reloaded.rememberWindow},
            {"cb_open_last", reloaded.openLastFile},
            {"cb_show_progress", reloaded.showProgress},
            {"cb_more_headings", reloaded.moreHeadings},
            {"cb_wheel_turn", reloaded.wheelTurnPage},
            {"cb_click_next_page", reloaded.clickNextPage},
            {"cb_double_click_hide", reloaded.doubleClickHide},
        };
        // Guards against a row missing from the map: value() would then return false and the next
        // check would pass without testing anything.
        QVERIFY(flags.contains(box));
        QCOMPARE(flags.value(box), false);
    }

    void settingsTheDesktopOverrulesAreUnavailable_data()
    {
        QTest::addColumn<bool>("byDesktop");
        QTest::newRow("Wayland compositor") << true;
        QTest::newRow("X11") << false;
    }

    void settingsTheDesktopOverrulesAreUnavailable()
    {
        QFETCH(bool, byDesktop);
        // The stored top-window choice is true, so the box starts checked in both rows.
        config->setTopWindow(true);
        makeDialog();
        // With byDesktop true, as under a Wayland compositor, the placement boxes are disabled and
        // carry a tooltip saying why. With X11 they are enabled and have none.
        dialog->setWindowPlacementByDesktop(byDesktop);
        // Shown first, because isVisible on the notice label is false for every child of a hidden
        // dialog.
        dialog->show();
        auto *top = child<QCheckBox>("cb_top");
        auto *remember = child<QCheckBox>("cb_remember_pos");
        QCOMPARE(top->isEnabled(), !byDesktop);
        QCOMPARE(top->toolTip().isEmpty(), !byDesktop);
        QCOMPARE(remember->toolTip().isEmpty(), !byDesktop);
        QCOMPARE(child<QLabel>("lbl_window_by_desktop")->isVisible(), byDesktop);
        // A Wayland client can neither leave the task bar nor stay on every
        // workspace.
        for (const char *name : {"cb_skip_taskbar", "cb_all_workspaces"}) {
            auto *box = child<QCheckBox>(name);
            QVERIFY2(box->isEnabled() == !byDesktop, name);
            QVERIFY2(box->toolTip().isEmpty() == !byDesktop, name);
        }
        // The stored choice is shown, and kept for a desktop that honours it.
        QVERIFY(top->isChecked());
        // A click on a disabled box does nothing. Under the compositor the box stays checked and
        // the ini keeps true. Under X11 the click unchecks it and writes false, so both end equal
        // to byDesktop.
        clickIndicator(top);
        QCOMPARE(top->isChecked(), byDesktop);
        QCOMPARE(iniValue("window/isTop"), QVariant(byDesktop));
        // The size is still remembered, so the box stays.
        QVERIFY(remember->isEnabled());
        // The remember box starts unchecked and stays enabled in both rows, so one click stores
        // true.
        clickIndicator(remember);
        QCOMPARE(iniValue("window/rememberWin"), QVariant(true));
    }

    void resetTextAsksBeforeRestoringDefaults_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("ok") << int(QMessageBox::Ok);
        QTest::newRow("cancel") << int(QMessageBox::Cancel);
    }

    void resetTextAsksBeforeRestoringDefaults()
    {
        QFETCH(int, answer);
        // Every text setting is moved away from its default, so a reset shows on each control.
        useFont(30);
        config->setLetterSpace(6);
        config->setLineSpace(10);
        QColor text(1, 2, 3);
        QColor background(4, 5, 6);
        config->setTextColor(text);
        config->setBackgroundColor(background);
        makeDialog();
        QSignalSpy fontChanged(config.get(), &ReaderConfig::fontChanged);
        // The answerer is set before the click and records each message box it answers, with its
        // title and text.
        const ModalAnswerer box{QMessageBox::StandardButton(answer)};
        QTest::mouseClick(child<QPushButton>("btn_reset_text"), Qt::LeftButton);
        QCOMPARE(box.boxes.size(), 1);
        QCOMPARE(box.boxes[0].title, QString("提示"));
        QCOMPARE(box.boxes[0].text, QString("确认重置？"));
        // Ok restores gray text, a white background, line space 2, letter space 0 and the
        // application font. Cancel leaves the seeded values on both the config and the controls.
        const bool reset = answer == QMessageBox::Ok;
        QCOMPARE(fontChanged.count(), reset ? 1 : 0);
        QCOMPARE(config->textColor, reset ? QColor(Qt::gray) : text);
        QCOMPARE(config->backgroundColor, reset ? QColor(Qt::white) : background);
        QCOMPARE(config->lineSpace, reset ? 2 : 10);
        QCOMPARE(iniValue("font/linespace").toInt(), reset ? 2 : 10);
        const QFont shown = reset ? QApplication::font() : config->font;
        QCOMPARE(child<JComboBox>("cbb_font")->currentText(), shown.family());
        QCOMPARE(child<QComboBox>("cbb_line_space")->currentText(), reset ? QString("2") : QString("10"));
        QCOMPARE(child<QComboBox>("cbb_word_sapce")->currentText(), reset ? QString("0") : QString("6"));
        QCOMPARE(child<ColorButton>("btn_text_color")->getColor(), config->textColor);
        QCOMPARE(child<ColorButton>("btn_bg_color")->getColor(), config->backgroundColor);
    }

    void keyFieldsShowTheManagersKeys()
    {
        // Saved before makeDialog, so the find field must show Ctrl+Shift+F rather than the
        // default F.
        QVERIFY(manager->saveHotKey(HotKey::FIND, "Ctrl+Shift+F", true));
        makeDialog();
        const auto fields = dialog->findChildren<KeyLineLabel *>();
        // 34 fields, one for each key code, as the set comparison below confirms.
        QCOMPARE(fields.size(), 34);
        QSet<int> codes;
        for (KeyLineLabel *field : fields) {
            const auto code = static_cast<HotKey::KeyCode>(field->getKeyCode());
            codes << code;
            QCOMPARE(field->text(), manager->getHotKey(code));
            // A field's name says which action it edits; the global one ends in _g.
            QCOMPARE(field->objectName().endsWith("_g"), HotKey::isGlobal(code));
        }
        // The codes collected from the fields must equal HotKey::codes(), so no code is shown
        // twice or left out.
        const QList<HotKey::KeyCode> allCodes = HotKey::codes();
        QCOMPARE(codes, QSet<int>(allCodes.cbegin(), allCodes.cend()));
        QCOMPARE(child<KeyLineLabel>("hotkey_find")->text(), QString("Ctrl+Shift+F"));
        QCOMPARE(child<KeyLineLabel>("hotkey_find")->getKeyCode(), int(HotKey::FIND));
        QCOMPARE(child<KeyLineLabel>("hotkey_next_chapter_g")->getKeyCode(), int(HotKey::NEXT_CHAPTER_G));
        QCOMPARE(child<KeyLineLabel>("hotkey_auto_turn_g")->text(), QString("Ctrl+Alt+A"));
        QCOMPARE(child<KeyLineLabel>("hotkey_center_win")->getKeyCode(), int(HotKey::CENTER_WIN));
    }

    void capturingAKey_data()
    {
        QTest::addColumn<QString>("captured");
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("warned");
        QTest::newRow("free key") << "Ctrl+Shift+F" << true << "Ctrl+Shift+F" << false;
        // Ctrl+Alt+O is already held by another code, so saving it for find is refused with a
        // warning and find keeps F.
        QTest::newRow("key of another code") << "Ctrl+Alt+O" << true << "F" << true;
        QTest::newRow("cleared") << "" << true << "" << false;
        QTest::newRow("cancelled") << "Ctrl+Shift+F" << false << "F" << false;
    }

    void capturingAKey()
    {
        QFETCH(QString, captured);
        QFETCH(bool, save);
        QFETCH(QString, expected);
        QFETCH(bool, warned);
        makeDialog();
        auto *find = child<KeyLineLabel>("hotkey_find");
        auto *openGlobal = child<KeyLineLabel>("hotkey_open_g");
        const QString openGlobalBefore = openGlobal->text();

        QString initial;
        std::unique_ptr<ModalAnswerer> warning;
        // The capture dialog opens when the find field is clicked. The lambda reads the key it was
        // seeded with, types the new one through its QKeySequenceEdit, then presses save or
        // cancel.
        const ModalWatcher capture("CollectHotKeyDialog", [&](QWidget *collect) {
            auto *edit = collect->findChild<QKeySequenceEdit *>("keySequenceEdit");
            initial = edit->keySequence().toString(QKeySequence::PortableText);
            edit->setKeySequence(QKeySequence::fromString(captured, QKeySequence::PortableText));
            // The warning box appears during the save click, so its answerer must exist before
            // that click, which is why it is created inside the lambda.
            if (warned)
                warning = std::make_unique<ModalAnswerer>(QMessageBox::Ok);
            const char *button = save ? "btn_save" : "btn_cancel";
            collect->findChild<QPushButton *>(button)->click();
        });
        QTest::mouseClick(find->findChild<QLineEdit *>(), Qt::LeftButton);
        QVERIFY(capture.handled);
        // The capture dialog starts from the field's current key, the default F.
        QCOMPARE(initial, QString("F"));
        QCOMPARE(find->text(), expected);
        QCOMPARE(manager->getHotKey(HotKey::FIND), expected);
        QCOMPARE(openGlobal->text(), openGlobalBefore);
        QCOMPARE(manager->getHotKey(HotKey::OPEN_G), openGlobalBefore);
        QCOMPARE(bool(warning), warned);
        if (warned) {
            QCOMPARE(warning->boxes.size(), 1);
            QCOMPARE(warning->boxes[0].title, QString("提示"));
            QCOMPARE(warning->boxes[0].text, QString("此快捷键已被占用"));
        }
        // Only a saved, unrefused capture writes key/6, the entry the find key is stored under, as
        // the reset test also shows. A cleared key is stored as empty text.
        const bool stored = save && !warned;
        QCOMPARE(getConfigIni()->contains("key/6"), stored);
        if (stored)
            QCOMPARE(iniValue("key/6").toString(), expected);
    }

    void autoTurnIntervalIsStoredAsItChanges()
    {
        makeDialog();
        auto *const seconds = child<QSpinBox>("sb_auto_turn_seconds");
        // Showing the default is no change: nothing is written.
        QCOMPARE(seconds->value(), 30);
        // Showing the default of 30 when the dialog is built must not write the ini.
        QVERIFY(!getConfigIni()->contains("window/autoTurnSeconds"));
        QCOMPARE(seconds->minimum(), 1);
        QCOMPARE(seconds->maximum(), 600);
        QSignalSpy changed(config.get(), &ReaderConfig::autoTurnSecondsChanged);
        seconds->setFocus();
        // One Up step from 30 gives 31: one signal and one stored value.
        QTest::keyClick(seconds, Qt::Key_Up);
        QCOMPARE(config->autoTurnSeconds, 31);
        QCOMPARE(iniValue("window/autoTurnSeconds").toInt(), 31);
        QCOMPARE(changed.count(), 1);
    }

    void resettingHotKeysAlsoClearsMouseBoxes_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("ok") << int(QMessageBox::Ok);
        QTest::newRow("cancel") << int(QMessageBox::Cancel);
    }

    void resettingHotKeysAlsoClearsMouseBoxes()
    {
        QFETCH(int, answer);
        // Two keys, two mouse boxes and the auto-turn interval are moved off their defaults, so
        // the reset shows on each.
        QVERIFY(manager->saveHotKey(HotKey::FIND, "Ctrl+Shift+F", true));
        QVERIFY(manager->saveHotKey(HotKey::NEXT_G, "Ctrl+Shift+Right", true));
        config->setWheelTurnPage(true);
        config->setDoubleClickHide(true);
        config->setAutoTurnSeconds(5);
        makeDialog();
        const ModalAnswerer box{QMessageBox::StandardButton(answer)};
        QTest::mouseClick(child<QPushButton>("btn_reset_hotkey"), Qt::LeftButton);
        QCOMPARE(box.boxes.size(), 1);
        QCOMPARE(box.boxes[0].title, QString("提示"));
        QCOMPARE(box.boxes[0].text, QString("确认重置所有快捷键？"));

        // Ok restores find to F, the global next key to Ctrl+Alt+Right, both mouse boxes to off
        // and the interval to 30. Cancel keeps every seeded value.
        const bool reset = answer == QMessageBox::Ok;
        QCOMPARE(child<KeyLineLabel>("hotkey_find")->text(), reset ? QString("F") : QString("Ctrl+Shift+F"));
        QCOMPARE(child<KeyLineLabel>("hotkey_next_g")->text(),
                 reset ? QString("Ctrl+Alt+Right") : QString("Ctrl+Shift+Right"));
        QCOMPARE(manager->getHotKey(HotKey::FIND), child<KeyLineLabel>("hotkey_find")->text());
        QCOMPARE(iniValue("key/6").toString(), child<KeyLineLabel>("hotkey_find")->text());
        // The ini gains key/101 only when the reset is confirmed.
        QCOMPARE(getConfigIni()->contains("key/101"), reset);

        QCOMPARE(child<QCheckBox>("cb_wheel_turn")->isChecked(), !reset);
        QCOMPARE(child<QCheckBox>("cb_double_click_hide")->isChecked(), !reset);
        // Click-to-next-page was never set, so it is off in both rows.
        QVERIFY(!child<QCheckBox>("cb_click_next_page")->isChecked());
        QCOMPARE(config->wheelTurnPage, !reset);
        QCOMPARE(config->doubleClickHide, !reset);
        QCOMPARE(iniValue("shortcut/wheelTurnPage").toBool(), !reset);
        QCOMPARE(iniValue("shortcut/doublceClickHide").toBool(), !reset);
        QCOMPARE(child<QSpinBox>("sb_auto_turn_seconds")->value(), reset ? 30 : 5);
        QCOMPARE(config->autoTurnSeconds, reset ? 30 : 5);
        QCOMPARE(iniValue("window/autoTurnSeconds").toInt(), reset ? 30 : 5);
    }

    // The window keeps its size when the tab changes, the size it opened
    // at as well as one the user gave it; it opens showing every field where
    // the screen is tall enough, else as tall as the screen allows.
    void keepsOneSizeOnEveryTab()
    {
        makeDialog();
        dialog->show();
        QCoreApplication::processEvents();
        auto *tabs = child<QTabWidget>("tabWidget");
        QCOMPARE(tabs->currentWidget()->objectName(), QString("tab_normal"));
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i)
            titles << tabs->tabText(i);
        QCOMPARE(titles, QStringList({"常规", "快捷键", "关于"}));

        // The size at which no tab needs scrolling, compared with the size the dialog opened at.
        const QSize whole = dialog->sizeShowingEverything();
        const QSize available = dialog->screen()->availableGeometry().size();
        const int titleBar = dialog->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, dialog.get());
        const QSize opened = dialog->size();
        QVERIFY2(opened.height() <= available.height(), qPrintable(QString::number(opened.height())));
        // The window opens at that full size if it and a title bar fit the available height.
        // Otherwise it may be at most two title bars shorter than the available height.
        if (whole.height() + titleBar <= available.height())
            QCOMPARE(opened, whole);
        else
            QVERIFY2(opened.height() >= available.height() - 2 * titleBar, qPrintable(QString::number(opened.height())));

        // First the opened size, then one 37 x 23 pixels larger. Switching tabs in the order 1, 2,
        // 0, 1, 0 must never change either size.
        for (const QSize size : {opened, opened + QSize(37, 23)}) {
            dialog->resize(size);
            QCoreApplication::processEvents();
            for (const int tab : {1, 2, 0, 1, 0}) {
                tabs->setCurrentIndex(tab);
                QCoreApplication::processEvents();
                QCOMPARE(dialog->size(), size);
            }
        }
    }

    // A laptop's 1366 x 768 at 96 DPI, and 1440 x 900 at 192 DPI (this test
    // runs a second time with QT_FONT_DPI=192): with a title bar and a panel
    // of 60 pixels at 96 DPI, every tab fits; the key tab scrolls instead of
    // growing, and its fields show whole key texts.
    void fitsSmallScreens()
    {
        // Any logical DPI above 150 counts as the 192 DPI run; anything else counts as 96.
        const int dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch() > 150 ? 192 : 96;
        const QSize screen = dpi == 192 ? QSize(1440, 900) : QSize(1366, 768);
        // 60 pixels at 96 DPI, 120 at 192, for the title bar and panel. At 96 DPI every tab's
        // minimum height must stay within 768 - 60 = 708.
        const int chrome = 60 * dpi / 96;
        makeDialog();
        dialog->show();
        auto *tabs = child<QTabWidget>("tabWidget");
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            // Takes, in each dimension, the larger of the layout's minimum hint and any fixed
            // minimum size, since the window cannot shrink below either.
            const QSize minimum = dialog->minimumSizeHint().expandedTo(dialog->minimumSize());
            QVERIFY2(minimum.height() + chrome <= screen.height() && minimum.width() <= screen.width(),
                     qPrintable(QString("tab %1 at %2 DPI needs %3 x %4").arg(tab).arg(dpi).arg(minimum.width()).arg(minimum.height())));
        }
        // Scrolling is only ever up and down: no text is cut at the side.
        for (QScrollArea *area : dialog->findChildren<QScrollArea *>()) {
            tabs->setCurrentWidget(area->parentWidget());
            QCoreApplication::processEvents();
            // A viewport at least as wide as its content's minimum width needs no horizontal
            // scroll bar.
            QVERIFY2(area->viewport()->width() >= area->widget()->minimumSizeHint().width(), 
                     qPrintable(area->objectName()));
        }
        tabs->setCurrentIndex(1);
        for (KeyLineLabel *field : dialog->findChildren<KeyLineLabel *>()) {
            const QFontMetrics metrics(field->font());
            // Ctrl+Alt+Right is the measure used for whole key texts, so each key field must be
            // wider than it in its own font.
            QVERIFY2(field->width() > metrics.horizontalAdvance("Ctrl+Alt+Right"), qPrintable(field->objectName()));
        }
        // No combo drops down more than 20 rows, which keeps its list within the small screen.
        for (QComboBox *box : dialog->findChildren<QComboBox *>())
            QVERIFY(box->maxVisibleItems() <= 20);
    }

    // On the same laptop screen (twice the pixels at 192 DPI) every field of
    // every tab shows at once: no scroll bar, no field cut by the edge of
    // its tab.
    void showsEveryFieldWithoutScrolling()
    {
        const int dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch() > 150 ? 192 : 96;
        // 1366 x 768 at 96 DPI and 2732 x 1536 at 192 DPI, with 60 or 120 pixels taken by chrome.
        const QSize laptop = QSize(1366, 768) * dpi / 96;
        const int chrome = 60 * dpi / 96;
        makeDialog();
        dialog->show();
        const QSize whole = dialog->sizeShowingEverything();
        QVERIFY2(whole.height() + chrome <= laptop.height() && whole.width() <= laptop.width(),
                 qPrintable(QString("%1 x %2 at %3 DPI").arg(whole.width()).arg(whole.height()).arg(dpi)));
        dialog->resize(whole);
        QCoreApplication::processEvents();

        auto *tabs = child<QTabWidget>("tabWidget");
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            QWidget *page = tabs->currentWidget();
            QCOMPARE(dialog->size(), whole);
            for (QScrollArea *area : page->findChildren<QScrollArea *>())
                QVERIFY2(!area->verticalScrollBar()->isVisible(), qPrintable(area->objectName()));
            QList<QWidget *> fields;
            for (QWidget *widget : page->findChildren<QWidget *>()) {
                // Only visible input widgets count as fields; labels and containers are left out.
                if (widget->isVisibleTo(page)
                    && (qobject_cast<QAbstractButton *>(widget) || qobject_cast<QComboBox *>(widget)
                        || qobject_cast<QAbstractSpinBox *>(widget) || qobject_cast<QSlider *>(widget)
                        || qobject_cast<KeyLineLabel *>(widget) || qobject_cast<ColorButton *>(widget)))
                    fields << widget;
            }
            // At least three fields per tab, so a filter that found nothing cannot let the
            // containment check pass empty.
            QVERIFY(fields.size() >= 3);
            for (QWidget *field : fields) {
                // What of the field shows: its tab, or the visible part of
                // the scrolled area that holds it.
                QRect shown = page->rect();
                // Walks up from the field to its tab. Each scroll area met replaces the shown
                // rectangle, so the outermost one below the tab decides what shows.
                for (QWidget *up = field->parentWidget(); up && up != page; up = up->parentWidget()) {
                    if (auto *area = qobject_cast<QScrollArea *>(up))
                        shown = QRect(area->viewport()->mapTo(page, QPoint(0, 0)), area->viewport()->size());
                }
                // The field's rectangle in tab coordinates, compared whole, so a field cut by even
                // one pixel fails.
                const QRect placed(field->mapTo(page, QPoint(0, 0)), field->size());
                QVERIFY2(shown.contains(placed),
                         qPrintable(QString("%1 at %2 DPI").arg(field->objectName()).arg(dpi)));
            }
        }

        // Lower than that, the key list still reaches the foot of its tab
        // and scrolls, rather than leaving space below it.
        auto *keys = child<QScrollArea>("scrollArea_shortcut");
        tabs->setCurrentWidget(keys->parentWidget());
        // Compared at full height and a quarter lower: the key list must fill down to its tab's
        // bottom margin in both cases.
        for (const int lower : {0, whole.height() / 4}) {
            dialog->resize(whole - QSize(0, lower));
            QCoreApplication::processEvents();
            const QWidget *page = keys->parentWidget();
            // QRect::bottom is top + height - 1, so adding 1 gives the edge the page's bottom
            // margin is measured from.
            QVERIFY(page->height() - (keys->geometry().bottom() + 1) <= page->layout()->contentsMargins().bottom());
            // At full height every key shows with no scroll bar. Lowered by a quarter, the list
            // scrolls instead of shrinking the tab.
            QCOMPARE(keys->verticalScrollBar()->isVisible(), lower > 0);
        }
    }

    void aboutTabShowsVersionAndHomeLink()
    {
        makeDialog();
        QCOMPARE(dialog->windowTitle(), QString("设置"));
        const QString version = child<QLabel>("tv_version")->text();
        // The label is built from the three build-time values: name, code and revision.
        QCOMPARE(version, QString("版本号 v%1 (%2-%3)")
                              .arg(READER_VERSION_NAME)
                              .arg(READER_VERSION_CODE)
                              .arg(READER_REVISION));
        // Pins the version name and code the build defines, leaving the revision free.
        QVERIFY(version.startsWith("版本号 v2.0.4 (6-"));
        const auto *link = dialog->findChild<LinkLabel *>();
        QVERIFY(link);
        QCOMPARE(link->getLink(), QString(READER_HOME_URL));
        QVERIFY(!link->text().isEmpty());
        // The about tab's picture must have loaded.
        QVERIFY(!child<QLabel>("label_16")->pixmap(Qt::ReturnByValue).isNull());
    }

    void helpAndFeedbackOpenTheHelpPage()
    {
        makeDialog();
        UrlRecorder browser;
        // The recorder takes both schemes, so the buttons' URLs are captured instead of reaching a
        // browser.
        QDesktopServices::setUrlHandler("http", &browser, "open");
        QDesktopServices::setUrlHandler("https", &browser, "open");
        QTest::mouseClick(child<QPushButton>("btn_help"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>("btn_feedback"), Qt::LeftButton);
        // The handlers are removed before any check, so a failing comparison cannot return early
        // and leave them registered for later tests.
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("https");
        QCOMPARE(browser.opened.size(), 2);
        const QUrl help = browser.opened.at(0);
        const QUrl feedback = browser.opened.at(1);
        // Help opens the page with query id=596 and no fragment. Feedback opens the same URL with
        // a fragment added.
        QCOMPARE(help.query(), QString("id=596"));
        QVERIFY(!help.hasFragment());
        QCOMPARE(feedback.adjusted(QUrl::RemoveFragment), help);
        QVERIFY(!feedback.fragment().isEmpty());
    }

    void checkUpdateAsksTheServiceInAModalDialog_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("newer version")
            << R"({"code":0,"message":"","data":{"appId":"rd","hasUpdate":true,"latestVer":"2.1.0","latestVerCode":99,"updateLog":"新功能","url":"https://x.example/r.zip"}})"
            << "发现新版本 v2.1.0";
        QTest::newRow("up to date")
            << R"({"code":0,"message":"","data":{"appId":"rd","hasUpdate":false}})" << "已是最新版";
    }

    void checkUpdateAsksTheServiceInAModalDialog()
    {
        QFETCH(QString, answer);
        QFETCH(QString, shown);
        NginxServer service;
        // The local server answers every request to /app/update with the row's fixed JSON, over
        // HTTPS under its own CA.
        QVERIFY2(service.start(QString("location = /app/update { default_type application/json; return 200 '%1'; }")
                                   .arg(answer)),
                 qPrintable(service.errorString()));
        // Set only for the length of the click and removed right after, so no other test sees this
        // CA file.
        qputenv("READER_UPDATE_CA_FILE", service.caFile().toLocal8Bit());
        makeDialog();
        dialog->setUpdateUrl(service.httpsUrl("/app/update"));

        QString title;
        QString label;
        QWidget *parent = nullptr;
        // The update dialog is modal. The lambda waits until the status label leaves its checking
        // text, reads the result, then rejects the dialog so the click can return.
        const ModalWatcher update("WhatsNewDlg", [&](QWidget *shown) {
            title = shown->windowTitle();
            parent = shown->parentWidget();
            auto *status = shown->findChild<QLabel *>("label");
            QTRY_VERIFY(status->text() != "正在检查更新...");
            label = status->text();
            static_cast<QDialog *>(shown)->reject();
        });
        QTest::mouseClick(child<QPushButton>("btn_check_update"), Qt::LeftButton);
        qunsetenv("READER_UPDATE_CA_FILE");
        QVERIFY(update.handled);
        QCOMPARE(title, QString("检查更新"));
        // The update dialog must be a child of the preference dialog, not a top-level window of
        // its own.
        QCOMPARE(parent, dialog.get());
        QCOMPARE(label, shown);
        // The server's access log shows the check was made as a POST to the update path.
        QVERIFY(service.accessLog().join('\n').contains("POST /app/update"));
        // Each check has a dialog of its own, gone once it is closed.
        const auto remaining = dialog->findChildren<QDialog *>();
        // Once closed, no update dialog remains among the preference dialog's children.
        for (const QDialog *left : remaining)
            QVERIFY(!left->inherits("WhatsNewDlg"));
    }
};

QTEST_MAIN(TestPreferenceDialog)
#include "tst_preferencedialog.moc"
