/*
 * Tests how saving and reading bookmarks behaves when things go wrong: a full disk, over-long
 * names, special files, dangling or planted symbolic links, damaged files, a deleted book,
 * concurrent readers and users without rights. Each test gets a fresh temporary folder from init,
 * and cleanup flushes the shared BookmarkWriter, unmounts any tmpfs and removes the folder. Saves
 * are queued on the BookmarkWriter singleton, so the helpers flush it before reading bytes and
 * tests flush before checking files. Other readers and other users are played by a separate client
 * program, run as uid 65534 through setpriv where rights matter, so those tests and the tmpfs test
 * need root.
 */
#include "book/book.h"
#include "book/bookmarkfile.h"
#include "book/bookmarkwriter.h"
#include "bookmarkfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Second field of record 0 in files the tests build directly with BookmarkFile::save; record 0 is
// the slot that follows the reader's current place.
const QString kAuto = QStringLiteral(u"（自动保存）");

// Flushes queued saves first so the bytes are final; a file that cannot be opened yields an empty
// array, so it compares equal to an empty file.
QByteArray readBytes(const QString &path)
{
    BookmarkWriter::instance().flush();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts a short write as failure, which is what happens on the filled disk; a test that must
// succeed wraps this in QVERIFY.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Forty numbered lines, identical on every call, so every book file the tests write holds the same
// text.
QString bookText()
{
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral(u"　　第%1行，一些用来翻页的文字。\n").arg(i);
    return text;
}

// Left-over temporary files would show a write that was given up halfway.
QStringList strayFiles(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral(".bmk-*")}, QDir::Files | QDir::Hidden);
}

// Merges stderr into stdout so the returned text carries the client's messages and errors
// together; a crashed process reports exit code -1 instead of its last status.
QString run(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(60000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAll());
}

} // namespace

// Bookmark files meet full disks, long names, special files, a second
// reader of the same book and folders the reader may not write to.
class TestBookmarkFaults : public QObject
{
    Q_OBJECT

private:
    // Recreated in init and destroyed in cleanup, so every test starts in an empty folder.
    std::unique_ptr<QTemporaryDir> dir;
    // Non-empty only while a tmpfs is mounted; cleanup relies on this to decide whether to
    // unmount.
    QString mountPoint;

    QString path(const QString &name) const { return dir->filePath(name); }

    // The write result is not checked here; callers that care use writeBytes themselves.
    QString writeBook(const QString &name) const
    {
        const QString book = path(name);
        writeBytes(book, bookText().toUtf8());
        return book;
    }

    // A small tmpfs of its own for this run; the test fails when it cannot
    // be mounted.
    bool mountSmallDisk(const QString &options)
    {
        // The mount point lives inside the temporary folder, so cleanup must unmount before the
        // folder is deleted. It is cleared on failure so that cleanup does not try to unmount it.
        mountPoint = path(QStringLiteral("disk"));
        QDir().mkpath(mountPoint);
        int code = 0;
        const QString said = run(QStringLiteral("mount"), {"-t", "tmpfs", "-o", options, "tmpfs", mountPoint}, &code);
        if (code != 0) {
            qWarning() << "mount failed:" << said;
            mountPoint.clear();
        }
        return code == 0;
    }

    // Fills the mounted disk to its last byte (and, if asked, its last file).
    static void fill(const QString &folder, bool files)
    {
        // Unbuffered, so each write reaches the file system at once and the first refusal shows up
        // as a short write rather than being hidden in a buffer.
        QFile filler(folder + QStringLiteral("/filler"));
        if (filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            const QByteArray block(4096, 'x');
            // Whole 4096-byte blocks first, then single bytes to use up the last partial block, so
            // not even one byte is left free.
            while (filler.write(block) == block.size()) {
            }
            while (filler.write("x", 1) == 1) {
            }
        }
        // Makes empty files f0, f1, … until open fails, which uses up the remaining inodes; with
        // files false the loop does not run.
        for (int n = 0; files; ++n) {
            QFile one(folder + QStringLiteral("/f%1").arg(n));
            files = one.open(QIODevice::WriteOnly);
        }
    }

    // The client, copied where a user without rights can run it.
    QString client() const
    {
        // The copy sits in the temporary folder, which init opens to 0755, so uid 65534 can reach
        // and run it. It is copied only once per test because the folder is new each time.
        const QString copy = path(QStringLiteral("bookmarkclient"));
        if (!QFile::exists(copy)) {
            QFile::copy(QStringLiteral(BOOKMARK_CLIENT), copy);
            ::chmod(QFile::encodeName(copy).constData(), 0755);
        }
        return copy;
    }

    // Runs a command as the other user of the machine, who may write to
    // shared folders but owns nothing of the reader's.
    static QString asOtherUser(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
    {
        // Real and effective uid and gid become 65534 and supplementary groups are dropped, so the
        // command gets no rights through root's groups.
        return run(QStringLiteral("setpriv"),
                   QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", program} + arguments, exitCode);
    }

    // Every file under folder with its bytes (a link by its target), to see
    // that nothing in it was touched.
    static QMap<QString, QByteArray> snapshot(const QString &folder)
    {
        // Looks only one level deep. An entry that cannot be opened is stored as "?", so it still
        // takes part in the comparison instead of vanishing.
        QMap<QString, QByteArray> files;
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo &entry : entries) {
            QFile file(entry.filePath());
            files.insert(entry.fileName(), entry.isSymLink() ? entry.symLinkTarget().toUtf8()
                                           : file.open(QIODevice::ReadOnly) ? file.readAll()
                                                                            : QByteArray("?"));
        }
        return files;
    }

    // Same identity switch as asOtherUser, always running the copied client.
    QString asNobody(const QStringList &arguments, int *exitCode = nullptr) const
    {
        return run(QStringLiteral("setpriv"),
                   QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", client()} + arguments, exitCode);
    }

private slots:
    void init()
    {
        // QTemporaryDir makes a folder only its owner may enter, so the mode is widened for the
        // other user's runs.
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        ::chmod(QFile::encodeName(dir->path()).constData(), 0755);
    }

    void cleanup()
    {
        // Flushing first keeps a queued write from landing in a folder or disk that is about to go
        // away; a lazy unmount detaches the tmpfs even if something still holds it open.
        BookmarkWriter::instance().flush();
        if (!mountPoint.isEmpty())
            run(QStringLiteral("umount"), {"-l", mountPoint});
        mountPoint.clear();
        dir.reset();
    }

    // Each row fills the disk; the second row also uses up every inode.
    void fullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<bool>("noFileLeft");
        QTest::newRow("no byte left") << false;
        // No temporary file can be made: the old file is rewritten in place.
        QTest::newRow("no byte and no file left") << true;
    }

    // Flow: save three records, fill the disk, then check that turning pages and adding a bookmark
    // leave the old bytes intact, report the problem once and leave no temporary file, and that
    // saving resumes once space returns.
    void fullDiskKeepsTheOldFile()
    {
        QFETCH(bool, noFileLeft);
        QVERIFY2(getuid() == 0, "mounting a small disk needs root");
        // 256 KiB and 64 inodes are small enough for fill to exhaust both quickly.
        QVERIFY(mountSmallDisk(QStringLiteral("size=256k,nr_inodes=64")));
        const QString book = mountPoint + QStringLiteral("/novel.txt");
        QVERIFY(writeBytes(book, bookText().toUtf8()));
        const QString bmk = mountPoint + QStringLiteral("/novel.bmk");
        // Three records that end just short of a page of the disk: any
        // longer place needs a block the full disk does not have.
        QList<Bookmark> three{Bookmark(0, kAuto, QStringLiteral("a"))};
        three << Bookmark(5, QString(1000, QChar(u'甲')), QStringLiteral("b"))
              << Bookmark(9, QString(1017, QChar(u'乙')), QString());
        QVERIFY(BookmarkFile::save(bmk, three).ok());
        const QByteArray before = readBytes(bmk);
        // Guards the premise stated above; if the record format changes so the file no longer ends
        // just short of 4096 bytes, a longer place might fit in the last block and the test would
        // prove nothing.
        QCOMPARE(before.size(), 4090);
        fill(mountPoint, noFileLeft);

        Book reader;
        QSignalSpy told(&reader, &Book::bookmarkProblem);
        QVERIFY(reader.open(book));
        QCOMPARE(reader.getBookmarks()->size(), 3);
        // The turn is accepted in memory even though it cannot be saved; the failure reaches the
        // reader only through bookmarkProblem.
        QVERIFY(reader.setDefaultOffset(40));
        QCOMPARE(readBytes(bmk), before);
        // QTRY because the signal can arrive through the event loop after the writer has finished.
        QTRY_COMPARE(told.size(), 1);
        QVERIFY(told.first().first().toString().contains(QStringLiteral("磁盘已满")));
        QVERIFY(reader.setDefaultOffset(80));
        // Adding fails at once and sets bookmarkError, unlike a turn.
        QVERIFY(!reader.addBookmark(60, false));
        QCOMPARE(reader.bookmarkError(), QStringLiteral("磁盘已满"));
        QCOMPARE(readBytes(bmk), before);
        // The writes done, what they would tell is queued.
        BookmarkWriter::instance().flush();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(told.size(), 1); // once per book and run
        QCOMPARE(strayFiles(mountPoint), QStringList());

        // Room again: the next turn saves, the three records kept.
        QVERIFY(QFile::remove(mountPoint + QStringLiteral("/filler")));
        // The turns to 40 and 80 never reached the disk and the refused bookmark at 60 was never
        // kept, so the file now holds the newest place, 120, followed by the two old records, 5
        // and 9.
        QVERIFY(reader.setDefaultOffset(120));
        QCOMPARE(offsetsIn(bmk), (QList<int>{120, 5, 9}));
    }

    // Checks names at and just past the 255-byte limit of a single path component on common Linux
    // file systems.
    void longNamesSave_data()
    {
        QTest::addColumn<QString>("bookName");
        QTest::addColumn<bool>("saved");
        // 82 three-byte characters are 246 bytes.
        const QString stem(82, QChar(u'书'));
        // 246 + 4 = 250 bytes; with ".txt" swapped for ".bmk" the bookmark name has the same
        // length. The next row is 246 + 9 = 255, right at the limit.
        QTest::newRow("250 bytes") << stem + QStringLiteral(".txt") << true;
        QTest::newRow("255 bytes") << stem + QStringLiteral("abcde.txt") << true;
        // No ".txt": ".bmk" is appended, and 256 bytes is one too many.
        QTest::newRow("256 bytes") << stem + QStringLiteral("abcdef") << false;
    }

    void longNamesSave()
    {
        QFETCH(QString, bookName);
        QFETCH(bool, saved);
        const QString book = writeBook(bookName);
        Book reader;
        QSignalSpy told(&reader, &Book::bookmarkProblem);
        QVERIFY(reader.open(book));
        QVERIFY(reader.setDefaultOffset(30));
        QCOMPARE(reader.addBookmark(50, false), saved);
        BookmarkWriter::instance().flush();
        if (saved) {
            // Byte lengths match because the ".txt" suffix is replaced, not added to.
            QCOMPARE(QFile::encodeName(QFileInfo(reader.getBookmarkPath()).fileName()).size(),
                     QFile::encodeName(bookName).size());
            QCOMPARE(offsetsIn(reader.getBookmarkPath()), (QList<int>{30, 50}));
            // A long name gets a lock file beside it all the same.
            QVERIFY(reader.setDefaultOffset(31));
            QCOMPARE(offsetsIn(reader.getBookmarkPath()), (QList<int>{31, 50}));
        } else {
            // The failure shows in bookmarkError and in one bookmarkProblem signal carrying the
            // same text.
            QCOMPARE(reader.bookmarkError(), QStringLiteral("文件名太长"));
            QTRY_COMPARE(told.size(), 1);
            QVERIFY(told.first().first().toString().contains(QStringLiteral("文件名太长")));
        }
        // Neither saving nor giving up may leave a temporary file behind.
        QCOMPARE(strayFiles(dir->path()), QStringList());
    }

    void onlyRegularFilesOpenAsBooks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("fifo") << "fifo" << "不是普通文件";
        QTest::newRow("folder") << "folder" << "不是普通文件";
        QTest::newRow("missing") << "missing" << "文件不存在";
    }

    // A fifo, a folder or a missing path must be refused quickly, without the reader losing the
    // book it already has open.
    void onlyRegularFilesOpenAsBooks()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString first = writeBook(QStringLiteral("first.txt"));
        const QString other = path(QStringLiteral("other.txt"));
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(other).constData(), 0644), 0);
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(other));
        Book reader;
        QVERIFY(reader.open(first));
        QElapsedTimer timer;
        timer.start();
        // Opening a fifo for reading would wait for a writer, so the two-second bound shows the
        // fifo is refused without being opened that way.
        QVERIFY(!reader.open(other));
        QVERIFY(timer.elapsed() < 2000);
        QCOMPARE(reader.openError(), reason);
        // The failed open leaves the first book in place.
        QCOMPARE(reader.getBookName(false), QStringLiteral("first"));
        // No bookmark file is created for a book that failed to open.
        QVERIFY(!QFile::exists(path(QStringLiteral("other.bmk"))));
    }

    void bookmarkFileThatIsNoRegularFileIsLeftAlone_data()
    {
        QTest::addColumn<bool>("fifo");
        QTest::newRow("fifo") << true;
        QTest::newRow("folder with a file in it") << false;
    }

    // The bookmark path is a fifo or a non-empty folder; neither may be opened for writing,
    // replaced or renamed aside as damaged.
    void bookmarkFileThatIsNoRegularFileIsLeftAlone()
    {
        QFETCH(bool, fifo);
        const QString book = writeBook(QStringLiteral("novel.txt"));
        const QString bmk = path(QStringLiteral("novel.bmk"));
        if (fifo) {
            QCOMPARE(::mkfifo(QFile::encodeName(bmk).constData(), 0644), 0);
        } else {
            QVERIFY(QDir().mkdir(bmk));
            QVERIFY(writeBytes(bmk + QStringLiteral("/inside"), "kept"));
        }
        Book reader;
        QSignalSpy told(&reader, &Book::bookmarkProblem);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(reader.open(book));
        // The turn is accepted in memory; only the add reports failure.
        QVERIFY(reader.setDefaultOffset(20));
        QVERIFY(!reader.addBookmark(30, false));
        BookmarkWriter::instance().flush();
        // A fifo opened for writing would wait for a reader, so finishing within five seconds
        // shows it was never opened that way.
        QVERIFY(timer.elapsed() < 5000);
        QCOMPARE(reader.bookmarkError(), QStringLiteral("书签文件不是普通文件"));
        QTRY_COMPARE(told.size(), 1);
        BookmarkWriter::instance().flush();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // After all queued work has run, the problem is still reported only once.
        QCOMPARE(told.size(), 1);
        const QFileInfo info(bmk);
        if (fifo) {
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(bmk).constData(), &st), 0);
            QVERIFY(S_ISFIFO(st.st_mode));
        } else {
            QVERIFY(info.isDir());
            QCOMPARE(readBytes(bmk + QStringLiteral("/inside")), QByteArray("kept"));
        }
        // The special file must not be moved aside as if it were a damaged bookmark file.
        QVERIFY(QDir(dir->path()).entryList({QStringLiteral("*.damaged*")}, QDir::AllEntries).isEmpty());
    }

    void danglingLinkWritesThroughOrSaysWhy_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("saved");
        QTest::newRow("target in an existing folder") << "elsewhere/novel.bmk" << true;
        QTest::newRow("target in a missing folder") << "missing/novel.bmk" << false;
    }

    // The bookmark name is a link whose target file does not exist yet. It is written through when
    // the target's folder exists, and refused with a reason when it does not.
    void danglingLinkWritesThroughOrSaysWhy()
    {
        QFETCH(QString, target);
        QFETCH(bool, saved);
        QVERIFY(QDir().mkdir(path(QStringLiteral("elsewhere"))));
        const QString book = writeBook(QStringLiteral("novel.txt"));
        QVERIFY(QFile::link(path(target), path(QStringLiteral("novel.bmk"))));
        Book reader;
        QVERIFY(reader.open(book));
        QCOMPARE(reader.addBookmark(30, false), saved);
        if (saved) {
            QVERIFY(QFileInfo(path(QStringLiteral("novel.bmk"))).isSymLink());
            // Record 0 is still 0 because no page was turned; the link itself stays a link.
            QCOMPARE(offsetsIn(path(target)), (QList<int>{0, 30}));
        } else {
            QCOMPARE(reader.bookmarkError(), QStringLiteral("文件夹不存在"));
        }
    }

    void plantedLinksAreNotFollowed_data()
    {
        // planted: which of the reader's names is a link; plantedBy: the user
        // who made it ("other" through setpriv where the folder lets them,
        // given to them otherwise); folder: the mode of the book's folder;
        // target: whose file the link names ("mine", "other's", "new": a
        // file not yet there); followed: whether the reader writes through.
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QString>("plantedBy");
        QTest::addColumn<QString>("folderMode");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("followed");
        QTest::newRow("bookmark link of another user in a shared folder") << "bmk" << "other" << "1777" << "mine" << false;
        QTest::newRow("bookmark link to a new file") << "bmk" << "other" << "1777" << "new" << false;
        QTest::newRow("own bookmark link in a shared folder") << "bmk" << "me" << "1777" << "mine" << false;
        QTest::newRow("own bookmark link in a group-writable folder") << "bmk" << "me" << "0775" << "mine" << false;
        QTest::newRow("bookmark link of another user in own folder") << "bmk" << "other" << "0755" << "mine" << false;
        QTest::newRow("own bookmark link to another user's file") << "bmk" << "me" << "0755" << "other's" << false;
        QTest::newRow("own bookmark link to own file in own folder") << "bmk" << "me" << "0755" << "mine" << true;
        QTest::newRow("lock file link") << "lock" << "other" << "1777" << "mine" << false;
        QTest::newRow("damaged copy link") << "damaged" << "other" << "1777" << "new" << false;
    }

    // Another user plants a book and a link beside it in a folder everyone
    // may write to; the reader opens the book and turns pages. Nothing
    // outside the book's folder may change, except through a link that is
    // the reader's own doing in a folder only the reader controls.
    void plantedLinksAreNotFollowed()
    {
        // Rows cover who made the link, how open the shared folder is and where the link points;
        // only the row where the reader made the link in a folder only the reader controls may be
        // followed.
        QFETCH(QString, planted);
        QFETCH(QString, plantedBy);
        QFETCH(QString, folderMode);
        QFETCH(QString, target);
        QFETCH(bool, followed);
        QVERIFY2(getuid() == 0, "the test plants links as another user, which needs root");
        const QString home = path(QStringLiteral("home"));
        const QString shared = path(QStringLiteral("shared"));
        QVERIFY(QDir().mkdir(home));
        QVERIFY(QDir().mkdir(shared));
        ::chmod(QFile::encodeName(home).constData(), 0700);
        ::chmod(QFile::encodeName(shared).constData(), folderMode.toUInt(nullptr, 8));
        const QString precious = home + QStringLiteral("/precious.txt");
        QVERIFY(writeBytes(precious, "the reader's own words\n"));
        const QString othersFile = shared + QStringLiteral("/others.bmk");
        const QString linkTarget = target == QLatin1String("mine")      ? precious
                                   : target == QLatin1String("other's") ? othersFile
                                                                        : home + QStringLiteral("/new.txt");
        // Where the link is meant to be followed, the target first becomes a valid bookmark file
        // so the reader can load it.
        if (followed)
            QVERIFY(BookmarkFile::save(precious, {Bookmark(3, kAuto, QStringLiteral("s"))}).ok());

        const QString book = shared + QStringLiteral("/novel.txt");
        const QString bmk = shared + QStringLiteral("/novel.bmk");
        QVERIFY(writeBytes(book, bookText().toUtf8()));
        if (target == QLatin1String("other's")) {
            QVERIFY(BookmarkFile::save(othersFile, {Bookmark(4, kAuto, QStringLiteral("s"))}).ok());
            // Handing the file to uid 65534 makes it truly another user's file for the "other's"
            // row.
            QCOMPARE(::chown(QFile::encodeName(othersFile).constData(), 65534, 65534), 0);
        }
        if (planted == QLatin1String("damaged"))
            QVERIFY(writeBytes(bmk, QByteArrayLiteral("\0\0\0\x05" "damaged")));
        const QString link = planted == QLatin1String("bmk")    ? bmk
                             : planted == QLatin1String("lock") ? shared + QStringLiteral("/.novel.bmk.lock")
                                                                : bmk + QStringLiteral(".damaged");
        // Only the sticky shared folder lets uid 65534 create the link itself. Otherwise root
        // creates it, and lchown gives ownership of the link, not of its target, to the other
        // user.
        if (plantedBy == QLatin1String("other") && folderMode == QLatin1String("1777")) {
            QCOMPARE(::chown(QFile::encodeName(book).constData(), 65534, 65534), 0);
            int code = -1;
            const QString said = asOtherUser(QStringLiteral("ln"), {"-s", linkTarget, link}, &code);
            QVERIFY2(code == 0, qPrintable(said));
        } else {
            QVERIFY(QFile::link(linkTarget, link));
            if (plantedBy == QLatin1String("other"))
                QCOMPARE(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);
        }
        // Taken after planting, so any later change in home is the reader's doing.
        const auto homeBefore = snapshot(home);
        const QByteArray othersBefore = readBytes(othersFile);

        Book reader;
        QSignalSpy told(&reader, &Book::bookmarkProblem);
        QVERIFY(reader.open(book));
        for (int offset : {20, 30, 40})
            QVERIFY(reader.setDefaultOffset(offset));
        const bool added = reader.addBookmark(50, false);
        BookmarkWriter::instance().flush();
        QCoreApplication::processEvents();

        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readBytes(othersFile), othersBefore);
        if (followed) {
            QVERIFY(added);
            QCOMPARE(offsetsIn(precious), (QList<int>{40, 50}));
            // And its lock beside it, where every reader of that file looks.
            QCOMPARE(snapshot(home).keys(), (QStringList{".precious.txt.lock", "precious.txt"}));
            return;
        }
        // Outside the followed case, nothing in the reader's home may change.
        QCOMPARE(snapshot(home), homeBefore);
        if (planted == QLatin1String("bmk")) {
            QVERIFY(!added);
            QCOMPARE(reader.bookmarkError(), QStringLiteral("书签文件是指向别处的链接，未写入"));
            QCOMPARE(told.size(), 1);
            QVERIFY(told.first().first().toString().contains(QStringLiteral("书签文件是指向别处的链接，未写入")));
            // The place is still kept in memory even though it was not saved through the link.
            QCOMPARE(reader.getDefaultOffset(), 40);
            // Not read either: the other file's records are not the book's.
            QVERIFY(!reader.getBookmarks()->isEmpty());
            // Record 0 holds the in-memory place 40 rather than anything from the link's target.
            QCOMPARE(reader.getBookmarks()->first().getOffset(), 40);
        } else {
            // The place is saved beside the book all the same.
            QVERIFY(added);
            QCOMPARE(offsetsIn(bmk), (QList<int>{40, 50}));
        }
        if (planted == QLatin1String("damaged")) {
            // The ".damaged" name is taken by the planted link, so the copy goes to ".damaged.2".
            // It is owned by the reader (root here), not by whoever planted the link.
            QCOMPARE(readBytes(bmk + QStringLiteral(".damaged.2")), QByteArrayLiteral("\0\0\0\x05" "damaged"));
            QCOMPARE(QFileInfo(bmk + QStringLiteral(".damaged.2")).ownerId(), 0u);
        }
        QCOMPARE(strayFiles(shared), QStringList());
    }

    // A bookmark file that is damaged and cannot be replaced is found
    // damaged again at every save: it is kept aside once, not once a save.
    void damagedFileIsKeptAsideOnce()
    {
        // The folder is open to everyone, but the damaged file is read-only, so uid 65534 can make
        // a copy beside it yet cannot replace the file itself. Each of the three runs must still
        // add at most one copy.
        QVERIFY2(getuid() == 0, "the test acts as another user, which needs root");
        const QString folder = path(QStringLiteral("books"));
        QVERIFY(QDir().mkdir(folder));
        ::chmod(QFile::encodeName(folder).constData(), 0777);
        const QString book = folder + QStringLiteral("/novel.txt");
        const QString bmk = folder + QStringLiteral("/novel.bmk");
        QVERIFY(writeBytes(book, bookText().toUtf8()));
        const QByteArray damaged = QByteArrayLiteral("\0\0\0\x03" "not records");
        QVERIFY(writeBytes(bmk, damaged));
        ::chmod(QFile::encodeName(bmk).constData(), 0444);
        client();
        // The client reports the missing write permission each time, and the damaged bytes stay
        // untouched.
        for (int run = 0; run < 3; ++run) {
            const QString out = asNobody({"add", book, QString::number(30 + run)});
            QVERIFY2(out.contains(QStringLiteral("not added 没有写入权限")), qPrintable(out));
        }
        QCOMPARE(readBytes(bmk), damaged);
        const QStringList copies = QDir(folder).entryList({QStringLiteral("novel.bmk.damaged*")}, QDir::Files);
        QCOMPARE(copies, QStringList{"novel.bmk.damaged"});
        QCOMPARE(readBytes(folder + QStringLiteral("/novel.bmk.damaged")), damaged);

        // Other damage is another copy.
        ::chmod(QFile::encodeName(bmk).constData(), 0644);
        const QByteArray other = QByteArrayLiteral("\0\0\0\x04" "other damage");
        QVERIFY(writeBytes(bmk, other));
        ::chmod(QFile::encodeName(bmk).constData(), 0444);
        // Different damaged bytes must produce a second copy, named ".damaged.2".
        asNobody({"add", book, "40"});
        QCOMPARE(QDir(folder).entryList({QStringLiteral("novel.bmk.damaged*")}, QDir::Files).size(), 2);
        QCOMPARE(readBytes(folder + QStringLiteral("/novel.bmk.damaged.2")), other);
    }

    // A book deleted while it is open: its bookmark file and lock are not
    // made anew beside it, and the reader hears why.
    void bookThatIsGoneGetsNoNewFiles()
    {
        const QString book = writeBook(QStringLiteral("novel.txt"));
        Book reader;
        QSignalSpy told(&reader, &Book::bookmarkProblem);
        QVERIFY(reader.open(book));
        QVERIFY(reader.setDefaultOffset(20));
        BookmarkWriter::instance().flush();
        // Removes the book together with its bookmark file, its hidden lock file and anything else
        // carrying its name.
        for (const QString &name : QDir(dir->path()).entryList({QStringLiteral("*novel*")}, QDir::Files | QDir::Hidden))
            QVERIFY(QFile::remove(path(name)));
        QVERIFY(reader.setDefaultOffset(30));
        QVERIFY(!reader.addBookmark(40, false));
        // Deleting record 0 is still accepted, though nothing may be written for a book that is
        // gone.
        QVERIFY(reader.deleteBookmark(0));
        BookmarkWriter::instance().flush();
        // Neither the saves nor the delete may recreate any file with the book's name.
        QCOMPARE(QDir(dir->path()).entryList({QStringLiteral("*novel*")}, QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(reader.bookmarkError(), QStringLiteral("书已被删除或移走"));
        QTRY_COMPARE(told.size(), 1);
        QVERIFY(told.first().first().toString().contains(QStringLiteral("书已被删除或移走")));
    }

    void secondReaderKeepsFirstReadersBookmarks()
    {
        const QString book = writeBook(QStringLiteral("novel.txt"));
        const QString bmk = path(QStringLiteral("novel.bmk"));
        Book mine;
        QVERIFY(mine.open(book));
        QVERIFY(mine.addBookmark(10, false));

        int code = 0;
        // The client's turn moves record 0 to 20 and keeps this reader's bookmark at 10.
        run(client(), {"turn", book, "20"}, &code);
        QCOMPARE(code, 0);
        QCOMPARE(offsetsIn(bmk), (QList<int>{20, 10}));

        // Record 0 follows whichever reader turned last.
        QVERIFY(mine.setDefaultOffset(30));
        QCOMPARE(offsetsIn(bmk), (QList<int>{30, 10}));

        // The client prints "added" on the first line of its output when it adds a bookmark.
        QCOMPARE(run(client(), {"add", book, "40"}, &code).trimmed().split('\n').first(), QStringLiteral("added"));
        QCOMPARE(offsetsIn(bmk), (QList<int>{30, 10, 40}));

        // Deleted here, and not brought back by the other reader's turn.
        QCOMPARE(mine.getBookmarks()->at(1).getOffset(), 10);
        QVERIFY(mine.deleteBookmark(1));
        QCOMPARE(offsetsIn(bmk), (QList<int>{30, 40}));
        // The client's turn rewrites record 0 but must not bring back the 10 deleted here.
        run(client(), {"turn", book, "50"}, &code);
        QCOMPARE(offsetsIn(bmk), (QList<int>{50, 40}));
        run(client(), {"delete", book, "40"}, &code);
        // After the client deletes 40, this reader's turn writes a file with only record 0.
        QVERIFY(mine.setDefaultOffset(60));
        QCOMPARE(offsetsIn(bmk), QList<int>{60});

        // The list shown here catches up with the other reader's changes.
        run(client(), {"add", book, "70"}, &code);
        // Until reloaded, the list here does not see the client's 70; after reloading, it holds
        // record 0 and 70.
        mine.reloadBookmarks();
        QCOMPARE(mine.getBookmarks()->size(), 2);
        QCOMPARE(mine.getBookmarks()->at(0).getOffset(), 60);
        QCOMPARE(mine.getBookmarks()->at(1).getOffset(), 70);
    }

    void readersAddingAtOnceLoseNothing()
    {
        const QString book = writeBook(QStringLiteral("novel.txt"));
        Book mine;
        QVERIFY(mine.open(book));
        BookmarkWriter::instance().flush();
        QProcess first;
        QProcess second;
        // Going by the expected list below, each client adds 40 bookmarks starting at its first
        // offset, 100..139 and 200..239, while this reader keeps rewriting record 0.
        first.start(client(), {"add", book, "100", "40"});
        second.start(client(), {"add", book, "200", "40"});
        // Meanwhile this reader turns pages.
        for (int offset = 1; offset <= 200; ++offset)
            mine.setDefaultOffset(offset);
        QVERIFY(first.waitForFinished(60000));
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);
        QList<int> offsets = offsetsIn(mine.getBookmarkPath());
        // 81 is record 0 plus the 80 added records. Record 0 is dropped because its value depends
        // on timing, and the rest are sorted because the two clients interleave unpredictably.
        QCOMPARE(offsets.size(), 81);
        offsets.removeFirst();
        std::sort(offsets.begin(), offsets.end());
        QList<int> expected;
        for (int i = 0; i < 40; ++i)
            expected << 100 + i;
        for (int i = 0; i < 40; ++i)
            expected << 200 + i;
        QCOMPARE(offsets, expected);
    }

    void userWithoutRights_data()
    {
        QTest::addColumn<QString>("folderMode");
        QTest::addColumn<QString>("fileMode"); // "none": no bookmark file
        QTest::addColumn<QString>("bookMode");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("fileKept");
        // The folder and file modes decide whether uid 65534 may read or replace the file; each
        // row names the client's expected message and whether the file must stay byte-for-byte the
        // same.
        QTest::newRow("read-only bookmark file") << "777" << "444" << "644" << "not added 没有写入权限" << true;
        QTest::newRow("unreadable bookmark file") << "777" << "600" << "644" << "not added 书签文件无法读取" << true;
        // The folder refuses new files but the file itself is writable, so the save still succeeds
        // and both records show up.
        QTest::newRow("read-only folder, own file") << "755" << "666" << "644" << "added" << false;
        QTest::newRow("read-only folder, no file") << "755" << "none" << "644" << "not added 没有写入权限" << true;
        // A book the other user cannot read is refused before any bookmark work starts.
        QTest::newRow("unreadable book") << "777" << "none" << "600" << "not opened 没有读取权限" << true;
    }

    void userWithoutRights()
    {
        QFETCH(QString, folderMode);
        QFETCH(QString, fileMode);
        QFETCH(QString, bookMode);
        QFETCH(QString, said);
        QFETCH(bool, fileKept);
        QVERIFY2(getuid() == 0, "the test acts as another user, which needs root");
        const QString folder = path(QStringLiteral("books"));
        QVERIFY(QDir().mkdir(folder));
        const QString book = folder + QStringLiteral("/novel.txt");
        const QString bmk = folder + QStringLiteral("/novel.bmk");
        QVERIFY(writeBytes(book, bookText().toUtf8()));
        ::chmod(QFile::encodeName(book).constData(), bookMode.toUInt(nullptr, 8));
        QByteArray before;
        if (fileMode != QLatin1String("none")) {
            QVERIFY(BookmarkFile::save(bmk, {Bookmark(7, kAuto, QStringLiteral("s"))}).ok());
            ::chmod(QFile::encodeName(bmk).constData(), fileMode.toUInt(nullptr, 8));
            before = readBytes(bmk);
        }
        client();
        ::chmod(QFile::encodeName(folder).constData(), folderMode.toUInt(nullptr, 8));

        const QString out = asNobody({"add", book, "30"});
        QVERIFY2(out.contains(said), qPrintable(out));
        if (fileKept) {
            QCOMPARE(readBytes(bmk), before);
        } else {
            // Record 0 keeps the 7 from the file because the client's add does not turn the page.
            QCOMPARE(offsetsIn(bmk), (QList<int>{7, 30}));
        }
        // Nothing that could not be read is set aside as damaged.
        QVERIFY(QDir(folder).entryList({QStringLiteral("*.damaged*")}, QDir::AllEntries).isEmpty());
        QCOMPARE(strayFiles(folder), QStringList());
    }
};

// No GUI is needed; the core application's event loop is enough for QTRY and the processEvents
// calls that deliver queued signals.
QTEST_GUILESS_MAIN(TestBookmarkFaults)
#include "tst_bookmarkfaults.moc"
