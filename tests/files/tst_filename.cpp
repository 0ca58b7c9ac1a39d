#include "files/filename.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Paths whose bytes are no UTF-8 (GBK names from archives made on Chinese
// Windows) kept whole from the system's bytes to the program's text, the
// settings file, a URL and back.
class TestFileName : public QObject
{
    Q_OBJECT

private slots:
    void bytesComeBackAsTheyWere_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ASCII") << QByteArray("/tmp/novel.txt") << "/tmp/novel.txt";
        QTest::newRow("UTF-8") << QByteArray("/书架/小说.txt") << QStringLiteral(u"/书架/小说.txt");
        QTest::newRow("four-byte UTF-8") << QByteArray("/a\xF0\x9F\x98\x80.txt") << QStringLiteral(u"/a😀.txt");
        // 红楼梦 in GBK: four bytes begin no sequence, C2 A5 happens to be ¥.
        QTest::newRow("GBK") << QByteArray("/\xba\xec\xc2\xa5\xc3\xce.txt") << QStringLiteral(u"/��¥��.txt");
        QTest::newRow("GBK folder") << QByteArray("/\xca\xe9/a.txt") << QStringLiteral(u"/��/a.txt");
        QTest::newRow("overlong slash") << QByteArray("/a\xC0\xAF") << QStringLiteral(u"/a��");
        QTest::newRow("encoded surrogate") << QByteArray("/\xED\xA0\x80") << QStringLiteral(u"/���");
        QTest::newRow("past U+10FFFF") << QByteArray("/\xF4\x90\x80\x80") << QStringLiteral(u"/����");
        QTest::newRow("cut at the end") << QByteArray("/\xE4\xB8") << QStringLiteral(u"/��");
        QTest::newRow("byte FF") << QByteArray("/\xFF.txt") << QStringLiteral(u"/�.txt");
    }

    void bytesComeBackAsTheyWere()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        const QString path = FileName::fromEscapedUtf8(bytes);
        QCOMPARE(FileName::escapedUtf8(path), bytes);
        QCOMPARE(FileName::shown(path), shown);
        const bool text = !shown.contains(QChar::ReplacementCharacter);
        QCOMPARE(FileName::hasKeptBytes(path), !text);
        // Text is what Qt makes of it too, and stays as it is in the settings.
        if (text) {
            QCOMPARE(path, QString::fromUtf8(bytes));
            QCOMPARE(FileName::toStored(path), path);
        } else {
            QVERIFY(FileName::toStored(path).startsWith("file:///"));
        }
        QCOMPARE(FileName::fromStored(FileName::toStored(path)), path);
        // As a file manager names it, and as the reader names it.
        const QUrl url = QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"));
        QCOMPARE(FileName::fromUrl(url), path);
        QCOMPARE(FileName::fromUrl(FileName::toUrl(path)), path);
    }

    void storedPathsOfEarlierSettingsReadAsThey()
    {
        for (const QString &stored : {QStringLiteral(u"/书架/小说.txt"), QStringLiteral("/tmp/a%20b.txt")})
            QCOMPARE(FileName::fromStored(stored), stored);
    }

    void otherUrlsNameNoFile()
    {
        QCOMPARE(FileName::fromUrl(QUrl("https://example.org/%BA%EC.txt")), QString());
        QCOMPARE(FileName::fromUrl(QUrl()), QString());
    }

    void fileWithGbkNameIsFound()
    {
        QTemporaryDir dir;
        const QByteArray bytes = QFile::encodeName(dir.path()) + "/\xba\xec\xc2\xa5\xc3\xce.txt";
        const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "abcde", 5), ssize_t(5));
        ::close(fd);
        const QString path = FileName::fromBytes(bytes);
        QVERIFY(FileName::isFile(path));
        QCOMPARE(FileName::size(path), qint64(5));
        QVERIFY(!FileName::isFile(dir.path()));
        QCOMPARE(FileName::size(dir.filePath("gone.txt")), qint64(-1));
        // Qt's own view of the name has lost it.
        QVERIFY(!QFileInfo::exists(QFile::decodeName(bytes)));
    }

    void workingFolderKeepsItsBytes()
    {
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path()) + "/\xca\xe9";
        QCOMPARE(::mkdir(folder.constData(), 0700), 0);
        char previous[4096];
        QVERIFY(::getcwd(previous, sizeof previous));
        QCOMPARE(::chdir(folder.constData()), 0);
        const QString current = FileName::currentFolder();
        QCOMPARE(::chdir(previous), 0);
        QCOMPARE(FileName::toBytes(current), folder);
    }
};

QTEST_GUILESS_MAIN(TestFileName)
#include "tst_filename.moc"
