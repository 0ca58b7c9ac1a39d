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

void ParseContentThread::parse(QString *newText)
{
    // The running parse reads nothing of this object but what it was started
    // with, and it has ended before any of that is replaced.
    stop();
    m_text = newText;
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

void ParseContentThread::run()
{
    if (!m_hasText)
        return;
    QList<Content> found = scan(m_snapshot, m_stopRequested);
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

// Only a line whose first non-space character is "第" can match the
// pattern, whose \s accepts nothing that QChar::isSpace() rejects; so the
// expression runs on those few lines only, with the same result as
// searching every block of a text document.
QList<Content> ParseContentThread::scan(const QString &text, const std::atomic<bool> &stopRequested)
{
    QList<Content> found;
    static const QRegularExpression heading(headingPattern());
    const auto *const begin = reinterpret_cast<const char16_t *>(text.constData());
    const auto *const end = begin + text.size();
    const char16_t *p = begin;
    while (p < end) {
        if (stopRequested.load(std::memory_order_relaxed))
            break;
        const char16_t *const lineStart = p;
        while (p < end && !endsBlock(*p) && QChar::isSpace(*p))
            ++p;
        const bool candidate = p < end && *p == kDi;
        const char16_t *const di = p;
        while (p < end && !endsBlock(*p))
            ++p;
        if (candidate) {
            const QString line = QString::fromRawData(reinterpret_cast<const QChar *>(lineStart),
                                                      int(p - lineStart));
            if (heading.match(inQtCharacters(line)).hasMatch())
                found.append(Content{line.trimmed(), int(di - begin), true});
        }
        ++p;
    }
    return found;
}
