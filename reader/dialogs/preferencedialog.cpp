/*
 * Edits the reader's settings and hot keys in place: every control's slot writes its change
 * straight to the ReaderConfig or the HotKeyManager, with no separate apply step. The constructor
 * runs in a fixed order: setupUi builds the form, the window options are enabled, widths follow
 * the font, the size and spacing lists are filled, the config is copied into the controls, the key
 * fields are filled, and only then are the hand-made connections set up. Key fields are found by
 * object names built from each HotKey binding. Their refusal marks are refreshed whenever the
 * manager reports refused or changed global keys. The window is sized once, on its first show.
 */
#include "preferencedialog.h"
#include "ui_preferencedialog.h"

#include "buildsettings.h"
#include "config/readerconfig.h"
#include "hotkeys/collecthotkeydialog.h"
#include "hotkeys/hotkey.h"
#include "hotkeys/hotkeymanager.h"
#include "hotkeys/keylinelabel.h"
#include "whatsnewdlg.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QShowEvent>
#include <QStyle>
#include <QTabWidget>
#include <QFontDialog>
#include <QKeySequence>
#include <QMessageBox>
#include <QUrl>

#include <algorithm>

namespace {

// The narrowest the window opens at 96 DPI; larger fonts make it wider.
constexpr int PreferredWidth = 420;
// Cap on the visible list length of every combo box, applied in fitToFont.
constexpr int MaxVisibleItems = 20;
// Bounds of the point sizes offered; a config size outside them is still added by
// updateFontSizeUI.
constexpr int MinFontSize = 6;
constexpr int MaxFontSize = 300;
// Spacing items run from 0 to MaxSpacing in steps of SpacingStep: 0, 2, … 30, which is 16 items.
constexpr int MaxSpacing = 30;
constexpr int SpacingStep = 2;
// Where the help page keeps its readers' comments.
constexpr char FeedbackFragment[] = "comments";

// The two key fields of an action on the shortcut tab, named after the
// action's field stem; the global field edits the action's global code.
struct KeyFields
{
    KeyLineLabel *inWindow;
    KeyLineLabel *global;
};

// Looks the fields up as "hotkey_" plus the stem, and the same name plus "_g" for the global one.
// The assert stops a debug build if the form lacks either field.
KeyFields keyFieldsOf(const QWidget *form, const HotKey::Binding &binding)
{
    const QString name = QStringLiteral("hotkey_") + QLatin1String(binding.fieldStem);
    const KeyFields fields{form->findChild<KeyLineLabel *>(name),
                           form->findChild<KeyLineLabel *>(name + QStringLiteral("_g"))};
    Q_ASSERT_X(fields.inWindow && fields.global, "keyFieldsOf", binding.fieldStem);
    return fields;
}

// Whether a point size is always offered: every size up to 20, then ever
// sparser steps as sizes grow.
bool isStandardFontSize(int size)
{
    // Traced, the offered sizes are 6 to 20 (15 sizes), 22 to 38 even (9), 40, 44 to 56 in fours
    // (4), 60 to 108 in twelves (5) and 120 to 288 in twenty-fours (8), 42 in all. 300 itself is
    // not offered, since 180 % 24 is 12.
    if (size < MinFontSize || size > MaxFontSize)
        return false;
    if (size <= 20)
        return true;
    if (size < 40)
        return size % 2 == 0;
    if (size == 40)
        return true;
    if (size < 60)
        return size % 4 == 0;
    if (size < 120)
        return (size - 60) % 12 == 0;
    return (size - 120) % 24 == 0;
}

} // namespace

PreferenceDialog::PreferenceDialog(ReaderConfig *config, HotKeyManager *manager, QWidget *parent,
                                   const QString &deviceId)
    : QDialog(parent)
    , m_config(config)
    , m_manager(manager)
    , m_deviceId(deviceId)
    , m_updateUrl(QStringLiteral(READER_UPDATE_URL))
    , m_ui(std::make_unique<Ui::PreferenceDialog>())
{
    m_ui->setupUi(this);
    // The window options start enabled, and every one loses its tooltip; a caller on a desktop
    // that places windows itself calls this again with true.
    setWindowPlacementByDesktop(false);
    fitToFont();
    initFont();
    loadNormalConfig();
    initKeyEdit();
    // The version line combines the version name, the code and the revision from the build
    // settings.
    m_ui->tv_version->setText(tr("版本号 v%1 (%2-%3)")
                                .arg(QStringLiteral(READER_VERSION_NAME))
                                .arg(READER_VERSION_CODE)
                                .arg(QStringLiteral(READER_REVISION)));
    initSignalSlot();
    const QString home = QStringLiteral(READER_HOME_URL);
    m_ui->label_home_link->setLink(home);
    // The label shows only the host part, while a press opens the whole address through LinkLabel.
    m_ui->label_home_link->setText(QUrl(home).host());
}

PreferenceDialog::~PreferenceDialog() = default;

void PreferenceDialog::setUpdateUrl(const QString &url)
{
    m_updateUrl = url;
}

void PreferenceDialog::setWindowPlacementByDesktop(bool byDesktop)
{
    // With byDesktop, three options are disabled and explain why in a tooltip; "remember position"
    // stays usable, and its tooltip says only the size is kept.
    m_ui->cb_top->setEnabled(!byDesktop);
    m_ui->cb_top->setToolTip(byDesktop ? tr("Wayland 桌面不让程序把窗口保持在最上层。") : QString());
    m_ui->cb_skip_taskbar->setEnabled(!byDesktop);
    m_ui->cb_skip_taskbar->setToolTip(byDesktop ? tr("Wayland 桌面没有让程序离开任务栏的办法。") : QString());
    m_ui->cb_all_workspaces->setEnabled(!byDesktop);
    m_ui->cb_all_workspaces->setToolTip(byDesktop ? tr("Wayland 桌面没有让程序在所有工作区显示的办法。") : QString());
    m_ui->cb_remember_pos->setToolTip(byDesktop ? tr("Wayland 桌面自己摆放窗口：只记忆窗口的大小。") : QString());
    m_ui->lbl_window_by_desktop->setVisible(byDesktop);
}

// Widths and list lengths that the form cannot express in pixels: they
// follow the font, which is twice as large at 192 DPI.
void PreferenceDialog::fitToFont()
{
    // Applies to every combo box on the form, so any box added later gets the same limit.
    for (QComboBox *box : findChildren<QComboBox *>()) {
        box->setMaxVisibleItems(MaxVisibleItems);
        // Styles that open the list around the current item ignore
        // maxVisibleItems; the font sizes would fill the screen.
        box->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    }
    // The longest key text a field shows, with room for the frame.
    const QFontMetrics metrics(font());
    // The widest combination a key field is expected to show, plus two average characters for the
    // frame.
    const int keyWidth = metrics.horizontalAdvance(QStringLiteral("Ctrl+Alt+Shift+Right")) + 2 * metrics.averageCharWidth();
    for (const HotKey::Binding &binding : HotKey::bindings) {
        const KeyFields fields = keyFieldsOf(this, binding);
        for (KeyLineLabel *field : {fields.inWindow, fields.global})
            field->setMinimumWidth(keyWidth);
    }
    // The tabs scroll up and down on a small screen, never sideways: each is
    // as wide as its texts and a scroll bar.
    for (QScrollArea *area : findChildren<QScrollArea *>()) {
        const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
        // Polishing and activating the layout first makes minimumSizeHint reflect the final style
        // and font rather than the form's defaults.
        area->widget()->ensurePolished();
        area->widget()->layout()->activate();
        area->setMinimumWidth(area->widget()->minimumSizeHint().width() + bar);
    }
}

void PreferenceDialog::initFont()
{
    // The list is rebuilt from scratch, so a call made again does not duplicate sizes.
    m_fontSizes.clear();
    for (int size = MinFontSize; size <= MaxFontSize; ++size) {
        if (isStandardFontSize(size))
            m_fontSizes.append(size);
    }
    // Word and line spacing share the same items.
    for (int space = 0; space <= MaxSpacing; space += SpacingStep) {
        m_ui->cbb_word_sapce->addItem(QString::number(space));
        m_ui->cbb_line_space->addItem(QString::number(space));
    }
    updateFontSizeUI();
}

void PreferenceDialog::updateFontSizeUI()
{
    // The current size is merged into the list, so a size such as 23 that is not standard still
    // shows as selected.
    const int size = m_config->font.pointSize();
    // A font sized in pixels reports -1, which is no size to offer.
    if (size > 0 && !m_fontSizes.contains(size)) {
        m_fontSizes.append(size);
        std::sort(m_fontSizes.begin(), m_fontSizes.end());
    }
    m_ui->cbb_font_size->clear();
    for (const int offered : qAsConst(m_fontSizes))
        m_ui->cbb_font_size->addItem(QString::number(offered));
    m_ui->cbb_font_size->setCurrentText(QString::number(size));
}

void PreferenceDialog::loadNormalConfig()
{
    const QFont &font = m_config->font;
    m_ui->cbb_font->clear();
    // The font box holds only the current family; a click opens the font dialog instead of a list.
    m_ui->cbb_font->addItem(font.family());
    m_ui->cbb_font->setCurrentIndex(0);
    m_ui->cbb_font_size->setCurrentText(QString::number(font.pointSize()));
    // The 'g' format writes whole spacings without decimals, such as "4", so the text matches the
    // items made in initFont.
    m_ui->cbb_word_sapce->setCurrentText(QString::number(font.letterSpacing(), 'g'));
    m_ui->cbb_line_space->setCurrentText(QString::number(m_config->lineSpace));

    m_ui->btn_text_color->setColor(m_config->textColor);
    m_ui->btn_bg_color->setColor(m_config->backgroundColor);

    // Only the whole-window choice is set here; otherwise the radio buttons keep the form's own
    // state.
    if (m_config->backgroundType == WholeWindow)
        m_ui->rb_whole_win_transparent->setChecked(true);
    // Through setupUi's name-based connection, this also calls
    // on_hs_transparent_percent_valueChanged, which sets the per cent label and stores the same
    // value again.
    m_ui->hs_transparent_percent->setValue(m_config->translucent);

    m_ui->cb_top->setChecked(m_config->topWindow);
    m_ui->cb_skip_taskbar->setChecked(m_config->skipTaskbar);
    m_ui->cb_all_workspaces->setChecked(m_config->onAllWorkspaces);
    m_ui->cb_remember_pos->setChecked(m_config->rememberWindow);
    m_ui->cb_click_next_page->setChecked(m_config->clickNextPage);
    m_ui->cb_double_click_hide->setChecked(m_config->doubleClickHide);
    m_ui->cb_wheel_turn->setChecked(m_config->wheelTurnPage);
    m_ui->cb_open_last->setChecked(m_config->openLastFile);

    // Showing the stored interval is no change to store.
    const QSignalBlocker quiet(m_ui->sb_auto_turn_seconds);
    // The blocker lasts to the end of the function, so neither a clamp by setRange nor setValue
    // calls on_sb_auto_turn_seconds_valueChanged.
    m_ui->sb_auto_turn_seconds->setRange(ReaderConfig::MinAutoTurnSeconds, ReaderConfig::MaxAutoTurnSeconds);
    m_ui->sb_auto_turn_seconds->setValue(m_config->autoTurnSeconds);
    m_ui->cb_show_progress->setChecked(m_config->showProgress);
    m_ui->cb_more_headings->setChecked(m_config->moreHeadings);
    m_ui->cb_punctuation_rules->setChecked(m_config->punctuationRules);
}

void PreferenceDialog::initKeyEdit()
{
    // The in-window field edits the binding's own code and the global field its global code; each
    // shows what the manager holds for that code.
    for (const HotKey::Binding &binding : HotKey::bindings) {
        const KeyFields fields = keyFieldsOf(this, binding);
        const HotKey::KeyCode global = HotKey::globalCode(binding.code);
        fields.inWindow->setKey(binding.code, m_manager->getHotKey(binding.code));
        fields.global->setKey(global, m_manager->getHotKey(global));
    }
    markRefusedKeys();
}

void PreferenceDialog::markRefusedKeys()
{
    // Only global fields carry refusal marks, since the desktop or other programs can refuse only
    // global keys.
    for (const HotKey::Binding &binding : HotKey::bindings) {
        const HotKey::KeyCode global = HotKey::globalCode(binding.code);
        KeyLineLabel *const field = keyFieldsOf(this, binding).global;
        field->setRefusal(m_manager->refusalReason(global));
        field->setBoundTrigger(m_manager->boundTrigger(global));
        const QString replaced = m_manager->replacedDefault(global);
        // The note about a replaced default is shown only when the key was not refused outright;
        // it is never cleared here.
        if (!replaced.isEmpty() && field->refusal().isEmpty())
            field->setToolTip(tr("默认的 %1 已被桌面或其他程序占用，自动换用了这个组合").arg(replaced));
    }
}

void PreferenceDialog::initSignalSlot()
{
    // JComboBox reports a left click instead of opening its list, and the font dialog opens in its
    // place.
    connect(m_ui->cbb_font, &JComboBox::clicked, this, &PreferenceDialog::onCbbFontClicked);
    connect(m_ui->btn_text_color, &ColorButton::colorSelected, this,
            &PreferenceDialog::onTextColorSelected);
    connect(m_ui->btn_bg_color, &ColorButton::colorSelected, this,
            &PreferenceDialog::onBackgroundColorSelected);
    for (const HotKey::Binding &binding : HotKey::bindings) {
        const KeyFields fields = keyFieldsOf(this, binding);
        for (KeyLineLabel *field : {fields.inWindow, fields.global})
            connect(field, &KeyLineLabel::clicked, this, &PreferenceDialog::onClickedHotKey);
    }
    // Refused and changed global keys both arrive from the manager after the fact, so the marks
    // are refreshed on either signal.
    connect(m_manager, &HotKeyManager::globalKeysRefused, this, &PreferenceDialog::markRefusedKeys);
    // The desktop's answer to a (re)bind comes after the change.
    connect(m_manager, &HotKeyManager::globalKeysChanged, this, &PreferenceDialog::markRefusedKeys);
}

// Compares each tab's least height with the height that shows its scroll areas' contents whole.
// The window grows by the largest difference.
QSize PreferenceDialog::sizeShowingEverything() const
{
    // What each tab needs beyond its least height to show its scrolled
    // fields whole; the tabs' stack asks for the tallest, the window for that
    // plus its own parts.
    const QTabWidget *tabs = m_ui->tabWidget;
    int leastPage = 0;
    int wholePage = 0;
    for (int i = 0; i < tabs->count(); ++i) {
        const QWidget *page = tabs->widget(i);
        const int least = page->minimumSizeHint().height();
        int whole = least;
        for (const QScrollArea *area : page->findChildren<QScrollArea *>()) {
            const QWidget *contents = area->widget();
            // The contents are measured at the width they will get: the area's current or minimum
            // width, whichever is larger, less both frames.
            const int width = std::max(area->minimumWidth(), area->width()) - 2 * area->frameWidth();
            const int height = contents->hasHeightForWidth() ? contents->heightForWidth(width)
                                                             : contents->sizeHint().height();
            // The extra height is the contents plus frames beyond the area's own least height,
            // never negative.
            whole += std::max(0, height + 2 * area->frameWidth() - area->minimumSizeHint().height());
        }
        leastPage = std::max(leastPage, least);
        wholePage = std::max(wholePage, whole);
    }
    const QSize least = minimumSizeHint();
    // Scales with the DPI: at 144 DPI, 420 * 144 / 96 gives 630 pixels.
    const int preferredWidth = PreferredWidth * logicalDpiX() / 96;
    return QSize(std::max(least.width(), preferredWidth), least.height() + wholePage - leastPage);
}

// One size for every tab, so that the window does not jump when the tab
// changes: the size that shows every field of every tab, where the screen
// allows it.
void PreferenceDialog::showEvent(QShowEvent *event)
{
    // Sizing happens only on the first show, so a size the user sets later survives hiding and
    // showing.
    if (!m_sized) {
        m_sized = true;
        QSize size = sizeShowingEverything();
        if (const QScreen *shown = screen()) {
            QSize frame = frameGeometry().size() - geometry().size();
            // Before the window manager has framed the window, a title bar's
            // height stands in for the frame.
            if (frame.height() <= 0)
                frame = QSize(0, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
            // The window is kept within the screen's free area less the frame, so the title bar
            // stays on screen.
            size = size.boundedTo(shown->availableGeometry().size() - frame);
        }
        resize(size);
    }
    QDialog::showEvent(event);
}

void PreferenceDialog::onCbbFontClicked()
{
    bool accepted = false;
    // The dialog starts from the configured font, so cancelling leaves everything as it was.
    QFont chosen = QFontDialog::getFont(&accepted, m_config->font);
    if (!accepted)
        return;
    m_ui->cbb_font->clear();
    m_ui->cbb_font->addItem(chosen.family());
    m_ui->cbb_font->setCurrentIndex(0);
    // The configured letter spacing is carried over, so choosing a family does not reset the
    // spacing set in its own box.
    chosen.setLetterSpacing(QFont::AbsoluteSpacing, m_config->font.letterSpacing());
    m_config->setFont(chosen);
    // Adds the chosen size to the list when it is not a standard one.
    updateFontSizeUI();
}

void PreferenceDialog::on_cbb_font_size_textActivated(const QString &text)
{
    QFont font = m_config->font;
    // textActivated fires only on a user's choice, so loading the config with setCurrentText
    // stores nothing here.
    font.setPointSize(text.toInt());
    m_config->setFont(font);
}

void PreferenceDialog::on_cbb_line_space_textActivated(const QString &text)
{
    m_config->setLineSpace(text.toInt());
}

void PreferenceDialog::on_cbb_word_sapce_textActivated(const QString &text)
{
    m_config->setLetterSpace(text.toInt());
}

void PreferenceDialog::onTextColorSelected(QColor color)
{
    m_config->setTextColor(color);
}

void PreferenceDialog::onBackgroundColorSelected(QColor color)
{
    m_config->setBackgroundColor(color);
}

void PreferenceDialog::on_btn_reset_text_clicked()
{
    const auto answer = QMessageBox::question(this, tr("提示"), tr("确认重置？"),
                                              QMessageBox::Ok | QMessageBox::Cancel);
    if (answer != QMessageBox::Ok)
        return;
    // After the reset, the controls are reloaded from the config so they show the reset values.
    m_config->resetFont(true);
    loadNormalConfig();
}

void PreferenceDialog::on_rb_only_bg_transparent_clicked(bool checked)
{
    // Only the button that became checked stores its type.
    if (checked)
        m_config->setBackgroundType(BackgroundOnly);
}

void PreferenceDialog::on_rb_whole_win_transparent_clicked(bool checked)
{
    if (checked)
        m_config->setBackgroundType(WholeWindow);
}

void PreferenceDialog::on_hs_transparent_percent_valueChanged(int value)
{
    m_ui->transparent_percent_label->setText(QString::number(value) + QLatin1Char('%'));
    m_config->setBackgroundTransparent(value);
}

void PreferenceDialog::on_cb_top_clicked(bool checked)
{
    m_config->setTopWindow(checked);
}

void PreferenceDialog::on_cb_skip_taskbar_clicked(bool checked)
{
    m_config->setSkipTaskbar(checked);
}

void PreferenceDialog::on_cb_all_workspaces_clicked(bool checked)
{
    m_config->setOnAllWorkspaces(checked);
}

void PreferenceDialog::on_cb_remember_pos_clicked(bool checked)
{
    m_config->setRememberWindow(checked);
}

void PreferenceDialog::on_cb_open_last_clicked(bool checked)
{
    m_config->setOpenLastFile(checked);
}

void PreferenceDialog::on_cb_show_progress_clicked(bool checked)
{
    m_config->setShowProgress(checked);
}

void PreferenceDialog::on_cb_more_headings_clicked(bool checked)
{
    m_config->setMoreHeadings(checked);
}

void PreferenceDialog::on_cb_punctuation_rules_clicked(bool checked)
{
    m_config->setPunctuationRules(checked);
}

// These slots listen to stateChanged, not clicked, so a change made in code also reaches the
// config, as the hot key reset relies on.
void PreferenceDialog::on_cb_wheel_turn_stateChanged(int state)
{
    m_config->setWheelTurnPage(state == Qt::Checked);
}

void PreferenceDialog::on_cb_click_next_page_stateChanged(int state)
{
    m_config->setClickNextPage(state == Qt::Checked);
}

void PreferenceDialog::on_cb_double_click_hide_stateChanged(int state)
{
    m_config->setDoubleClickHide(state == Qt::Checked);
}

void PreferenceDialog::on_sb_auto_turn_seconds_valueChanged(int seconds)
{
    m_config->setAutoTurnSeconds(seconds);
}

void PreferenceDialog::onClickedHotKey(void *field)
{
    // The field arrives as void *, from KeyLineLabel::clicked, and is cast back to the label that
    // sent it.
    auto *keyField = static_cast<KeyLineLabel *>(field);
    CollectHotKeyDialog collect(keyField->text(), this);
    if (collect.exec() != QDialog::Accepted)
        return;
    // PortableText stores the key in the same form on every platform.
    const QString key = collect.getKey().toString(QKeySequence::PortableText);
    const auto code = static_cast<HotKey::KeyCode>(keyField->getKeyCode());
    // saveHotKey refuses a combination that is already in use; the field then keeps its old key.
    if (m_manager->saveHotKey(code, key, true)) {
        keyField->setKey(key);
        // A new global key may be refused or replaced by the desktop, so the marks are checked
        // again.
        markRefusedKeys();
    } else {
        QMessageBox::warning(this, tr("提示"), tr("此快捷键已被占用"), QMessageBox::Ok);
    }
}

void PreferenceDialog::on_btn_reset_hotkey_clicked()
{
    const auto answer = QMessageBox::question(this, tr("提示"), tr("确认重置所有快捷键？"),
                                              QMessageBox::Ok | QMessageBox::Cancel);
    if (answer != QMessageBox::Ok)
        return;
    m_manager->reset(true);
    // The fields are refilled from the manager after its reset, along with their refusal marks.
    initKeyEdit();
    // Each change below reaches the config through the stateChanged and valueChanged slots, so the
    // reset is stored, not only shown.
    m_ui->cb_wheel_turn->setCheckState(Qt::Unchecked);
    m_ui->cb_click_next_page->setCheckState(Qt::Unchecked);
    m_ui->cb_double_click_hide->setCheckState(Qt::Unchecked);
    m_ui->sb_auto_turn_seconds->setValue(ReaderConfig::DefaultAutoTurnSeconds);
}

void PreferenceDialog::on_btn_check_update_clicked()
{
    WhatsNewDlg update(QStringLiteral(READER_APP_ID), READER_VERSION_CODE, m_deviceId, this);
    // Checks the address set by setUpdateUrl, or the build's default, before the dialog opens
    // modally.
    update.checkUpdate(m_updateUrl, true);
    update.exec();
}

void PreferenceDialog::on_btn_help_clicked()
{
    QDesktopServices::openUrl(QUrl(QStringLiteral(READER_HELP_URL)));
}

void PreferenceDialog::on_btn_feedback_clicked()
{
    QUrl page(QStringLiteral(READER_HELP_URL));
    // The fragment takes the help page to its section of readers' comments.
    page.setFragment(QLatin1String(FeedbackFragment));
    QDesktopServices::openUrl(page);
}
