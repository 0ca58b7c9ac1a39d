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
    void setRememberWindow(bool remember);
    void setOpenLastFile(bool open);
    void setClickNextPage(bool on);
    void setDoubleClickHide(bool on);
    void setWheelTurnPage(bool on);
    void setLastFile(QString path);
    QString getLastFilePath() const;

    QRect pageRect;
    QRect windowRect;
    QColor backgroundColor = Qt::white;
    int translucent = 100;
    BackgroudType backgroundType = BackgroundOnly;
    bool rememberWindow = false;
    bool topWindow = false;
    bool clickNextPage = false;
    bool doubleClickHide = false;
    bool wheelTurnPage = false;
    bool openLastFile = false;
    QFont font;
    QColor textColor = Qt::gray;
    int lineSpace = 2;
    int letterSpace = 0;
    QStringList fileHistory;

signals:
    void fontChanged();
    void backgroundChanged();
    void topOnWindow(bool top);

private:
    void write(const QString &key, const QVariant &value) const;
};

#endif
