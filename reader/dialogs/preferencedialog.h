#ifndef PREFERENCEDIALOG_H
#define PREFERENCEDIALOG_H

#include <QColor>
#include <QDialog>
#include <QList>
#include <QSize>
#include <QString>

#include <memory>

class HotKeyManager;
class ReaderConfig;

namespace Ui {
class PreferenceDialog;
}

// The settings window. It edits the configuration and the hot-key table in
// place: every control change is stored at once, so there is nothing to
// apply, save or cancel.
class PreferenceDialog : public QDialog
{
    Q_OBJECT

public:
    PreferenceDialog(ReaderConfig *config, HotKeyManager *manager, QWidget *parent,
                     const QString &deviceId = QString());
    ~PreferenceDialog() override;

    // The endpoint the update button asks; the build's own service unless
    // set (a private service, the tests).
    void setUpdateUrl(const QString &url);
    // Whether the desktop, not the program, places the window and decides
    // what stays on top (a Wayland compositor): the settings it overrules
    // (on top, task bar, workspaces) are shown as unavailable, their stored
    // values kept.
    void setWindowPlacementByDesktop(bool byDesktop);
    // The size at which every tab shows all its fields without scrolling.
    QSize sizeShowingEverything() const;

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void on_cbb_font_size_textActivated(const QString &text);
    void on_cbb_line_space_textActivated(const QString &text);
    void on_cbb_word_sapce_textActivated(const QString &text);
    void on_btn_reset_text_clicked();
    void on_cb_top_clicked(bool checked);
    void on_cb_skip_taskbar_clicked(bool checked);
    void on_cb_all_workspaces_clicked(bool checked);
    void on_cb_remember_pos_clicked(bool checked);
    void on_cb_open_last_clicked(bool checked);
    void on_cb_show_progress_clicked(bool checked);
    void on_hs_transparent_percent_valueChanged(int value);
    void on_rb_only_bg_transparent_clicked(bool checked);
    void on_rb_whole_win_transparent_clicked(bool checked);
    void on_cb_more_headings_clicked(bool checked);
    void on_cb_punctuation_rules_clicked(bool checked);
    void on_cb_wheel_turn_stateChanged(int state);
    void on_cb_click_next_page_stateChanged(int state);
    void on_cb_double_click_hide_stateChanged(int state);
    void on_sb_auto_turn_seconds_valueChanged(int seconds);
    void on_btn_reset_hotkey_clicked();
    void on_btn_check_update_clicked();
    void on_btn_help_clicked();
    void on_btn_feedback_clicked();

    void onCbbFontClicked();
    void onTextColorSelected(QColor color);
    void onBackgroundColorSelected(QColor color);
    void onClickedHotKey(void *field);

private:
    void fitToFont();
    void initFont();
    void updateFontSizeUI();
    void loadNormalConfig();
    void initKeyEdit();
    void markRefusedKeys();
    void initSignalSlot();

    ReaderConfig *const m_config;
    HotKeyManager *const m_manager;
    const QString m_deviceId;
    QString m_updateUrl;
    const std::unique_ptr<Ui::PreferenceDialog> m_ui;
    bool m_sized = false;
    QList<int> m_fontSizes;
};

#endif
