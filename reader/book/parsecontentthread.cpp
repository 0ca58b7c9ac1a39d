#include "parsecontentthread.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr char16_t kDi = u'第';

// The characters at which a plain-text document starts a new block; lines
// here must be exactly the blocks a text document would make of the text.
bool endsBlock(char16_t c)
{
    return c == u'\n' || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

// Headings have always been matched code unit by code unit against Qt's
// own character tables. So a character beyond the basic plane, or one those
// tables do not know yet, is no letter of a heading's name, and a stray half
// of a pair must not make the line invalid UTF-16 to PCRE: each such code
// unit becomes U+FFFD, which no part of the pattern accepts either.
QString inQtCharacters(const QString &line)
{
    const auto unknown = [](QChar c) {
        return c.isSurrogate() || c.category() == QChar::Other_NotAssigned;
    };
    if (std::none_of(line.begin(), line.end(), unknown))
        return line;
    QString copy = line;
    std::replace_if(copy.begin(), copy.end(), unknown, QChar(QChar::ReplacementCharacter));
    return copy;
}

// The first character a line of the other heading forms starts with, after
// its spaces.
bool startsMoreHeading(char16_t c)
{
    static const QString starts = QStringLiteral(u"第卷序楔引前尾后番C");
    return starts.contains(QChar(c));
}

int characterCount(QStringView text)
{
    return int(std::count_if(text.begin(), text.end(), [](QChar c) { return !c.isLowSurrogate(); }));
}

} // namespace

// [\t-\r \x{85}\p{Z}] is what QChar::isSpace() accepts, and
// [\p{L}\p{N}\p{M}_] what Qt has always taken for a word character: PCRE's
// own \s and \w differ from both (its \w leaves out the marks).
const QString &ParseContentThread::headingPattern()
{
    static const QString pattern = QStringLiteral(
        u"^[\\t-\\r \\x{85}\\p{Z}]*第"
        u"(?:[0-9一二三四五六七八九零〇十百千万\\t-\\r \\x{85}\\p{Z}]+[章回节卷]"
        u"|[0-9一二三四五六七八九零〇十百千万\\t-\\r \\x{85}\\p{Z}]+[\\t-\\r \\x{85}\\p{Z}]+[\\p{L}\\p{N}\\p{M}_])");
    return pattern;
}

// The other forms, each alone at the start of the line: "第" with numbers
// as the usual forms take them and full-width digits or the capital and
// other numerals, before 章, 回, 节 or 卷 (anything may follow, as it may
// there); and 卷 with a number, the words that name a book's front and back
// matter (optionally numbered), and "Chapter" or "CHAPTER" with a number,
// each either ending the line or followed by a separator and a title in
// which no full-width comma or full stop says it is a sentence.
const QString &ParseContentThread::moreHeadingPattern()
{
    static const QString pattern = [] {
        // %1 a space as QChar::isSpace() has it, %2 a numeral, %3 a digit
        // of either width, %4 what may part a heading's number from its title.
        const QString form = QStringLiteral(
            u"^%1*(?:"
            u"第%1*%2[%1%2]*[章回节卷]"
            u"|(?!.*[。，])(?:卷%1*%2+|(?:序章|序言|楔子|引子|前言|尾声|后记|番外篇?)(?:%1*%2+)?|(?:Chapter|CHAPTER)%1+%3+)"
            u"(?:%4.*)?$)");
        const QString space = QStringLiteral(u"\\t-\\r \\x{85}\\p{Z}");
        const QString numeral = QStringLiteral(u"0-9０-９一二三四五六七八九零〇十百千万两壹贰叁肆伍陆柒捌玖拾佰仟萬");
        QString out = form;
        out.replace(QLatin1String("[%1%2]"), QLatin1Char('[') + space + numeral + QLatin1Char(']'));
        out.replace(QLatin1String("%1"), QLatin1Char('[') + space + QLatin1Char(']'));
        out.replace(QLatin1String("%2"), QLatin1Char('[') + numeral + QLatin1Char(']'));
        out.replace(QLatin1String("%3"), QStringLiteral(u"[0-9０-９]"));
        out.replace(QLatin1String("%4"), QLatin1Char('[') + space + QStringLiteral(u":：、.．·\\-—]"));
        return out;
    }();
    return pattern;
}

bool ParseContentThread::goesOnAsSentence(const QString &line)
{
    // Every numeral either form takes.
    static const QRegularExpression start(QStringLiteral(
        u"^[\\t-\\r \\x{85}\\p{Z}]*第[0-9０-９一二三四五六七八九零〇十百千万两壹贰叁肆伍陆柒捌玖拾佰仟萬"
        u"\\t-\\r \\x{85}\\p{Z}]+[章回节卷]"));
    const QRegularExpressionMatch match = start.match(line);
    if (!match.hasMatch())
        return false;
    const QStringView rest = QStringView(line).mid(match.capturedEnd());
    if (rest.isEmpty())
        return false;
    const QChar next = rest.front();
    // 回合 and 节课 are words of their own.
    if (next == QChar(u'合') || next == QChar(u'课'))
        return true;
    if (next.isSpace() || QStringLiteral(u":：、.．·-—_（(《【「『\"“").contains(next))
        return false;
    return std::any_of(rest.begin(), rest.end(),
                       [](QChar c) { return QStringLiteral(u"。．！？；").contains(c); });
}

ParseContentThread::ParseContentThread(QString *text, QList<Content> *list)
    : m_text(text)
    , m_list(list)
{
    if (text)
        m_snapshot = *text;
    m_hasText = text != nullptr;
    // Queued to this object's thread: the list is only ever touched there.
    connect(this, &QThread::finished, this, &ParseContentThread::publish);
}

ParseContentThread::~ParseContentThread()
{
    stop();
}

void ParseContentThread::parse(QString *newText, Headings headings)
{
    // The running parse reads nothing of this object but what it was started
    // with, and it has ended before any of that is replaced.
    stop();
    m_text = newText;
    m_headings = headings;
    if (m_list)
        m_list->clear();
    m_hasText = m_text != nullptr;
    m_snapshot = m_hasText ? *m_text : QString();
    start();
}

void ParseContentThread::stop()
{
    m_stopRequested = true;
    wait();
    m_stopRequested = false;
    const std::lock_guard<std::mutex> locker(m_resultMutex);
    m_result.clear();
    m_resultReady = false;
}

void ParseContentThread::finish()
{
    wait();
    // The queued hand-over that follows finds nothing left to do.
    publish();
}

void ParseContentThread::run()
{
    if (!m_hasText)
        return;
    QList<Content> found = scan(m_snapshot, m_stopRequested, m_headings);
    // The book may have moved on to another text; do not keep this one alive.
    m_snapshot = QString();
    if (m_stopRequested)
        return;
    const std::lock_guard<std::mutex> locker(m_resultMutex);
    m_result = std::move(found);
    m_resultReady = true;
}

void ParseContentThread::publish()
{
    std::unique_lock<std::mutex> locker(m_resultMutex);
    if (!m_resultReady)
        return;
    m_resultReady = false;
    QList<Content> found = std::move(m_result);
    m_result = QList<Content>();
    locker.unlock();
    if (m_list)
        *m_list = std::move(found);
}

// Only a line whose first non-space character is "第" (or, for the other
// forms, one of their first characters) can match the patterns, whose \s
// accepts nothing that QChar::isSpace() rejects; so the expressions run on
// those few lines only, with the same result as searching every block of a
// text document.
QList<Content> ParseContentThread::scan(const QString &text, const std::atomic<bool> &stopRequested,
                                        Headings headings)
{
    QList<Content> found;
    static const QRegularExpression heading(headingPattern());
    static const QRegularExpression moreHeading(moreHeadingPattern());
    const bool more = headings == Headings::More;
    const auto *const begin = reinterpret_cast<const char16_t *>(text.constData());
    const auto *const end = begin + text.size();
    const char16_t *p = begin;
    while (p < end) {
        if (stopRequested.load(std::memory_order_relaxed))
            break;
        const char16_t *const lineStart = p;
        while (p < end && !endsBlock(*p) && QChar::isSpace(*p))
            ++p;
        const bool candidate = p < end && (*p == kDi || (more && startsMoreHeading(*p)));
        const char16_t *const first = p;
        while (p < end && !endsBlock(*p))
            ++p;
        if (candidate) {
            const QString line = QString::fromRawData(reinterpret_cast<const QChar *>(lineStart),
                                                      int(p - lineStart));
            const QString matched = inQtCharacters(line);
            if ((heading.match(matched).hasMatch()
                 || (more && characterCount(QStringView(line).trimmed()) <= MoreHeadingLength
                     && moreHeading.match(matched).hasMatch()))
                && !goesOnAsSentence(line))
                found.append(Content{line.trimmed(), int(first - begin), true});
        }
        ++p;
    }
    return found;
}
