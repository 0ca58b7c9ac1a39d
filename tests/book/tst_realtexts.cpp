/*
 * Reads real Chinese text from installed manual pages and fortune poems, converts it with the
 * external iconv and opencc tools into several encodings and lengths, and checks that
 * BookFileReader picks the expected codec and returns the text that iconv, or ICU for Big5-HKSCS,
 * reads back. A second table damages files with zero bytes, stray bytes, lone carriage returns and
 * byte-order marks the text contradicts, or supplies non-text and empty files, and checks the
 * result, the error message and the text of Book::open. A static lambda builds the corpus once,
 * and initTestCase checks its size before any row runs. The last test checks that a refused open
 * leaves the book already open as it was.
 */
#include "book/book.h"
#include "book/bookfilereader.h"
#include "book/regularfile.h"
#include "icubig5.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// Books of real Chinese prose and verse, as Debian ships it (manual pages
// in both scripts from manpages-zh, classical poems from fortunes-zh),
// turned into every encoding the reader takes with iconv and opencc, cut
// at several lengths; and the same books damaged as files are.
namespace {

// What a program writes for input, or a failure.
QByteArray run(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    // Writes all input and then closes stdin, so the program sees the end of its input. Stdout is
    // drained while the program runs, and read once more after it ends. A start failure returns
    // empty; a failed exit only warns and returns what was read.
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        qWarning("cannot start %s", qPrintable(program));
        return QByteArray();
    }
    process.write(input);
    process.closeWriteChannel();
    QByteArray out;
    while (process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(-1);
        out += process.readAllStandardOutput();
    }
    out += process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qWarning("%s %s failed: %s", qPrintable(program), qPrintable(arguments.join(' ')),
                 process.readAllStandardError().constData());
    return out;
}

QByteArray readAll(const QString &path)
{
    // An unreadable file gives an empty array and no error.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The prose of manual pages: the lines that are no requests, with the font
// escapes left out, those that hold Chinese only.
QByteArray manualProse(const QString &language, qint64 enough)
{
    QByteArray prose;
    const QDir dir(QStringLiteral("/usr/share/man/%1/man1").arg(language));
    QStringList pages;
    // Pages are sorted by name, so the prose comes out in the same order on every run.
    for (const QString &name : dir.entryList({QStringLiteral("*.gz")}, QDir::Files, QDir::Name))
        pages << dir.filePath(name);
    const QString all = QString::fromUtf8(run(QStringLiteral("zcat"), pages, QByteArray()));
    const QRegularExpression fontEscape(QStringLiteral("\\\\f[BIRP]"));
    // Lines starting with '.' are roff requests and are skipped.
    for (QString line : all.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('.')))
            continue;
        line.remove(fontEscape);
        // A line is kept if any code unit is at or above U+3400; high and low surrogates also pass
        // this test.
        if (std::any_of(line.begin(), line.end(), [](QChar c) { return c.unicode() >= 0x3400; }))
            prose += line.toUtf8() + '\n';
        // The check comes after the append, so the result can go past enough by up to one line.
        if (prose.size() >= enough)
            break;
    }
    return prose;
}

// Classical poems, the colour escapes and the separators left out.
QByteArray poems()
{
    QString text = QString::fromUtf8(readAll(QStringLiteral("/usr/share/games/fortunes/chinese")));
    // Removes ANSI colour sequences such as ESC[1;31m.
    text.remove(QRegularExpression(QStringLiteral("\\x1B\\[[0-9;]*m")));
    // In multiline mode this removes each line that holds only %, the separator between fortunes.
    text.remove(QRegularExpression(QStringLiteral("(?m)^%\\n")));
    return text.toUtf8();
}

QString digest(const QString &text)
{
    // SHA-1 of the raw UTF-16 code units in host byte order. Rows can hold a short hex string to
    // compare, while the full text stays in its own column for firstDifference.
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2),
                                 QCryptographicHash::Sha1)
            .toHex());
}

// Where two texts part, to tell a failure from a glance.
QString firstDifference(const QString &got, const QString &expected)
{
    int at = 0;
    // at stops at the first unequal unit, or at the shorter length when one text is a prefix of
    // the other; the snippets are then the next 12 units of each.
    while (at < got.size() && at < expected.size() && got.at(at) == expected.at(at))
        ++at;
    return QStringLiteral("%1 units against %2, parting at %3: \"%4\" against \"%5\"")
        .arg(got.size())
        .arg(expected.size())
        .arg(at)
        .arg(got.mid(at, 12), expected.mid(at, 12));
}

// Both members hold UTF-8 text, one in each script.
struct Corpus
{
    QByteArray simplified;
    QByteArray traditional;
};

const Corpus &corpus()
{
    // A function-local static, so the external tools run only once and the result is shared by
    // every test. The traditional poems are opencc's s2t conversion of the same verse. Each corpus
    // then takes about 2 MiB (2 << 20) of manual prose.
    static const Corpus made = [] {
        Corpus c;
        const QByteArray verse = poems();
        c.simplified = verse + manualProse(QStringLiteral("zh_CN"), 2 << 20);
        c.traditional = run(QStringLiteral("opencc"), {QStringLiteral("-c"), QStringLiteral("s2t.json")}, verse)
                        + manualProse(QStringLiteral("zh_TW"), 2 << 20);
        return c;
    }();
    return made;
}

// The first lines of utf8 that make up about bytes bytes.
QByteArray linesOf(const QByteArray &utf8, int bytes)
{
    // Cuts after the last '\n' at or before index bytes, so a line is never split. For "ab\ncd\n"
    // with bytes 4, the newline at 2 gives "ab\n". With no newline in range, end is -1 and the
    // result is empty.
    const int end = utf8.lastIndexOf('\n', std::min(bytes, int(utf8.size()) - 1));
    return utf8.left(end + 1);
}

QByteArray converted(const QByteArray &utf8, const char *to)
{
    // -c drops characters the target encoding cannot hold, so the data can say less than the
    // source. This is why expected texts come from readBack and not from the UTF-8 source.
    return run(QStringLiteral("iconv"), {QStringLiteral("-c"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                                         QStringLiteral("-t"), QString::fromLatin1(to)},
               utf8);
}

// What iconv reads the bytes back as: the text a reader expects.
QString readBack(const QByteArray &bytes, const char *from)
{
    return QString::fromUtf8(run(QStringLiteral("iconv"), {QStringLiteral("-f"), QString::fromLatin1(from),
                                                            QStringLiteral("-t"), QStringLiteral("UTF-8")},
                                 bytes));
}

} // namespace

class TestRealTexts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void realBooksReadAsWritten_data();
    void realBooksReadAsWritten();
    void damagedBooksReadAsAPersonExpects_data();
    void damagedBooksReadAsAPersonExpects();
    void refusedFileLeavesTheOpenBook();

private:
    // The book file's text and codec as the reader reads it, or what went wrong.
    QString readBook(const QByteArray &data, QString *text, QByteArray *codec);

    // Holds every file the tests write. m_files numbers those files across all tests, so no two
    // files share a name.
    QTemporaryDir m_dir;
    int m_files = 0;
};

void TestRealTexts::initTestCase()
{
    // Both corpora must be over 3 MiB, so an installation without the source texts fails here
    // rather than passing vacuously on empty rows.
    QVERIFY(m_dir.isValid());
    QVERIFY2(corpus().simplified.size() > (3 << 20), "manpages-zh and fortunes-zh give the texts");
    QVERIFY2(corpus().traditional.size() > (3 << 20), "opencc makes the traditional poems");
}

QString TestRealTexts::readBook(const QByteArray &data, QString *text, QByteArray *codec)
{
    // Writes the data to a new numbered file and reads it back the way a book file is read. Any
    // status other than Ok, or a failed read, gives a message; success gives an empty string.
    const QString path = m_dir.filePath(QStringLiteral("book%1.txt").arg(++m_files));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
        return QStringLiteral("cannot write %1").arg(path);
    out.close();
    QFile in;
    int error = 0;
    if (RegularFile::openForReading(path, &in, &error) != RegularFile::Status::Ok
        || !BookFileReader::read(in, text, nullptr, codec))
        return QStringLiteral("cannot read %1").arg(path);
    return QString();
}

void TestRealTexts::realBooksReadAsWritten_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QString>("digest");
    QTest::addColumn<QString>("text");

    // traditional picks the corpus, iconvName drives the conversion, codec is the name the reader
    // should report, and rare adds characters beyond GBK.
    struct Encoding
    {
        const char *name;
        bool traditional;
        const char *iconvName;
        const char *codec;
        bool rare;
    };
    const Encoding encodings[] = {
        {"big5", true, "BIG5", "Big5", false},
        {"big5-hkscs", true, "BIG5-HKSCS", "Big5", false},
        {"gbk simplified", false, "GBK", "GBK", false},
        {"gbk traditional", true, "GBK", "GBK", false},
        {"gb18030 traditional", true, "GB18030", "GB18030", true},
        {"utf-8", false, "UTF-8", "UTF-8", false},
        {"utf-16le", false, "UTF-16LE", "UTF-16LE", false},
        {"utf-16be traditional", true, "UTF-16BE", "UTF-16BE", false},
    };
    // From a short note to a long novel, the longest two the whole corpus
    // over again.
    const int lengths[] = {1 << 10, 3 << 10, 16 << 10, 48 << 10, 64 << 10, 256 << 10, 1 << 20, 6 << 20};
    // Characters only GB18030's four-byte sequences hold, late in the book.
    const QByteArray rare = QStringLiteral(u"𠀀𪚥䶮\n").toUtf8();
    // 8 encodings times 8 lengths give 64 rows, named for example "big5, 1 KiB".
    for (const Encoding &encoding : encodings) {
        const QByteArray &source = encoding.traditional ? corpus().traditional : corpus().simplified;
        for (const int length : lengths) {
            // The corpus is doubled, so the 6 MiB length can be cut from a corpus of just over 3
            // MiB.
            QByteArray utf8 = linesOf(source.repeated(2), length);
            if (encoding.rare)
                utf8 = linesOf(utf8, utf8.size() * 9 / 10) + rare + utf8.mid(linesOf(utf8, utf8.size() * 9 / 10).size());
            const QByteArray data = converted(utf8, encoding.iconvName);
            // glibc's Big5-HKSCS and ICU's, which the reader uses, part on a
            // few punctuation marks (A1 45 a bullet or the hyphenation
            // point, A2 41 a slash of either width): the file's text is what
            // ICU reads.
            const bool hkscs = qstrcmp(encoding.iconvName, "BIG5-HKSCS") == 0;
            const QString text = hkscs ? icuBig5Hkscs(data) : readBack(data, encoding.iconvName);
            QTest::addRow("%s, %d KiB", encoding.name, length >> 10)
                << data << QByteArray(encoding.codec) << digest(text) << text;
        }
    }
}

void TestRealTexts::realBooksReadAsWritten()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, codec);
    QFETCH(QString, digest);
    QFETCH(QString, text);
    // An empty expected text would mean a conversion failed, and the row would prove nothing.
    QVERIFY(!text.isEmpty());

    QString read;
    QByteArray chosen;
    const QString problem = readBook(data, &read, &chosen);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(chosen, codec);
    // The texts are compared by digest; only on a mismatch is the full text used to show where
    // they part.
    QVERIFY2(::digest(read) == digest, qPrintable(firstDifference(read, text)));
}

void TestRealTexts::damagedBooksReadAsAPersonExpects_data()
{
    QTest::addColumn<QByteArray>("data");
    // Empty when the file is refused.
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QString>("text");
    // Why it is refused.
    QTest::addColumn<QString>("problem");

    // About 200 KiB of each script, cut at a line break.
    const QByteArray simplified = linesOf(corpus().simplified, 200 << 10);
    const QByteArray traditional = linesOf(corpus().traditional, 200 << 10);
    const QString simplifiedText = QString::fromUtf8(simplified);
    const QByteArray gbk = converted(simplified, "GBK");
    const QString gbkText = readBack(gbk, "GBK");
    const QByteArray gb18030 = converted(simplified, "GB18030");
    const QByteArray big5 = converted(traditional, "BIG5");
    const QString big5Text = readBack(big5, "BIG5");
    const QByteArray utf16le = converted(simplified, "UTF-16LE");
    const QByteArray utf16be = converted(simplified, "UTF-16BE");
    // A null string means no expected error, and also no expected text for a refused file.
    const QString none;
    const QChar zero(0);

    // The zero goes just after a newline near the middle, so it never splits a multibyte
    // character. gbkMiddleText counts the units read before it, so the expected text has U+0000 at
    // the same place. A zero at the start or in the middle stays in the text; a zero at the end,
    // or zero padding, is dropped.
    const int gbkMiddle = gbk.indexOf('\n', gbk.size() / 2) + 1;
    const int gbkMiddleText = readBack(gbk.left(gbkMiddle), "GBK").size();
    QTest::newRow("gbk, a zero byte at the start") << QByteArray(1, '\0') + gbk << QByteArray("GBK")
                                                   << zero + gbkText << none;
    QTest::newRow("gbk, a zero byte in the middle")
        << gbk.left(gbkMiddle) + '\0' + gbk.mid(gbkMiddle) << QByteArray("GBK")
        << gbkText.left(gbkMiddleText) + zero + gbkText.mid(gbkMiddleText) << none;
    QTest::newRow("gbk, a zero byte at the end") << gbk + '\0' << QByteArray("GBK") << gbkText << none;
    QTest::newRow("gbk, zero padding") << gbk + QByteArray(4096, '\0') << QByteArray("GBK") << gbkText << none;
    // GB18030 bytes differ from GBK only if the text has characters GBK cannot hold, so this row
    // tests something the GBK rows do not.
    QVERIFY(gb18030 != gbk);
    QTest::newRow("gb18030, zero padding")
        << gb18030 + QByteArray(4096, '\0') << QByteArray("GB18030") << readBack(gb18030, "GB18030") << none;
    const int big5Middle = big5.indexOf('\n', big5.size() / 2) + 1;
    const int big5MiddleText = readBack(big5.left(big5Middle), "BIG5").size();
    QTest::newRow("big5, a zero byte in the middle")
        << big5.left(big5Middle) + '\0' + big5.mid(big5Middle) << QByteArray("Big5")
        << big5Text.left(big5MiddleText) + zero + big5Text.mid(big5MiddleText) << none;
    QTest::newRow("big5, zero padding") << big5 + QByteArray(4096, '\0') << QByteArray("Big5") << big5Text << none;
    QTest::newRow("utf-8, zero padding")
        << simplified + QByteArray(4096, '\0') << QByteArray("UTF-8") << simplifiedText << none;
    QTest::newRow("utf-16le, zero padding")
        << utf16le + QByteArray(4096, '\0') << QByteArray("UTF-16LE") << simplifiedText << none;

    // A short note of a few dozen characters, and a long book, each with
    // one byte that is no UTF-8.
    const QByteArray note = linesOf(simplified, 150);
    // The short note must stay under 100 characters, so these rows test little text.
    QVERIFY(QString::fromUtf8(note).size() < 100);
    // The stray byte goes after the note's first line and must be read as one U+FFFD.
    const int noteMiddle = note.indexOf('\n') + 1;
    QTest::newRow("short utf-8, one stray byte")
        << note.left(noteMiddle) + '\x80' + note.mid(noteMiddle) << QByteArray("UTF-8")
        << QString::fromUtf8(note.left(noteMiddle)) + QChar(QChar::ReplacementCharacter) + QString::fromUtf8(note.mid(noteMiddle))
        << none;
    // A character cut at the end is dropped, not replaced.
    QTest::newRow("short utf-8, a cut character at the end")
        << note + QByteArray("\xE4\xB8") << QByteArray("UTF-8") << QString::fromUtf8(note) << none;
    const int bookMiddle = simplified.indexOf('\n', simplified.size() / 2) + 1;
    QTest::newRow("long utf-8, one stray byte")
        << simplified.left(bookMiddle) + '\xFF' + simplified.mid(bookMiddle) << QByteArray("UTF-8")
        << QString::fromUtf8(simplified.left(bookMiddle)) + QChar(QChar::ReplacementCharacter)
               + QString::fromUtf8(simplified.mid(bookMiddle))
        << none;

    // Line ends of old Macintosh files. A carriage return at the very end
    // goes, as it always has in CR LF files.
    QByteArray crOnly = simplified;
    // simplified ends with '\n', so the last carriage return is dropped and the expected text is
    // simplifiedText without its last unit. Every other carriage return reads as a line break.
    crOnly.replace('\n', '\r');
    const QString crOnlyText = simplifiedText.left(simplifiedText.size() - 1);
    QTest::newRow("utf-8, carriage returns alone") << crOnly << QByteArray("UTF-8") << crOnlyText << none;
    QByteArray gbkCrOnly = gbk;
    gbkCrOnly.replace('\n', '\r');
    QTest::newRow("gbk, carriage returns alone")
        << gbkCrOnly << QByteArray("GBK") << gbkText.left(gbkText.size() - 1) << none;
    // Converting the CR-only UTF-8 keeps the lone carriage returns in UTF-16.
    const QByteArray utf16CrOnly = converted(crOnly, "UTF-16LE");
    QTest::newRow("utf-16le with a mark, carriage returns alone")
        << QByteArray("\xFF\xFE") + utf16CrOnly << QByteArray("UTF-16LE") << crOnlyText << none;
    QTest::newRow("utf-16be, carriage returns alone")
        << converted(crOnly, "UTF-16BE") << QByteArray("UTF-16BE") << crOnlyText << none;
    QByteArray mixed = crOnly;
    // One CR LF among lone carriage returns still counts as a single break, so the expected text
    // is the same.
    mixed.insert(mixed.indexOf('\r') + 1, '\n');
    QTest::newRow("utf-8, a CR LF among carriage returns alone") << mixed << QByteArray("UTF-8") << crOnlyText << none;

    // A mark that the text contradicts: the file turned round without it.
    QTest::newRow("little-endian mark on big-endian text")
        << QByteArray("\xFF\xFE") + utf16be << QByteArray("UTF-16BE") << simplifiedText << none;
    QTest::newRow("big-endian mark on little-endian text")
        << QByteArray("\xFE\xFF") + utf16le << QByteArray("UTF-16LE") << simplifiedText << none;

    // Not books at all.
    const QString notText = QStringLiteral(u"不是文本文件");
    // Refused rows expect no codec and no text, only this message as the problem.
    QTest::newRow("a program") << readAll(QStringLiteral("/bin/ls")) << QByteArray() << none << notText;
    QTest::newRow("a gzip file") << readAll(QStringLiteral("/usr/share/man/zh_CN/man1/ls.1.gz")) << QByteArray()
                                 << none << notText;
    QTest::newRow("zero bytes") << QByteArray(10000, '\0') << QByteArray() << none << notText;
    const QString empty = QStringLiteral(u"文件是空的");
    QTest::newRow("empty") << QByteArray() << QByteArray() << none << empty;
    // A file holding only a byte-order mark, line breaks or whitespace (ideographic spaces
    // included) counts as empty.
    QTest::newRow("only a utf-8 mark") << QByteArray("\xEF\xBB\xBF") << QByteArray() << none << empty;
    QTest::newRow("only a utf-16 mark") << QByteArray("\xFF\xFE") << QByteArray() << none << empty;
    QTest::newRow("only line breaks") << QByteArray("\r\n\r\n\n\n") << QByteArray() << none << empty;
    QTest::newRow("only spaces") << QStringLiteral(u"  \t　　\n　").toUtf8() << QByteArray() << none << empty;
}

// Read as the book does; a refused file is refused with its reason.
void TestRealTexts::damagedBooksReadAsAPersonExpects()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, codec);
    QFETCH(QString, text);
    QFETCH(QString, problem);

    // Written directly rather than through readBook, because Book::open must see the file itself.
    const QString path = m_dir.filePath(QStringLiteral("damaged%1.txt").arg(++m_files));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(data), qint64(data.size()));
    out.close();
    Book book;
    // open succeeds exactly when no problem is expected, and openError is empty on success.
    QCOMPARE(book.open(path), problem.isEmpty());
    QCOMPARE(book.openError(), problem);
    if (!problem.isEmpty())
        return;
    QVERIFY2(*book.getText() == text, qPrintable(firstDifference(*book.getText(), text)));

    QString read;
    QByteArray chosen;
    // The same bytes are read again through BookFileReader to check which codec was chosen.
    const QString unread = readBook(data, &read, &chosen);
    QVERIFY2(unread.isEmpty(), qPrintable(unread));
    QCOMPARE(chosen, codec);
}

// The book open before stays open and where it was; the refused file gets
// no bookmark file beside it.
void TestRealTexts::refusedFileLeavesTheOpenBook()
{
    const QString bookPath = m_dir.filePath(QStringLiteral("open.txt"));
    QFile book(bookPath);
    QVERIFY(book.open(QIODevice::WriteOnly));
    book.write(linesOf(corpus().simplified, 4096));
    book.close();
    // One empty file and one file of zero bytes, matching the "empty" and "not text" rows above.
    for (const QByteArray &refused : {QByteArray(), QByteArray(3000, '\0')}) {
        const QString path = m_dir.filePath(QStringLiteral("refused%1.txt").arg(++m_files));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(refused);
        file.close();

        // A new Book for each round, so state from the last round cannot hide a failure.
        Book reading;
        QVERIFY(reading.open(bookPath));
        QVERIFY(reading.setDefaultOffset(100));
        const QString before = *reading.getText();
        QVERIFY(!reading.open(path));
        QVERIFY(reading.hasBook());
        QCOMPARE(*reading.getText(), before);
        QCOMPARE(reading.getDefaultOffset(), 100);
        // The bookmark path stays beside the open book, with the same base name and .bmk.
        QCOMPARE(reading.getBookmarkPath(), m_dir.filePath(QStringLiteral("open.bmk")));
        // m_files still holds the number of the refused file written in this round.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("refused%1.bmk").arg(m_files))));
    }
}

QTEST_GUILESS_MAIN(TestRealTexts)
#include "tst_realtexts.moc"
