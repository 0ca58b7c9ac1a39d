/*
 * Holds every reader setting as a field, and maps the stored ones to myconfig.ini through one
 * table of Setting rows that gives each its key, field, default, signal and reset group. The
 * constructor fills defaults and then load() overrides them with whatever keys the file holds,
 * visiting the rows in the order of the Settings tuple. Each setter goes through Setting::change,
 * which sets the field, emits the matching signal and writes the key in that order, so slots
 * already see the new value. Book encodings sit outside the table, under keys made from a digest
 * of the book's path and size.
 */
#include "readerconfig.h"
#include "configini.h"

#include "files/filename.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <tuple>

namespace {

// The middle third of the primary screen's available area, placed by that area's width and height
// alone: at 1920×1080 it spans (640,360) to (1279,719), 640×360. With no screen it is a null
// QRect.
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

void setAbsoluteLetterSpacing(QFont &font, int space)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, space);
}

// A stored value comes back as its own type; anything else is converted,
// and what does not convert gives that type's empty value (an invalid
// colour, 0, false). The background type is stored as its number.
template <typename T>
T fromStored(const QVariant &value)
{
    return value.value<T>();
}

template <>
BackgroudType fromStored<BackgroudType>(const QVariant &value)
{
    // A missing or non-numeric value gives 0 from toInt(), which is BackgroundOnly.
    return static_cast<BackgroudType>(value.toInt());
}

// The only list kept is the history of books, paths in the form a
// settings file holds whatever bytes they have.
template <>
QStringList fromStored<QStringList>(const QVariant &value)
{
    // Each path goes through FileName::fromStored, the counterpart of toStored below, so a path
    // read back matches the one written.
    QStringList paths = value.toStringList();
    for (QString &path : paths)
        path = FileName::fromStored(path);
    return paths;
}

template <typename T>
QVariant toStored(const T &value)
{
    return QVariant::fromValue(value);
}

template <>
QVariant toStored<QStringList>(const QStringList &paths)
{
    QStringList stored;
    for (const QString &path : paths)
        stored << FileName::toStored(path);
    return stored;
}

template <>
QVariant toStored<BackgroudType>(const BackgroudType &value)
{
    // Written as a plain int so that the fromStored specialization above can read it back with
    // toInt().
    return static_cast<int>(value);
}

// Which signal a change of a setting emits, if any.
enum class Announce { Nothing, Font, Background, TopWindow, DesktopPresence, AutoTurn };

// Which reset gives a setting back its default: resetFont() the look of the
// text, initWindowAndFont() that and the window; the history is kept.
enum class Reset { WindowAndFont, Font, Never };

// One row of the settings table: the INI key, a pointer to the ReaderConfig field, a function that
// makes its default, the signal to emit and the reset group it belongs to.
template <typename T>
struct Setting
{
    const char *key;
    T ReaderConfig::*member;
    T (*byDefault)();
    Announce announce;
    Reset reset;

    // The default is made anew on each call, so the application font and the screen size are read
    // at the time of the reset, not once.
    void restoreDefault(ReaderConfig &config) const { config.*member = byDefault(); }
    void read(ReaderConfig &config, const QVariant &value) const { config.*member = fromStored<T>(value); }
    QVariant stored(const ReaderConfig &config) const { return toStored(config.*member); }

    // TopWindow and AutoTurn pass the field's current value, so the field must already hold the
    // new value when this runs.
    void announceChange(ReaderConfig &config) const
    {
        switch (announce) {
        case Announce::Nothing:
            break;
        case Announce::Font:
            emit config.fontChanged();
            break;
        case Announce::Background:
            emit config.backgroundChanged();
            break;
        case Announce::TopWindow:
            emit config.topOnWindow(config.topWindow);
            break;
        case Announce::DesktopPresence:
            emit config.desktopPresenceChanged();
            break;
        case Announce::AutoTurn:
            emit config.autoTurnSecondsChanged(config.autoTurnSeconds);
            break;
        }
    }

    // A setter's work: keep the value, tell the others, write the key.
    void change(ReaderConfig &config, const T &value) const
    {
        config.*member = value;
        announceChange(config);
        // The value written is read back from the field through toStored, so the file gets the
        // stored form (history paths converted, the background type as a number).
        getConfigIni()->setValue(QLatin1String(key), stored(config));
    }
};

// Loaded in this order: the window's rectangle after whether to remember it,
// the letter spacing after the font it applies to.
const Setting<BackgroudType> BackgroundTypeSetting{"window/bgType", &ReaderConfig::backgroundType,
    [] { return BackgroundOnly; }, Announce::Background, Reset::WindowAndFont};
const Setting<int> TranslucentSetting{"window/translucent", &ReaderConfig::translucent,
    [] { return 100; }, Announce::Background, Reset::WindowAndFont};
const Setting<QColor> BackgroundColorSetting{"window/bgColor", &ReaderConfig::backgroundColor,
    [] { return QColor(Qt::white); }, Announce::Background, Reset::Font};
const Setting<bool> TopWindowSetting{"window/isTop", &ReaderConfig::topWindow,
    [] { return false; }, Announce::TopWindow, Reset::WindowAndFont};
// Off, the window is one like any other: listed and on one workspace.
const Setting<bool> SkipTaskbarSetting{"window/skipTaskbar", &ReaderConfig::skipTaskbar,
    [] { return false; }, Announce::DesktopPresence, Reset::WindowAndFont};
const Setting<bool> OnAllWorkspacesSetting{"window/allWorkspaces", &ReaderConfig::onAllWorkspaces,
    [] { return false; }, Announce::DesktopPresence, Reset::WindowAndFont};
const Setting<bool> RememberWindowSetting{"window/rememberWin", &ReaderConfig::rememberWindow,
    [] { return false; }, Announce::Nothing, Reset::WindowAndFont};
const Setting<bool> OpenLastFileSetting{"window/openLastFile", &ReaderConfig::openLastFile,
    [] { return false; }, Announce::Nothing, Reset::WindowAndFont};
// It takes its line from the page, so the page is laid out again.
const Setting<bool> ShowProgressSetting{"window/showProgress", &ReaderConfig::showProgress,
    [] { return false; }, Announce::Font, Reset::WindowAndFont};
const Setting<bool> MoreHeadingsSetting{"window/moreHeadings", &ReaderConfig::moreHeadings,
    [] { return false; }, Announce::Nothing, Reset::WindowAndFont};
// Lines break elsewhere, so the page is laid out again.
const Setting<bool> PunctuationRulesSetting{"font/punctuationRules", &ReaderConfig::punctuationRules,
    [] { return true; }, Announce::Font, Reset::WindowAndFont};
const Setting<QRect> WindowRectSetting{"window/rect", &ReaderConfig::windowRect,
    defaultWindowRect, Announce::Nothing, Reset::WindowAndFont};
const Setting<bool> ClickNextPageSetting{"shortcut/clickNextPage", &ReaderConfig::clickNextPage,
    [] { return false; }, Announce::Nothing, Reset::WindowAndFont};
const Setting<bool> DoubleClickHideSetting{"shortcut/doublceClickHide", &ReaderConfig::doubleClickHide,
    [] { return false; }, Announce::Nothing, Reset::WindowAndFont};
const Setting<bool> WheelTurnPageSetting{"shortcut/wheelTurnPage", &ReaderConfig::wheelTurnPage,
    [] { return false; }, Announce::Nothing, Reset::WindowAndFont};
const Setting<int> AutoTurnSecondsSetting{"window/autoTurnSeconds", &ReaderConfig::autoTurnSeconds,
    [] { return ReaderConfig::DefaultAutoTurnSeconds; }, Announce::AutoTurn, Reset::WindowAndFont};
const Setting<QFont> FontSetting{"font/font", &ReaderConfig::font,
    [] { return QApplication::font(); }, Announce::Font, Reset::Font};
const Setting<QColor> TextColorSetting{"font/color", &ReaderConfig::textColor,
    [] { return QColor(Qt::gray); }, Announce::Font, Reset::Font};
const Setting<int> LineSpaceSetting{"font/linespace", &ReaderConfig::lineSpace,
    [] { return 2; }, Announce::Font, Reset::Font};
const Setting<int> LetterSpaceSetting{"font/letterspace", &ReaderConfig::letterSpace,
    [] { return 0; }, Announce::Font, Reset::Font};
const Setting<QStringList> FileHistorySetting{"fileHistory", &ReaderConfig::fileHistory,
    [] { return QStringList(); }, Announce::Nothing, Reset::Never};

// References to the rows above, in load order; RememberWindowSetting comes before
// WindowRectSetting and FontSetting before LetterSpaceSetting, which load() relies on.
const auto Settings = std::tie(
    BackgroundTypeSetting, TranslucentSetting, BackgroundColorSetting, TopWindowSetting,
    SkipTaskbarSetting, OnAllWorkspacesSetting,
    RememberWindowSetting, OpenLastFileSetting, ShowProgressSetting, MoreHeadingsSetting,
    PunctuationRulesSetting,
    WindowRectSetting, ClickNextPageSetting, DoubleClickHideSetting, WheelTurnPageSetting,
    AutoTurnSecondsSetting, FontSetting, TextColorSetting,
    LineSpaceSetting, LetterSpaceSetting, FileHistorySetting);

// Calls visit once per row, in tuple order; visit must be a generic lambda because the rows have
// different value types.
template <typename Visit>
void forEachSetting(Visit visit)
{
    std::apply([&](const auto &...setting) { (visit(setting), ...); }, Settings);
}

} // namespace

// The history is Reset::Never, so initWindowAndFont() leaves it alone and it gets its empty
// default here; every other field gets its default before load() replaces those the file holds, so
// keys missing from the file still leave a defined value.
ReaderConfig::ReaderConfig()
{
    FileHistorySetting.restoreDefault(*this);
    initWindowAndFont();
    load();
}

void ReaderConfig::initWindowAndFont()
{
    forEachSetting([this](const auto &setting) {
        // Every row except the file history.
        if (setting.reset != Reset::Never)
            setting.restoreDefault(*this);
    });
}

void ReaderConfig::load()
{
    const auto ini = getConfigIni();
    forEachSetting([&](const auto &setting) {
        const QString key = QLatin1String(setting.key);
        if (!ini->contains(key))
            return;
        // The window rectangle is read only when rememberWindow, already loaded from its earlier
        // row, is true; otherwise the screen-based default stays.
        if (static_cast<const void *>(&setting) == &WindowRectSetting && !rememberWindow)
            return;
        setting.read(*this, ini->value(key));
    });
    // The spacing is applied to the font read just before it, and only when the file holds a
    // spacing key.
    if (ini->contains(QLatin1String(LetterSpaceSetting.key)))
        setAbsoluteLetterSpacing(font, letterSpace);
    // A hand-edited interval out of range (or no number) is taken for none.
    if (autoTurnSeconds < MinAutoTurnSeconds || autoTurnSeconds > MaxAutoTurnSeconds)
        AutoTurnSecondsSetting.restoreDefault(*this);
}

// Restores the Reset::Font group: background colour, font, text colour, line space and letter
// space. Without save only the fields change; with save one fontChanged is emitted and each key of
// the group is rewritten.
void ReaderConfig::resetFont(bool save)
{
    forEachSetting([this](const auto &setting) {
        if (setting.reset == Reset::Font)
            setting.restoreDefault(*this);
    });
    if (!save)
        return;
    emit fontChanged();
    const auto ini = getConfigIni();
    forEachSetting([&](const auto &setting) {
        if (setting.reset == Reset::Font)
            ini->setValue(QLatin1String(setting.key), setting.stored(*this));
    });
}

// Returns true when the rectangle is already the current one, and false after taking a new one;
// the page rectangle is neither written to the file nor signalled.
bool ReaderConfig::setPageRect(QRect &rect)
{
    if (pageRect == rect)
        return true;
    pageRect = rect;
    return false;
}

void ReaderConfig::setWindowRect(QRect rect)
{
    WindowRectSetting.change(*this, rect);
}

void ReaderConfig::setFont(QFont &newFont)
{
    FontSetting.change(*this, newFont);
}

void ReaderConfig::setLineSpace(int space)
{
    LineSpaceSetting.change(*this, space);
}

// The spacing goes into the font and the file; the field keeps what was
// loaded, as it always has.
void ReaderConfig::setLetterSpace(int space)
{
    setAbsoluteLetterSpacing(font, space);
    // This emits fontChanged, and the file gets the raw number rather than the field.
    LetterSpaceSetting.announceChange(*this);
    getConfigIni()->setValue(QLatin1String(LetterSpaceSetting.key), space);
}

void ReaderConfig::setTextColor(QColor &color)
{
    TextColorSetting.change(*this, color);
}

void ReaderConfig::setBackgroundType(BackgroudType type)
{
    BackgroundTypeSetting.change(*this, type);
}

void ReaderConfig::setBackgroundTransparent(int percent)
{
    TranslucentSetting.change(*this, percent);
}

void ReaderConfig::setBackgroundColor(QColor &color)
{
    BackgroundColorSetting.change(*this, color);
}

void ReaderConfig::setTopWindow(bool top)
{
    TopWindowSetting.change(*this, top);
}

void ReaderConfig::setSkipTaskbar(bool skip)
{
    SkipTaskbarSetting.change(*this, skip);
}

void ReaderConfig::setOnAllWorkspaces(bool all)
{
    OnAllWorkspacesSetting.change(*this, all);
}

void ReaderConfig::setRememberWindow(bool remember)
{
    RememberWindowSetting.change(*this, remember);
}

void ReaderConfig::setOpenLastFile(bool open)
{
    OpenLastFileSetting.change(*this, open);
}

void ReaderConfig::setClickNextPage(bool on)
{
    ClickNextPageSetting.change(*this, on);
}

void ReaderConfig::setDoubleClickHide(bool on)
{
    DoubleClickHideSetting.change(*this, on);
}

void ReaderConfig::setWheelTurnPage(bool on)
{
    WheelTurnPageSetting.change(*this, on);
}

void ReaderConfig::setAutoTurnSeconds(int seconds)
{
    // Out-of-range values are clamped before storing, so 0 becomes 1 and 900 becomes 600, and the
    // signal carries the clamped value.
    AutoTurnSecondsSetting.change(*this, qBound(MinAutoTurnSeconds, seconds, MaxAutoTurnSeconds));
}

void ReaderConfig::setShowProgress(bool on)
{
    ShowProgressSetting.change(*this, on);
}

void ReaderConfig::setPunctuationRules(bool on)
{
    PunctuationRulesSetting.change(*this, on);
}

void ReaderConfig::setMoreHeadings(bool on)
{
    MoreHeadingsSetting.change(*this, on);
}

// Moves the path to the front and keeps at most MaxFileHistory entries: with history [a, b, c],
// opening b gives [b, a, c]; a new path added to a full list of 10 makes 11 entries, and
// removeAt(10) drops the oldest. Working on a copy lets change() assign, announce and write the
// finished list together.
void ReaderConfig::setLastFile(QString path)
{
    QStringList history = fileHistory;
    history.removeOne(path);
    history.prepend(path);
    while (history.size() > MaxFileHistory)
        history.removeAt(MaxFileHistory);
    FileHistorySetting.change(*this, history);
}

QString ReaderConfig::getLastFilePath() const
{
    // An empty history gives a null QString.
    return fileHistory.isEmpty() ? QString() : fileHistory.first();
}

namespace {

// A key the settings file takes whatever the path holds (slashes, any
// bytes): a digest of the absolute path and the size.
QString encodingKey(const QString &path)
{
    // The absolute path makes different spellings of one file's path share a key. Any negative
    // size counts as 0, and a newline joins path and size; the SHA-1 digest is written as
    // hexadecimal under the group bookEncoding.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const qint64 size = std::max<qint64>(0, FileName::size(absolute));
    const QByteArray identity = FileName::toBytes(absolute) + '\n' + QByteArray::number(size);
    return QStringLiteral("bookEncoding/")
           + QString::fromLatin1(QCryptographicHash::hash(identity, QCryptographicHash::Sha1).toHex());
}

} // namespace

QByteArray ReaderConfig::bookEncoding(const QString &path)
{
    // A missing key yields an empty QByteArray, which callers take as "detect from the text".
    return getConfigIni()->value(encodingKey(path)).toByteArray();
}

void ReaderConfig::setBookEncoding(const QString &path, const QByteArray &encoding)
{
    const auto ini = getConfigIni();
    // An empty encoding removes the key instead of storing it, so the book goes back to detection.
    if (encoding.isEmpty())
        ini->remove(encodingKey(path));
    else
        ini->setValue(encodingKey(path), encoding);
}
