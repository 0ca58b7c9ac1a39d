#ifndef READERCONFIG_H
#define READERCONFIG_H

#include <QColor>
#include <QFont>
#include <QObject>
#include <QRect>
#include <QStringList>

enum BackgroudType {
    BackgroundOnly = 0,
    WholeWindow = 1
};

// Every user setting of the reader, written to myconfig.ini the moment it
// changes. The other parts read the fields directly.
class ReaderConfig : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxFileHistory = 10;
    static constexpr int MinAutoTurnSeconds = 1;
    static constexpr int MaxAutoTurnSeconds = 600;
    static constexpr int DefaultAutoTurnSeconds = 30;

    ReaderConfig();

    void initWindowAndFont();
    void load();
    void resetFont(bool save);

    bool setPageRect(QRect &rect);
    void setWindowRect(QRect rect);
    void setFont(QFont &font);
    void setLineSpace(int space);
    void setLetterSpace(int space);
    void setTextColor(QColor &color);
    void setBackgroundType(BackgroudType type);
    void setBackgroundTransparent(int percent);
    void setBackgroundColor(QColor &color);
    void setTopWindow(bool top);
    void setSkipTaskbar(bool skip);
    void setOnAllWorkspaces(bool all);
    void setRememberWindow(bool remember);
    void setOpenLastFile(bool open);
    void setClickNextPage(bool on);
    void setDoubleClickHide(bool on);
    void setWheelTurnPage(bool on);
    // Kept within MinAutoTurnSeconds and MaxAutoTurnSeconds.
    void setAutoTurnSeconds(int seconds);
    void setShowProgress(bool on);
    void setMoreHeadings(bool on);
    void setPunctuationRules(bool on);
    void setLastFile(QString path);
    QString getLastFilePath() const;
    // The encoding chosen for a book by hand, empty while it is found from
    // the text. Kept by the book's absolute path and size, so that another
    // file in its place starts afresh.
    static QByteArray bookEncoding(const QString &path);
    static void setBookEncoding(const QString &path, const QByteArray &encoding);

    // The stored settings take their defaults from the table in the source.
    QRect pageRect;
    QRect windowRect;
    QColor backgroundColor;
    int translucent;
    BackgroudType backgroundType;
    bool rememberWindow;
    bool topWindow;
    // Neither the task bar nor the pager (nor Alt+Tab) lists the window.
    bool skipTaskbar;
    // The window shows on every workspace rather than on one.
    bool onAllWorkspaces;
    bool clickNextPage;
    bool doubleClickHide;
    bool wheelTurnPage;
    int autoTurnSeconds;
    // The line under the page with the chapter and the per cent read.
    bool showProgress;
    bool openLastFile;
    // Chapters found by the other heading forms too (序章, 卷一, Chapter 3…).
    bool moreHeadings;
    // Lines neither begin with closing punctuation nor end with an opening
    // bracket (避头尾).
    bool punctuationRules;
    QFont font;
    QColor textColor;
    int lineSpace;
    int letterSpace;
    QStringList fileHistory;

signals:
    void fontChanged();
    void backgroundChanged();
    void topOnWindow(bool top);
    // skipTaskbar or onAllWorkspaces changed.
    void desktopPresenceChanged();
    void autoTurnSecondsChanged(int seconds);
};

#endif
