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
#include <QStyle>
#include <QFontDialog>
#include <QKeySequence>
#include <QMessageBox>
#include <QUrl>

#include <algorithm>

namespace {

constexpr int ShortcutTab = 1;
constexpr QSize ShortcutTabSize(420, 500);
constexpr QSize OtherTabSize(420, 300);
constexpr int MaxVisibleItems = 20;
constexpr int MinFontSize = 6;
constexpr int MaxFontSize = 300;
constexpr int MaxSpacing = 30;
constexpr int SpacingStep = 2;
// Where the help page keeps its readers' comments.
constexpr char FeedbackFragment[] = "comments";

// One row of the shortcut tab: the in-window field and the global field of
// an action; the global field edits the action's global code.
struct KeyFieldRow
{
    HotKey::KeyCode code;
    KeyLineLabel *Ui_PreferenceDialog::*inWindow;
    KeyLineLabel *Ui_PreferenceDialog::*global;
};

constexpr KeyFieldRow KeyFieldRows[] = {
    {HotKey::OPEN, &Ui_PreferenceDialog::hotkey_open, &Ui_PreferenceDialog::hotkey_open_g},
    {HotKey::CLOSE, &Ui_PreferenceDialog::hotkey_close, &Ui_PreferenceDialog::hotkey_close_g},
    {HotKey::CONTENT, &Ui_PreferenceDialog::hotkey_content, &Ui_PreferenceDialog::hotkey_content_g},
    {HotKey::BOOKMARK_LIST, &Ui_PreferenceDialog::hotkey_bookmark_list,
     &Ui_PreferenceDialog::hotkey_bookmark_list_g},
    {HotKey::ADD_BOOKMARK, &Ui_PreferenceDialog::hotkey_add_bookmark,
     &Ui_PreferenceDialog::hotkey_add_bookmark_g},
    {HotKey::FIND, &Ui_PreferenceDialog::hotkey_find, &Ui_PreferenceDialog::hotkey_find_g},
    {HotKey::BACK, &Ui_PreferenceDialog::hotkey_back, &Ui_PreferenceDialog::hotkey_back_g},
    {HotKey::NEXT, &Ui_PreferenceDialog::hotkey_next, &Ui_PreferenceDialog::hotkey_next_g},
    {HotKey::BACK_CHAPTER, &Ui_PreferenceDialog::hotkey_back_chapter,
     &Ui_PreferenceDialog::hotkey_back_chapter_g},
    {HotKey::NEXT_CHAPTER, &Ui_PreferenceDialog::hotkey_next_chapter,
     &Ui_PreferenceDialog::hotkey_next_chapter_g},
    {HotKey::HIDE, &Ui_PreferenceDialog::hotkey_hide, &Ui_PreferenceDialog::hotkey_hide_g},
    {HotKey::SHOW, &Ui_PreferenceDialog::hotkey_show, &Ui_PreferenceDialog::hotkey_show_g},
    {HotKey::CENTER_WIN, &Ui_PreferenceDialog::hotkey_center_win,
     &Ui_PreferenceDialog::hotkey_center_win_g},
    {HotKey::MENU, &Ui_PreferenceDialog::hotkey_menu, &Ui_PreferenceDialog::hotkey_menu_g},
    {HotKey::PREFERENCE, &Ui_PreferenceDialog::hotkey_preference,
     &Ui_PreferenceDialog::hotkey_preference_g},
    {HotKey::HELP, &Ui_PreferenceDialog::hotkey_help, &Ui_PreferenceDialog::hotkey_help_g},
};

// Whether a point size is always offered: every size up to 20, then ever
// sparser steps as sizes grow.
bool isStandardFontSize(int size)
{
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
    , ui(std::make_unique<Ui::PreferenceDialog>())
{
    ui->setupUi(this);
    fitToFont();
    initFont();
    loadNormalConfig();
    initKeyEdit();
    ui->tv_version->setText(tr("版本号 v%1 (%2-%3)")
                                .arg(QStringLiteral(READER_VERSION_NAME))
                                .arg(READER_VERSION_CODE)
                                .arg(QStringLiteral(READER_REVISION)));
    initSignalSlot();
    const QString home = QStringLiteral(READER_HOME_URL);
    ui->label_home_link->setLink(home);
    ui->label_home_link->setText(QUrl(home).host());
}

PreferenceDialog::~PreferenceDialog() = default;

void PreferenceDialog::setUpdateUrl(const QString &url)
{
    m_updateUrl = url;
}

// Widths and list lengths that the form cannot express in pixels: they
// follow the font, which is twice as large at 192 DPI.
void PreferenceDialog::fitToFont()
{
    for (QComboBox *box : findChildren<QComboBox *>()) {
        box->setMaxVisibleItems(MaxVisibleItems);
        // Styles that open the list around the current item ignore
        // maxVisibleItems; the font sizes would fill the screen.
        box->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    }
    // The longest key text a field shows, with room for the frame.
    const QFontMetrics metrics(font());
    const int keyWidth = metrics.horizontalAdvance(QStringLiteral("Ctrl+Alt+Shift+Right")) + 2 * metrics.averageCharWidth();
    for (const KeyFieldRow &row : KeyFieldRows) {
        for (KeyLineLabel *field : {ui.get()->*row.inWindow, ui.get()->*row.global})
            field->setMinimumWidth(keyWidth);
    }
    // The tabs scroll up and down on a small screen, never sideways: each is
    // as wide as its texts and a scroll bar.
    for (QScrollArea *area : findChildren<QScrollArea *>()) {
        const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
        area->widget()->ensurePolished();
        area->widget()->layout()->activate();
        area->setMinimumWidth(area->widget()->minimumSizeHint().width() + bar);
    }
}

void PreferenceDialog::initFont()
{
    m_fontSizes.clear();
    for (int size = MinFontSize; size <= MaxFontSize; ++size) {
        if (isStandardFontSize(size))
            m_fontSizes.append(size);
    }
    for (int space = 0; space <= MaxSpacing; space += SpacingStep) {
        ui->cbb_word_sapce->addItem(QString::number(space));
        ui->cbb_line_space->addItem(QString::number(space));
    }
    updateFontSizeUI();
}

void PreferenceDialog::updateFontSizeUI()
{
    const int size = m_config->font.pointSize();
    // A font sized in pixels reports -1, which is no size to offer.
    if (size > 0 && !m_fontSizes.contains(size)) {
        m_fontSizes.append(size);
        std::sort(m_fontSizes.begin(), m_fontSizes.end());
    }
    ui->cbb_font_size->clear();
    for (const int offered : qAsConst(m_fontSizes))
        ui->cbb_font_size->addItem(QString::number(offered));
    ui->cbb_font_size->setCurrentText(QString::number(size));
}

void PreferenceDialog::loadNormalConfig()
{
    const QFont &font = m_config->font;
    ui->cbb_font->clear();
    ui->cbb_font->addItem(font.family());
    ui->cbb_font->setCurrentIndex(0);
    ui->cbb_font_size->setCurrentText(QString::number(font.pointSize()));
    ui->cbb_word_sapce->setCurrentText(QString::number(font.letterSpacing(), 'g'));
    ui->cbb_line_space->setCurrentText(QString::number(m_config->lineSpace));

    ui->btn_text_color->setColor(m_config->textColor);
    ui->btn_bg_color->setColor(m_config->backgroundColor);

    if (m_config->backgroundType == WholeWindow)
        ui->rb_whole_win_transparent->setChecked(true);
    ui->hs_transparent_percent->setValue(m_config->translucent);

    ui->cb_top->setChecked(m_config->topWindow);
    ui->cb_remember_pos->setChecked(m_config->rememberWindow);
    ui->cb_click_next_page->setChecked(m_config->clickNextPage);
    ui->cb_double_click_hide->setChecked(m_config->doubleClickHide);
    ui->cb_wheel_turn->setChecked(m_config->wheelTurnPage);
    ui->cb_open_last->setChecked(m_config->openLastFile);
}

void PreferenceDialog::initKeyEdit()
{
    for (const KeyFieldRow &row : KeyFieldRows) {
        const HotKey::KeyCode global = HotKey::globalCode(row.code);
        (ui.get()->*row.inWindow)->setKey(row.code, m_manager->getHotKey(row.code));
        (ui.get()->*row.global)->setKey(global, m_manager->getHotKey(global));
    }
    markRefusedKeys();
}

void PreferenceDialog::markRefusedKeys()
{
    for (const KeyFieldRow &row : KeyFieldRows) {
        const HotKey::KeyCode global = HotKey::globalCode(row.code);
        (ui.get()->*row.global)->setRefusal(m_manager->refusalReason(global));
    }
}

void PreferenceDialog::initSignalSlot()
{
    connect(ui->cbb_font, &JComboBox::clicked, this, &PreferenceDialog::onCbbFontClicked);
    connect(ui->btn_text_color, &ColorButton::colorSelected, this,
            &PreferenceDialog::onTextColorSelected);
    connect(ui->btn_bg_color, &ColorButton::colorSelected, this,
            &PreferenceDialog::onBackgroundColorSelected);
    for (const KeyFieldRow &row : KeyFieldRows) {
        for (KeyLineLabel *field : {ui.get()->*row.inWindow, ui.get()->*row.global})
            connect(field, &KeyLineLabel::clicked, this, &PreferenceDialog::onClickedHotKey);
    }
    connect(m_manager, &HotKeyManager::globalKeysRefused, this, &PreferenceDialog::markRefusedKeys);
}

void PreferenceDialog::on_tabWidget_currentChanged(int index)
{
    // The tab's own size where the screen and the texts allow it: never
    // larger than the screen, and (as resize ensures) never smaller than the
    // texts need.
    QSize size = index == ShortcutTab ? ShortcutTabSize : OtherTabSize;
    if (const QScreen *shown = screen()) {
        const QSize frame = frameGeometry().size() - geometry().size();
        size = size.boundedTo(shown->availableGeometry().size() - frame);
    }
    resize(size);
}

void PreferenceDialog::onCbbFontClicked()
{
    bool accepted = false;
    QFont chosen = QFontDialog::getFont(&accepted, m_config->font);
    if (!accepted)
        return;
    ui->cbb_font->clear();
    ui->cbb_font->addItem(chosen.family());
    ui->cbb_font->setCurrentIndex(0);
    chosen.setLetterSpacing(QFont::AbsoluteSpacing, m_config->font.letterSpacing());
    m_config->setFont(chosen);
    updateFontSizeUI();
}

void PreferenceDialog::on_cbb_font_size_textActivated(const QString &text)
{
    QFont font = m_config->font;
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
    m_config->resetFont(true);
    loadNormalConfig();
}

void PreferenceDialog::on_rb_only_bg_transparent_clicked(bool checked)
{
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
    ui->transparent_percent_label->setText(QString::number(value) + QLatin1Char('%'));
    m_config->setBackgroundTransparent(value);
}

void PreferenceDialog::on_cb_top_clicked(bool checked)
{
    m_config->setTopWindow(checked);
}

void PreferenceDialog::on_cb_remember_pos_clicked(bool checked)
{
    m_config->setRememberWindow(checked);
}

void PreferenceDialog::on_cb_open_last_clicked(bool checked)
{
    m_config->setOpenLastFile(checked);
}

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

void PreferenceDialog::onClickedHotKey(void *field)
{
    auto *keyField = static_cast<KeyLineLabel *>(field);
    CollectHotKeyDialog collect(keyField->text(), this);
    if (collect.exec() != QDialog::Accepted)
        return;
    const QString key = collect.getKey().toString(QKeySequence::PortableText);
    const auto code = static_cast<HotKey::KeyCode>(keyField->getKeyCode());
    if (m_manager->saveHotKey(code, key, true)) {
        keyField->setKey(key);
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
    initKeyEdit();
    ui->cb_wheel_turn->setCheckState(Qt::Unchecked);
    ui->cb_click_next_page->setCheckState(Qt::Unchecked);
    ui->cb_double_click_hide->setCheckState(Qt::Unchecked);
}

void PreferenceDialog::on_btn_check_update_clicked()
{
    WhatsNewDlg update(QStringLiteral(READER_APP_ID), READER_VERSION_CODE, m_deviceId, this);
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
    page.setFragment(QLatin1String(FeedbackFragment));
    QDesktopServices::openUrl(page);
}
