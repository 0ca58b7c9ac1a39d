#include "buildsettings.h"
#include "commandresult.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString Package = QStringLiteral(READER_PACKAGE);

} // namespace

// `cpack -G DEB` in the build folder makes a package of the installed
// layout, under /usr, that Debian's own checker accepts.
class TestDebPackage : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_output;
    QString m_package;
    // Lintian reads the whole package once, with its informational tags:
    // the hardening ones are among them.
    CommandResult m_lintian;

    CommandResult dpkgDeb(const QStringList &arguments) const
    {
        return CommandResult::of(QStringLiteral("dpkg-deb"), arguments + QStringList{m_package});
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_output.isValid());
        const CommandResult cpack = CommandResult::of(
            QStringLiteral(CPACK_PROGRAM),
            {"-G", "DEB", "--config", READER_BUILD_DIR "/CPackConfig.cmake", "-B", m_output.path()}, 600000);
        QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.output));
        const QStringList made = QDir(m_output.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
        QCOMPARE(made.size(), 1);
        m_package = m_output.filePath(made.first());
        m_lintian = CommandResult::of(QStringLiteral("lintian"), {QStringLiteral("--display-info"), m_package}, 600000);
    }

    void holdsTheProgramAndItsDesktopFiles()
    {
        const CommandResult listing = dpkgDeb({QStringLiteral("-c")});
        QCOMPARE(listing.exitCode, 0);
        QStringList files;
        for (const QString &line : listing.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            files << line.split(QLatin1Char(' '), Qt::SkipEmptyParts).last();
        for (const QString &expected :
             {QStringLiteral("./usr/bin/reader"), QStringLiteral("./usr/share/applications/" READER_DESKTOP_ID ".desktop"),
              QStringLiteral("./usr/share/metainfo/" READER_DESKTOP_ID ".metainfo.xml"),
              QStringLiteral("./usr/lib/%1/libupgrade.so").arg(Package), QStringLiteral("./usr/lib/%1/upgrade").arg(Package),
              QStringLiteral("./usr/share/%1/translations/lang_zh_CN.qm").arg(Package),
              QStringLiteral("./usr/share/icons/hicolor/48x48/apps/%1.png").arg(Package),
              QStringLiteral("./usr/share/doc/%1/copyright").arg(Package)})
            QVERIFY2(files.contains(expected), qPrintable(expected + QStringLiteral(" missing from\n") + listing.output));
        QCOMPARE(files.filter(QRegularExpression(QStringLiteral("^\\./usr/bin/."))), QStringList{"./usr/bin/reader"});
    }

    // Computed from what the programs link, not written by hand.
    void dependsOnTheLibrariesItLinks()
    {
        const CommandResult depends = dpkgDeb({QStringLiteral("-f")});
        QCOMPARE(depends.exitCode, 0);
        const QString qtWidgets = QStringLiteral("libqt%1widgets").arg(QT_VERSION_MAJOR);
        for (const QString &library : {qtWidgets, QStringLiteral("libarchive13"), QStringLiteral("libc6")})
            QVERIFY2(depends.output.contains(QRegularExpression(QStringLiteral("^Depends: .*\\b") + library,
                                                                QRegularExpression::MultilineOption)),
                     qPrintable(library + QStringLiteral(" not in\n") + depends.output));
    }

    void lintianFindsNoErrors()
    {
        QVERIFY2(m_lintian.exitCode == 0 && m_lintian.linesStartingWith(QStringLiteral("E:")).isEmpty(),
                 qPrintable(m_lintian.output));
    }

    // Fortified calls, immediate binding, read-only relocations and
    // position-independent programs: lintian names each one missing from
    // reader, upgrade or libupgrade.so with a tag of its own.
    void programsAreHardened()
    {
        const QRegularExpression hardeningTag(QStringLiteral("^[EWI]: \\S+: hardening-"),
                                              QRegularExpression::MultilineOption);
        QVERIFY2(!m_lintian.output.contains(hardeningTag), qPrintable(m_lintian.output));
        // The tags would be missing too if lintian had not looked at the programs.
        QVERIFY2(m_lintian.exitCode == 0, qPrintable(m_lintian.output));
    }
};

QTEST_GUILESS_MAIN(TestDebPackage)
#include "tst_debpackage.moc"
