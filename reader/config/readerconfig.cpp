#include "readerconfig.h"
#include "configini.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

namespace {

QRect defaultWindowRect()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect();
    const QRect available = screen->availableGeometry();
    const int w = available.width();
    const int h = available.height();
    return QRect(QPoint(w / 3, h / 3), QPoint(2 * (w / 3) - 1, 2 * (h / 3) - 1));
}

// A stored colour comes back as a colour; anything else is converted, and
// what does not convert gives an invalid colour.
QColor toColor(const QVariant &value)
{
    return value.value<QColor>();
}

void setAbsoluteLetterSpacing(QFont &font, int space)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, space);
}

} // namespace

ReaderConfig::ReaderConfig()
{
    initWindowAndFont();
    load();
}

void ReaderConfig::initWindowAndFont()
{
    windowRect = defaultWindowRect();
    font = QApplication::font();
    textColor = Qt::gray;
    backgroundColor = Qt::white;
    lineSpace = 2;
    letterSpace = 0;
    translucent = 100;
    backgroundType = BackgroundOnly;
    rememberWindow = false;
    topWindow = false;
    clickNextPage = false;
    doubleClickHide = false;
    wheelTurnPage = false;
    openLastFile = false;
}

void ReaderConfig::load()
{
    const auto ini = getConfigIni();

    ini->beginGroup("window");
    if (ini->contains("bgType"))
        backgroundType = static_cast<BackgroudType>(ini->value("bgType").toInt());
    if (ini->contains("translucent"))
        translucent = ini->value("translucent").toInt();
    if (ini->contains("bgColor"))
        backgroundColor = toColor(ini->value("bgColor"));
    if (ini->contains("isTop"))
        topWindow = ini->value("isTop").toBool();
    if (ini->contains("rememberWin"))
        rememberWindow = ini->value("rememberWin").toBool();
    if (ini->contains("openLastFile"))
        openLastFile = ini->value("openLastFile").toBool();
    if (rememberWindow && ini->contains("rect"))
        windowRect = ini->value("rect").toRect();
    ini->endGroup();

    ini->beginGroup("shortcut");
    if (ini->contains("clickNextPage"))
        clickNextPage = ini->value("clickNextPage").toBool();
    if (ini->contains("doublceClickHide"))
        doubleClickHide = ini->value("doublceClickHide").toBool();
    if (ini->contains("wheelTurnPage"))
        wheelTurnPage = ini->value("wheelTurnPage").toBool();
    ini->endGroup();

    ini->beginGroup("font");
    if (ini->contains("font"))
        font = ini->value("font").value<QFont>();
    if (ini->contains("color"))
        textColor = toColor(ini->value("color"));
    if (ini->contains("linespace"))
        lineSpace = ini->value("linespace").toInt();
    if (ini->contains("letterspace")) {
        letterSpace = ini->value("letterspace").toInt();
        setAbsoluteLetterSpacing(font, letterSpace);
    }
    ini->endGroup();

    if (ini->contains("fileHistory"))
        fileHistory = ini->value("fileHistory").toStringList();
}

void ReaderConfig::resetFont(bool save)
{
    font = QApplication::font();
    textColor = Qt::gray;
    lineSpace = 2;
    letterSpace = 0;
    backgroundColor = Qt::white;
    if (!save)
        return;
    emit fontChanged();
    const auto ini = getConfigIni();
    ini->setValue("font/font", font);
    ini->setValue("font/color", textColor);
    ini->setValue("font/linespace", lineSpace);
    ini->setValue("font/letterspace", letterSpace);
    ini->setValue("window/bgColor", backgroundColor);
}

bool ReaderConfig::setPageRect(QRect &rect)
{
    if (pageRect == rect)
        return true;
    pageRect = rect;
    return false;
}

void ReaderConfig::setWindowRect(QRect rect)
{
    windowRect = rect;
    write("window/rect", windowRect);
}

void ReaderConfig::setFont(QFont &newFont)
{
    font = newFont;
    emit fontChanged();
    write("font/font", font);
}

void ReaderConfig::setLineSpace(int space)
{
    lineSpace = space;
    emit fontChanged();
    write("font/linespace", lineSpace);
}

void ReaderConfig::setLetterSpace(int space)
{
    setAbsoluteLetterSpacing(font, space);
    emit fontChanged();
    write("font/letterspace", space);
}

void ReaderConfig::setTextColor(QColor &color)
{
    textColor = color;
    emit fontChanged();
    write("font/color", textColor);
}

void ReaderConfig::setBackgroundType(BackgroudType type)
{
    backgroundType = type;
    emit backgroundChanged();
    write("window/bgType", static_cast<int>(backgroundType));
}

void ReaderConfig::setBackgroundTransparent(int percent)
{
    translucent = percent;
    emit backgroundChanged();
    write("window/translucent", translucent);
}

void ReaderConfig::setBackgroundColor(QColor &color)
{
    backgroundColor = color;
    emit backgroundChanged();
    write("window/bgColor", backgroundColor);
}

void ReaderConfig::setTopWindow(bool top)
{
    topWindow = top;
    emit topOnWindow(topWindow);
    write("window/isTop", topWindow);
}

void ReaderConfig::setRememberWindow(bool remember)
{
    rememberWindow = remember;
    write("window/rememberWin", rememberWindow);
}

void ReaderConfig::setOpenLastFile(bool open)
{
    openLastFile = open;
    write("window/openLastFile", openLastFile);
}

void ReaderConfig::setClickNextPage(bool on)
{
    clickNextPage = on;
    write("shortcut/clickNextPage", clickNextPage);
}

void ReaderConfig::setDoubleClickHide(bool on)
{
    doubleClickHide = on;
    write("shortcut/doublceClickHide", doubleClickHide);
}

void ReaderConfig::setWheelTurnPage(bool on)
{
    wheelTurnPage = on;
    write("shortcut/wheelTurnPage", wheelTurnPage);
}

void ReaderConfig::setLastFile(QString path)
{
    fileHistory.removeOne(path);
    fileHistory.prepend(path);
    while (fileHistory.size() > MaxFileHistory)
        fileHistory.removeAt(MaxFileHistory);
    write("fileHistory", fileHistory);
}

QString ReaderConfig::getLastFilePath() const
{
    return fileHistory.isEmpty() ? QString() : fileHistory.first();
}

void ReaderConfig::write(const QString &key, const QVariant &value) const
{
    getConfigIni()->setValue(key, value);
}
