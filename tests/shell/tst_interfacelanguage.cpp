/*
 * Checks that InterfaceLanguage::install puts both the program's own Chinese translation and Qt's
 * Chinese translation on the application, by reading back texts that Qt's own widgets produce
 * afterwards. Each test builds a temporary program folder and fills it with either the built
 * READER_QM file or one-message translations compiled on the spot by lrelease. It asks
 * qtTranslationFile which Qt translation it would pick, then calls install and reads the label of
 * a Yes button. cleanup deletes every translator parented directly to qApp, so each test starts
 * from untranslated English.
 */
#include "shell/interfacelanguage.h"

#include "buildsettings.h"

#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFontDialog>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {

// The Yes label comes from whatever translators are installed at the moment of the call; with none
// it is "&Yes", which cleanup checks.
QString yesButtonText()
{
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    return box.button(QMessageBox::Yes)->text();
}

// A translation of one text of one context, compiled by lrelease.
bool compileTranslation(const QString &qm, const char *context, const char *source, const QString &translation)
{
    // The .ts file is written next to the target with ".ts" appended, so "x.qm" gets "x.qm.ts",
    // and it is left there; source and translation are HTML-escaped so the & in "&Yes" stays valid
    // XML, while the context is inserted unescaped.
    const QString ts = qm + QStringLiteral(".ts");
    QFile file(ts);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                              "<TS version=\"2.1\" language=\"zh_CN\"><context><name>%1</name>"
                              "<message><source>%2</source><translation>%3</translation></message>"
                              "</context></TS>\n")
                   .arg(QLatin1String(context), QString::fromUtf8(source).toHtmlEscaped(), translation.toHtmlEscaped())
                   .toUtf8());
    file.close();
    // True only when the file could be opened and lrelease exited with 0.
    return QProcess::execute(QStringLiteral(LRELEASE), {QStringLiteral("-silent"), ts, QStringLiteral("-qm"), qm}) == 0;
}

} // namespace

class TestInterfaceLanguage : public QObject
{
    Q_OBJECT

private slots:
    // Deleting a QTranslator removes it from the application, so the Yes check afterwards proves
    // that no translation remains for the next test.
    void cleanup()
    {
        // Each test installs afresh: the translators go with their owner.
        qDeleteAll(qApp->findChildren<QTranslator *>(QString(), Qt::FindDirectChildrenOnly));
        QCOMPARE(yesButtonText(), QStringLiteral("&Yes"));
    }

    // The program as shipped: our translation in its folder, Qt's in Qt's.
    void builtInTextsAreChinese()
    {
        QTemporaryDir program;
        QVERIFY(program.isValid());
        QVERIFY(QDir(program.path()).mkpath(QStringLiteral("translations")));
        QVERIFY(QFile::copy(QStringLiteral(READER_QM), program.filePath(QStringLiteral("translations/lang_zh_CN.qm"))));
        // Fails with the package name when the resolved Qt translation is not under Qt's own
        // translations path.
        QVERIFY2(InterfaceLanguage::qtTranslationFile(program.path()).startsWith(
                     QLibraryInfo::location(QLibraryInfo::TranslationsPath)),
                 "Qt's Chinese translation (Debian package qttranslations5-l10n) is not installed");

        InterfaceLanguage::install(qApp, program.path());

        QCOMPARE(yesButtonText(), QStringLiteral("是(&Y)"));
        QColorDialog colours;
        QCOMPARE(colours.windowTitle(), QStringLiteral("选择颜色"));
        QFontDialog fonts;
        QCOMPARE(fonts.windowTitle(), QStringLiteral("选择字体"));
        QKeySequenceEdit keys;
        QLineEdit *field = keys.findChild<QLineEdit *>();
        QVERIFY(field);
        QCOMPARE(field->placeholderText(), QStringLiteral("按快捷方式"));
        // createStandardContextMenu hands the menu to the caller, so it is owned here.
        std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
        QVERIFY2(menu->actions().first()->text().startsWith(QStringLiteral("撤消(&U)")),
                 qPrintable(menu->actions().first()->text()));
        // Ours is installed beside it.
        QCOMPARE(qApp->findChildren<QTranslator *>(QString(), Qt::FindDirectChildrenOnly).size(), 2);
    }

    // A copy of Qt's translation shipped beside ours wins over the system's.
    void copyBesideTheProgramWins()
    {
        QTemporaryDir program;
        QVERIFY(program.isValid());
        QVERIFY(QDir(program.path()).mkpath(QStringLiteral("translations")));
        const QString shipped = program.filePath(QStringLiteral("translations/qtbase_zh_CN.qm"));
        // A qtbase file carrying a Yes text unlike Qt's own, so seeing it afterwards proves the
        // copy beside the program was loaded rather than the system one.
        QVERIFY(compileTranslation(shipped, "QPlatformTheme", "&Yes", QStringLiteral("好的(&Y)")));
        QCOMPARE(InterfaceLanguage::qtTranslationFile(program.path()), shipped);

        InterfaceLanguage::install(qApp, program.path());
        QCOMPARE(yesButtonText(), QStringLiteral("好的(&Y)"));
    }

    // The build folder and a portable copy keep translations/ beside the
    // program; an installed copy keeps them in share/<package>/ beside bin/.
    void translationsFoundInEitherLayout_data()
    {
        QTest::addColumn<QString>("programDir");
        QTest::addColumn<QString>("translationsDir");
        QTest::newRow("beside the program") << "reader" << "reader/translations";
        // READER_DATA_FROM_BIN is joined to the path by literal concatenation, and cleanPath below
        // resolves any ".." it holds.
        QTest::newRow("installed") << "prefix/bin" << "prefix/bin/" READER_DATA_FROM_BIN "/translations";
    }

    void translationsFoundInEitherLayout()
    {
        QFETCH(QString, programDir);
        QFETCH(QString, translationsDir);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString program = root.filePath(programDir);
        const QString translations = QDir::cleanPath(root.filePath(translationsDir));
        QVERIFY(QDir().mkpath(program));
        QVERIFY(QDir().mkpath(translations));
        // Ours translates only "&Yes" and the Qt copy only "&No", so the Yes label can come from
        // ours alone, while the Qt copy still has to be found in the same folder.
        QVERIFY(compileTranslation(translations + QStringLiteral("/lang_zh_CN.qm"), "QPlatformTheme", "&Yes",
                                   QStringLiteral("自己的(&Y)")));
        const QString shippedQt = translations + QStringLiteral("/qtbase_zh_CN.qm");
        QVERIFY(compileTranslation(shippedQt, "QPlatformTheme", "&No", QStringLiteral("不要(&N)")));
        QCOMPARE(InterfaceLanguage::qtTranslationFile(program), shippedQt);

        InterfaceLanguage::install(qApp, program);
        QCOMPARE(yesButtonText(), QStringLiteral("自己的(&Y)"));
    }
};

QTEST_MAIN(TestInterfaceLanguage)
#include "tst_interfacelanguage.moc"
