/*
 * Exercises the update dialog end to end. It runs against a local nginx serving canned answers and
 * a generated package, and against ScriptedServer instances for answers nginx cannot give (held
 * requests, missing lengths, oversized bodies). initTestCase builds the package and fills its
 * digest and size into the config, makes the test's TLS trust the server's CA, and sends https and
 * file URLs that the dialog opens to recordUrl. It also creates two signing keys and a red image.
 * init clears the update folder, the updater script and its argument file, and the recorded URLs,
 * so each test starts from nothing. Tests drive the dialog through checkUpdate or directly through
 * flow()->onSuccess/onFailed, then read its label, buttons, mode(), the files on disk and nginx's
 * access log.
 */
#include "buildsettings.h"
#include "httpdownload.h"
#include "modalwatcher.h"
#include "packagebytes.h"
#include "nginxserver.h"
#include "scriptedserver.h"
#include "signingkeys.h"
#include "tlstrust.h"
#include "whatsnewdlg.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

#include <unistd.h>

namespace {

// The exact label expected when the program's folder cannot be updated by the program itself.
const QString cannotUpdateItself = QStringLiteral("程序所在的位置不能由它自己更新，请通过安装它的软件包管理器更新。");

// Runs a command with its output passed through to the test's own; gives its exit code, or -1 if
// it did not end within 30 s or did not exit normally.
int runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The package's name on the server, and also the name it gets in the update folder in the
// nginx-backed tests.
const QString packageName = QStringLiteral("reader-2.1.0.ZIP");

QString updateDir()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/update");
}

QPushButton *button(QDialog &dlg, const char *name)
{
    return dlg.findChild<QPushButton *>(QLatin1String(name));
}

QString labelText(QDialog &dlg)
{
    return dlg.findChild<QLabel *>(QStringLiteral("label"))->text();
}

QTextBrowser *browser(QDialog &dlg)
{
    return dlg.findChild<QTextBrowser *>(QStringLiteral("textBrowser"));
}

// Top-left corner of a widget of that size centred in the primary screen's available area. With
// integer halving, 300x408 on a centre at (960, 520) gives (810, 316).
QPoint centredPosition(const QSize &size)
{
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    return QPoint(centre.x() - size.width() / 2, centre.y() - size.height() / 2);
}

// Clicks the button from within the application's own event loop and
// returns how that loop ended: the exit code it was given, or 1 when nothing
// ended it within the time.
int clickInsideApplicationLoop(QAbstractButton *target, int ms)
{
    QTimer limit;
    limit.setSingleShot(true);
    // If nothing ends the loop in time, it is ended with 1, so the function always returns.
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    limit.start(ms);
    // A zero-delay timer fires only once exec() below is running, so the click happens inside the
    // application's loop.
    QTimer::singleShot(0, target, [target] { QTest::mouseClick(target, Qt::LeftButton); });
    return QCoreApplication::exec();
}

// Runs `action` once `dlg` shows, while the watcher returned lives.
std::unique_ptr<ModalWatcher> whenShown(QDialog *dlg, std::function<void()> action)
{
    // The action is copied into the watcher; once the returned pointer is destroyed the action no
    // longer runs.
    return std::make_unique<ModalWatcher>(dlg, [action](QWidget *) { action(); });
}

UpdateData answer(const QString &url, const QString &latestVer)
{
    // A minimal answer with an update: only the URL and the version text vary between tests.
    UpdateData d;
    d.hasUpdate = true;
    d.url = url;
    d.latestVer = latestVer;
    d.latestVerCode = 7; // newer than the dialogs' own 6
    return d;
}

}

class TestWhatsNewDlg : public QObject
{
    Q_OBJECT

public slots:
    // Registered for the https and file schemes, so the URLs the dialog asks the desktop to open
    // are collected instead of launched.
    void recordUrl(const QUrl &url) { m_openedUrls.append(url); }

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void formHasItsObjectsAndSettings();
    void startsSmallCentredAndChecking();
    void automaticCheckWithoutNewVersionStaysHidden_data();
    void automaticCheckWithoutNewVersionStaysHidden();
    void automaticCheckWithNewVersionShowsItselfModally_data();
    void automaticCheckWithNewVersionShowsItselfModally();
    void manualCheckGrowsInPlace();
    void failureTextAndCheckAgain_data();
    void failureTextAndCheckAgain();
    void progressTextInMegabytes_data();
    void progressTextInMegabytes();
    void downloadPathIsAPlainNameInsideUpdate_data();
    void downloadPathIsAPlainNameInsideUpdate();
    void goWebOpensTheBrowserAndCloses();
    void answerWithNonWebAddressIsRefused_data();
    void answerWithNonWebAddressIsRefused();
    void updateLogLoadsNothingLocal();
    void updateLogOpensOnlyWebLinks();
    void verifiedDownloadOffersInstallWhichStartsTheTool_data();
    void verifiedDownloadOffersInstallWhichStartsTheTool();
    void missingToolKeepsTheProgramRunning();
    void packageThatDoesNotMatchIsDeleted_data();
    void packageThatDoesNotMatchIsDeleted();
    void downloadThatCannotGoOnOffersToTryAgain_data();
    void downloadThatCannotGoOnOffersToTryAgain();
    void signedPackageIsOfferedOnlyWithAValidSignature_data();
    void signedPackageIsOfferedOnlyWithAValidSignature();
    void cancelStopsTheRunningDownload();
    void destroyedWhileCheckPendingHearsNothing();
    void destroyedDuringItsModalRun();
    void copyThatCannotUpdateItselfAsksNothing_data();
    void copyThatCannotUpdateItselfAsksNothing();
    void answersThatOfferNoNewerVersionEndTheCheck_data();
    void answersThatOfferNoNewerVersionEndTheCheck();
    void serviceTextsAreShownAsPlainText_data();
    void serviceTextsAreShownAsPlainText();
    void answerIsReadOnlyUpToItsBound_data();
    void answerIsReadOnlyUpToItsBound();
    void packageWithoutLengthOnHeadIsFetchedToTheAnnouncedSize();

private:
    // A heap dialog, for tests that delete it or its parent themselves.
    WhatsNewDlg *newDialog(QWidget *parent = nullptr)
    {
        return new WhatsNewDlg(QStringLiteral("rd"), 6, QStringLiteral("dev"), parent);
    }

    // The file nginx serves; the signature tests write and remove a ".sig" file beside it.
    QString packageOnServer() const { return m_nginx.wwwDir() + QStringLiteral("/files/") + packageName; }
    // Lays out the update log as the dialog shows it and says whether any
    // pixel of it is the red of the local image.
    static bool showsRed(QTextBrowser *text);

    NginxServer m_nginx;
    QByteArray m_package;
    // URLs that the handlers received; init empties it before each test.
    QList<QUrl> m_openedUrls;
    // Holds the red image, the signing keys and the statement to sign; it is removed together with
    // the test object.
    QTemporaryDir m_keys;
};

void TestWhatsNewDlg::initTestCase()
{
    QVERIFY(m_keys.isValid());
    // Pure red, so a single pixel of exactly 255,0,0 on screen shows that the image was loaded.
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(m_keys.filePath(QStringLiteral("red.png"))));
    // A different package from the flow test's, and larger; its MD5 and size feed the config
    // below.
    m_package = makePackage(400000, 2024);
    const QString md5 = QString::fromLatin1(
        QCryptographicHash::hash(m_package, QCryptographicHash::Md5).toHex().toLower());
    QVERIFY2(m_nginx.startFromFile(QStringLiteral(READER_SOURCE_DIR "/tests/upgrade/nginx_answers.conf"),
                                   {{QStringLiteral("MD5"), md5},
                                    {QStringLiteral("SIZE"), QString::number(m_package.size())},
                                    {QStringLiteral("BIGGER"), QString::number(m_package.size() + 1)},
                                    {QStringLiteral("IMAGE"), m_keys.filePath(QStringLiteral("red.png"))}}),
             qPrintable(m_nginx.errorString()));
    QVERIFY(QDir(m_nginx.wwwDir()).mkpath(QStringLiteral("files")));
    QVERIFY(writeFile(m_nginx.wwwDir() + QStringLiteral("/files/") + packageName, m_package));
    qputenv(TlsTrust::extraCaVariable, m_nginx.caFile().toLocal8Bit());
    // With these handlers, opening an https or file URL calls recordUrl on this object instead of
    // another program.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "recordUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "recordUrl");

    // Two key pairs under these base names; the signature test later reads key.pem, other.pem and
    // key.pub.pem from here.
    QVERIFY(SigningKeys::make(m_keys.filePath(QStringLiteral("key"))));
    QVERIFY(SigningKeys::make(m_keys.filePath(QStringLiteral("other"))));
}

void TestWhatsNewDlg::init()
{
    // Removes the downloaded packages, the updater script and its argument file, so the existence
    // checks below reflect only the current test.
    QDir(updateDir()).removeRecursively();
    QFile::remove(QCoreApplication::applicationDirPath() + QStringLiteral("/upgrade"));
    QFile::remove(QCoreApplication::applicationDirPath() + QStringLiteral("/upgrade.args"));
    m_openedUrls.clear();
}

void TestWhatsNewDlg::cleanupTestCase()
{
    // The handlers point at this object, so they are removed before it goes away.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void TestWhatsNewDlg::formHasItsObjectsAndSettings()
{
    WhatsNewDlg dlg(QStringLiteral("rd"), 6, QStringLiteral("dev"), nullptr);
    QCOMPARE(dlg.objectName(), QStringLiteral("WhatsNewDlg"));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("检查更新"));
    QCOMPARE(dlg.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(dlg.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    // The dialog's size is fixed, and its maximum of 300x408 is the size it grows to once it has
    // something to show.
    QCOMPARE(dlg.minimumSize(), QSize(0, 40));
    QCOMPARE(dlg.maximumSize(), QSize(300, 408));

    auto *vertical = dlg.findChild<QVBoxLayout *>(QStringLiteral("verticalLayout"));
    QVERIFY(vertical);
    QCOMPARE(vertical->spacing(), 3);
    QCOMPARE(vertical->contentsMargins(), QMargins(6, 6, 6, 6));
    QCOMPARE(vertical->indexOf(browser(dlg)), 0);
    QCOMPARE(vertical->indexOf(dlg.findChild<QLabel *>(QStringLiteral("label"))), 1);
    QCOMPARE(vertical->indexOf(dlg.findChild<QProgressBar *>(QStringLiteral("progressBar"))), 2);

    QTextBrowser *text = browser(dlg);
    QCOMPARE(text->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(text->sizePolicy().verticalPolicy(), QSizePolicy::MinimumExpanding);
    QCOMPARE(text->maximumHeight(), 321);
    QCOMPARE(labelText(dlg), QStringLiteral("正在检查更新..."));

    auto *bar = dlg.findChild<QProgressBar *>(QStringLiteral("progressBar"));
    QCOMPARE(bar->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(bar->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(bar->minimumWidth(), 50);
    QCOMPARE(bar->value(), 0);
    QVERIFY(bar->isTextVisible());

    auto *row = dlg.findChild<QHBoxLayout *>(QStringLiteral("horizontalLayout"));
    QVERIFY(row);
    QCOMPARE(row->spacing(), 20);
    QCOMPARE(row->contentsMargins().left(), 0);
    QCOMPARE(row->contentsMargins().right(), 0);
    QCOMPARE(row->count(), 4);
    // The spacers at positions 0 and 3 flank the two buttons, which sit at 1 and 2.
    for (const int spacer : {0, 3}) {
        QSpacerItem *item = row->itemAt(spacer)->spacerItem();
        QVERIFY(item);
        QCOMPARE(item->sizeHint(), QSize(40, 20));
        QCOMPARE(item->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
        QCOMPARE(item->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    }

    struct ButtonCase {
        const char *name;
        const char *text;
        bool isDefault;
        bool autoDefault;
        int index;
    };
    const ButtonCase buttons[] = {{"btn_positive", "更新", true, true, 1},
                                  {"btn_cancel", "取消", false, false, 2}};
    for (const ButtonCase &c : buttons) {
        QPushButton *b = button(dlg, c.name);
        QVERIFY2(b, c.name);
        QCOMPARE(b->text(), QString::fromUtf8(c.text));
        QCOMPARE(b->isDefault(), c.isDefault);
        // autoDefault is compared only for the button that is not the default.
        if (!c.isDefault)
            QCOMPARE(b->autoDefault(), c.autoDefault);
        QVERIFY(b->isEnabled());
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
        QCOMPARE(b->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(b->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(b->minimumHeight(), 24);
        QCOMPARE(b->maximumWidth(), 100);
        QCOMPARE(row->indexOf(b), c.index);
    }
}

void TestWhatsNewDlg::startsSmallCentredAndChecking()
{
    WhatsNewDlg dlg(QStringLiteral("rd"), 6, QStringLiteral("dev"), nullptr);
    // Before any check the dialog is hidden and shows only the label and the cancel button, in its
    // small size.
    QVERIFY(dlg.isHidden());
    QVERIFY(browser(dlg)->isHidden());
    QVERIFY(dlg.findChild<QProgressBar *>(QStringLiteral("progressBar"))->isHidden());
    QVERIFY(button(dlg, "btn_positive")->isHidden());
    QCOMPARE(dlg.size(), QSize(300, 90));
    QCOMPARE(dlg.pos(), centredPosition(QSize(300, 90)));
    QCOMPARE(dlg.mode(), WhatsNewDlg::Check);
    QVERIFY(!dlg.isForceUpdate());

    // Passing true grows the dialog to 300x408 and centres it again for that size.
    dlg.moveToScreenCenter(true);
    QCOMPARE(dlg.size(), QSize(300, 408));
    QCOMPARE(dlg.pos(), centredPosition(QSize(300, 408)));
}

void TestWhatsNewDlg::automaticCheckWithoutNewVersionStaysHidden_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("label");
    QTest::newRow("up to date") << "/dlg/none" << QStringLiteral("已是最新版");
    QTest::newRow("service failure without message") << "/failed-empty" << QStringLiteral("服务器错误(7)");
    QTest::newRow("service failure") << "/failed" << QStringLiteral("设备被禁用(1003)");
    // An empty label means the text is not compared; an empty path means the untrusted server.
    QTest::newRow("http error") << "/broken" << QString();
    QTest::newRow("untrusted server") << "" << QString();
}

void TestWhatsNewDlg::automaticCheckWithoutNewVersionStaysHidden()
{
    QFETCH(QString, path);
    QFETCH(QString, label);
    WhatsNewDlg dlg(QStringLiteral("rd"), 6, QStringLiteral("dev"), nullptr);
    QSignalSpy finished(&dlg, &QDialog::finished);
    int shows = 0;
    const auto shown = whenShown(&dlg, [&shows] { ++shows; });
    // untrustedUrl is a server whose certificate is not signed by the trusted CA, so the check
    // fails on TLS.
    dlg.checkUpdate(path.isEmpty() ? m_nginx.untrustedUrl(QStringLiteral("/dlg/update"))
                                   : m_nginx.httpsUrl(path),
                    false);
    QTRY_COMPARE(finished.size(), 1);
    // Code 0 is QDialog::Rejected: an automatic check that finds nothing, or that fails, ends the
    // dialog without showing it.
    QCOMPARE(finished.first().first().toInt(), 0);
    // A second end, or a show, would be queued behind the first.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(shows, 0);
    QVERIFY(dlg.isHidden());
    QVERIFY(!dlg.isForceUpdate());
    if (!label.isEmpty())
        QCOMPARE(labelText(dlg), label);
    // Only when there is nothing newer does the cancel button read "close".
    if (path == QLatin1String("/dlg/none"))
        QCOMPARE(button(dlg, "btn_cancel")->text(), QStringLiteral("关闭"));
}

void TestWhatsNewDlg::automaticCheckWithNewVersionShowsItselfModally_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("force");
    QTest::newRow("download") << "/dlg/update" << QStringLiteral("下载") << int(WhatsNewDlg::Download) << false;
    // "/dlg/force" gives the same Download offer, but the dialog then reports a forced update.
    QTest::newRow("forced") << "/dlg/force" << QStringLiteral("下载") << int(WhatsNewDlg::Download) << true;
    QTest::newRow("web page") << "/dlg/goweb" << QStringLiteral("立即体验") << int(WhatsNewDlg::OpenWeb) << false;
}

void TestWhatsNewDlg::automaticCheckWithNewVersionShowsItselfModally()
{
    QFETCH(QString, path);
    QFETCH(QString, buttonText);
    QFETCH(int, mode);
    QFETCH(bool, force);

    WhatsNewDlg dlg(QStringLiteral("rd"), 6, QStringLiteral("dev"), nullptr);
    QSignalSpy finished(&dlg, &QDialog::finished);
    QSize shownSize;
    QPoint shownPos;
    QString shownLabel, shownButton;
    bool modal = false;
    // Runs while the modal exec() is active: it records what the user would see, then presses
    // cancel to end the run.
    const auto shown = whenShown(&dlg, [&] {
        shownSize = dlg.size();
        shownPos = dlg.pos();
        shownLabel = labelText(dlg);
        shownButton = button(dlg, "btn_positive")->isVisible() ? button(dlg, "btn_positive")->text() : QString();
        modal = QApplication::activeModalWidget() == &dlg;
        QTest::mouseClick(button(dlg, "btn_cancel"), Qt::LeftButton);
    });
    dlg.checkUpdate(m_nginx.httpsUrl(path), false);
    // The wait lasts until finished has been emitted twice, by which point the cancel click has
    // ended the modal run.
    QTRY_COMPARE(finished.size(), 2);
    QVERIFY(modal);
    QCOMPARE(shownSize, QSize(300, 408));
    QCOMPARE(shownPos, centredPosition(QSize(300, 408)));
    QCOMPARE(shownLabel, QStringLiteral("发现新版本 v2.1.0"));
    QCOMPARE(shownButton, buttonText);
    QCOMPARE(int(dlg.mode()), mode);
    QCOMPARE(dlg.isForceUpdate(), force);
    QVERIFY(dlg.isHidden());
}

void TestWhatsNewDlg::manualCheckGrowsInPlace()
{
    WhatsNewDlg dlg(QStringLiteral("rd"), 6, QStringLiteral("dev"), nullptr);
    QSignalSpy finished(&dlg, &QDialog::finished);
    dlg.show();
    dlg.checkUpdate(m_nginx.httpsUrl(QStringLiteral("/dlg/update")), true);
    QTRY_COMPARE(labelText(dlg), QStringLiteral("发现新版本 v2.1.0"));
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.size(), QSize(300, 408));
    QCOMPARE(browser(dlg)->toPlainText(), QStringLiteral("新功能"));
    QVERIFY(browser(dlg)->isVisible());
    QCOMPARE(button(dlg, "btn_positive")->text(), QStringLiteral("下载"));
    QVERIFY(button(dlg, "btn_positive")->isVisible());
    QCOMPARE(finished.size(), 0);
}

void TestWhatsNewDlg::failureTextAndCheckAgain_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("inBrowser");
    // Transport failures read as a sentence, without a number.
    QTest::newRow("transport") << 404 << QStringLiteral("Not Found") << QStringLiteral("Not Found") << true;
    QTest::newRow("no status") << 0 << QString() << QStringLiteral("服务器错误") << true;
    QTest::newRow("host not found") << 0 << QStringLiteral("无法连接更新服务器，请检查网络。主机 update.example 没有找到")
                                    << QStringLiteral("无法连接更新服务器，请检查网络。主机 update.example 没有找到") << true;
    QTest::newRow("client's own") << -1 << QStringLiteral("更新地址无效") << QStringLiteral("更新地址无效") << true;
    QTest::newRow("service code below HTTP") << 7 << QStringLiteral("设备被禁用") << QStringLiteral("设备被禁用(7)") << true;
    QTest::newRow("last below service codes") << 1000 << QStringLiteral("x") << QStringLiteral("x(1000)") << true;
    QTest::newRow("first service code") << 1001 << QStringLiteral("停用") << QStringLiteral("停用(1001)") << false;
    QTest::newRow("service code") << 2000 << QString() << QStringLiteral("服务器错误(2000)") << false;
}

void TestWhatsNewDlg::failureTextAndCheckAgain()
{
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, text);
    QFETCH(bool, inBrowser);

    WhatsNewDlg dlg(QStringLiteral("rd"), 6, QStringLiteral("dev"), nullptr);
    QSignalSpy finished(&dlg, &QDialog::finished);
    dlg.show();
    // Reports the failure directly, with no network involved.
    dlg.flow()->onFailed(code, message);
    QCOMPARE(labelText(dlg), text);
    QCOMPARE(browser(dlg)->toPlainText(), inBrowser ? text : QString());
    QVERIFY(browser(dlg)->isHidden());
    QVERIFY(button(dlg, "btn_positive")->isVisible());
    QCOMPARE(button(dlg, "btn_positive")->text(), QStringLiteral("检查更新"));
    QCOMPARE(dlg.mode(), WhatsNewDlg::Check);
    QCOMPARE(finished.size(), 0);

    // Checking again goes to the endpoint of the last check.
    dlg.checkUpdate(m_nginx.httpsUrl(QStringLiteral("/failed")), true);
    QTRY_COMPARE(labelText(dlg), QStringLiteral("设备被禁用(1003)"));
    QTest::mouseClick(button(dlg, "btn_positive"), Qt::LeftButton);
    // The click is handled synchronously: the checking text appears and the button hides before
    // any answer comes.
    QCOMPARE(labelText(dlg), QStringLiteral("正在检查更新..."));
    QVERIFY(button(dlg, "btn_positive")->isHidden());
    QTRY_COMPARE(labelText(dlg), QStringLiteral("设备被禁用(1003)"));
}

void TestWhatsNewDlg::progressTextInMegabytes_data()
{
    QTest::addColumn<qlonglong>("cur");
    QTest::addColumn<qlonglong>("total");
    QTest::addColumn<QString>("text");
    // Megabytes are bytes / 1048576 with two decimals: 524288 gives 0.50; 123456789 gives 117.737…
    // and is shown as 117.74.
    QTest::newRow("half") << qlonglong(524288) << qlonglong(1048576) << QStringLiteral("下载中...0.50MB/1.00MB");
    QTest::newRow("one and a half") << qlonglong(1572864) << qlonglong(3145728)
                                    << QStringLiteral("下载中...1.50MB/3.00MB");
    QTest::newRow("rounded") << qlonglong(0) << qlonglong(123456789) << QStringLiteral("下载中...0.00MB/117.74MB");
}

void TestWhatsNewDlg::progressTextInMegabytes()
{
    QFETCH(qlonglong, cur);
    QFETCH(qlonglong, total);
    QFETCH(QString, text);
    WhatsNewDlg dlg(QStringLiteral("rd"), 6, QStringLiteral("dev"), nullptr);
    // Called by name on the flow object. The bar takes the raw byte counts as its maximum and
    // value, and showing progress leaves the mode unchanged.
    QVERIFY(QMetaObject::invokeMethod(dlg.flow(), "downloadProgressed", Q_ARG(qlonglong, cur), Q_ARG(qlonglong, total)));
    QCOMPARE(labelText(dlg), text);
    auto *bar = dlg.findChild<QProgressBar *>(QStringLiteral("progressBar"));
    QCOMPARE(qlonglong(bar->maximum()), total);
    QCOMPARE(qlonglong(bar->value()), cur);
    QCOMPARE(dlg.mode(), WhatsNewDlg::Check);
}

void TestWhatsNewDlg::downloadPathIsAPlainNameInsideUpdate_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("latestVer");
    QTest::addColumn<QString>("name");
    // A path ending in .zip in any case keeps its name; the others fall back to the version with
    // ".zip", and to "update.zip" with no version. Separators and leading dots in the version are
    // removed or replaced.
    QTest::newRow("zip in any case") << "https://h.example/d/Reader-2.1.ZIP" << "2.1" << "Reader-2.1.ZIP";
    QTest::newRow("script with query") << "https://h.example/dl.php?id=3" << "2.1.0" << "2.1.0.zip";
    QTest::newRow("query ending in zip") << "https://h.example/dl?f=a.zip" << "2.1.0" << "dl?f=a.zip";
    QTest::newRow("dots in the name") << "https://h.example/a/..evil.zip" << "2.1.0" << "2.1.0.zip";
    QTest::newRow("backslashes") << "https://h.example/a\\..\\..\\evil.zip" << "2.1.0" << "2.1.0.zip";
    QTest::newRow("hidden file") << "https://h.example/.profile.zip" << "2.1.0" << "2.1.0.zip";
    QTest::newRow("version with separators") << "https://h.example/dl" << "../../etc/x" << "_._etc_x.zip";
    QTest::newRow("absolute version") << "https://h.example/dl" << "/tmp/x" << "_tmp_x.zip";
    QTest::newRow("leading dots") << "https://h.example/dl" << "...cfg" << "cfg.zip";
    QTest::newRow("no version") << "https://h.example/dl" << "" << "update.zip";
}

void TestWhatsNewDlg::downloadPathIsAPlainNameInsideUpdate()
{
    QFETCH(QString, url);
    QFETCH(QString, latestVer);
    QFETCH(QString, name);
    WhatsNewDlg dlg(QStringLiteral("rd"), 6, QStringLiteral("dev"), nullptr);
    dlg.show();
    // The answer goes to the flow directly; getDownloadPath gives the path and the update folder
    // must exist afterwards.
    dlg.flow()->onSuccess(answer(url, latestVer));
    const QString path = dlg.getDownloadPath();
    QCOMPARE(path, updateDir() + QLatin1Char('/') + name);
    QVERIFY(QFileInfo(updateDir()).isDir());
    // Canonical paths are compared, so a ".." or a symbolic link in the name would show up as a
    // different folder.
    QCOMPARE(QFileInfo(path).dir().canonicalPath(), QDir(updateDir()).canonicalPath());
}

void TestWhatsNewDlg::goWebOpensTheBrowserAndCloses()
{
    WhatsNewDlg dlg(QStringLiteral("rd"), 6, QStringLiteral("dev"), nullptr);
    QSignalSpy finished(&dlg, &QDialog::finished);
    dlg.show();
    // The answer in "/dlg/goweb" asks for a web page instead of a package.
    dlg.checkUpdate(m_nginx.httpsUrl(QStringLiteral("/dlg/goweb")), true);
    QTRY_COMPARE(dlg.mode(), WhatsNewDlg::OpenWeb);
    QTest::mouseClick(button(dlg, "btn_positive"), Qt::LeftButton);
    // The button opens the announced page once, ends the dialog as rejected and writes nothing to
    // the update folder.
    QCOMPARE(m_openedUrls, QList<QUrl>({QUrl(QStringLiteral("https://www.example.com/download?id=596"))}));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    QVERIFY(dlg.isHidden());
    QVERIFY(QDir(updateDir()).isEmpty());
}

void TestWhatsNewDlg::answerWithNonWebAddressIsRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("label");
    // A file URL is refused as invalid; a plain http URL is refused as insecure. Either way the
    // dialog stays in Check with no forced update.
    QTest::newRow("file address") << "/dlg/fileurl" << QStringLiteral("更新地址无效");
    QTest::newRow("plain http elsewhere") << "/dlg/plainhttp" << QStringLiteral("安装包地址不安全（只接受 https）");
}

void TestWhatsNewDlg::answerWithNonWebAddressIsRefused()
{
    QFETCH(QString, path);
    QFETCH(QString, label);
    WhatsNewDlg dlg(QStringLiteral("rd"), 6, QStringLiteral("dev"), nullptr);
    dlg.show();
    dlg.checkUpdate(m_nginx.httpsUrl(path), true);
    QTRY_COMPARE(labelText(dlg), label);
    QCOMPARE(dlg.mode(), WhatsNewDlg::Check);
    QVERIFY(!dlg.isForceUpdate());
    // The button now starts a new check; it must neither open the refused URL nor download it.
    QTest::mouseClick(button(dlg, "btn_positive"), Qt::LeftButton);
    QVERIFY(m_openedUrls.isEmpty());
    QVERIFY(QDir(updateDir()).isEmpty());
}

bool TestWhatsNewDlg::showsRed(QTextBrowser *text)
{
    // Sizes the browser and the text width, then paints only the document onto white, so any
    // exactly red pixel comes from a loaded image.
    text->resize(280, 300);
    text->document()->setTextWidth(260);
    QImage image(text->viewport()->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    text->document()->drawContents(&painter);
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == qRgb(255, 0, 0))
                return true;
        }
    }
    return false;
}

void TestWhatsNewDlg::updateLogLoadsNothingLocal()
{
    const QString image = m_keys.filePath(QStringLiteral("red.png"));
    // The image is named three ways: as a file URL, as an absolute path, and as a bare name found
    // through the search path.
    const QString log = QStringLiteral("<p>新功能</p><img src=\"%1\"><img src=\"%2\"><img src=\"red.png\">")
                            .arg(QUrl::fromLocalFile(image).toString(), image);

    // The same text in an ordinary text browser, whose search path holds
    // the image, shows it: the log below would, if it loaded anything.
    QTextBrowser ordinary;
    ordinary.setSearchPaths({m_keys.path()});
    ordinary.setHtml(log);
    QVERIFY(showsRed(&ordinary));

    WhatsNewDlg dlg(QStringLiteral("rd"), 6, QStringLiteral("dev"), nullptr);
    // The dialog's browser gets the same search path, so only its own loading rules can keep the
    // image out.
    browser(dlg)->setSearchPaths({m_keys.path()});
    UpdateData data = answer(QStringLiteral("https://h.example/p.zip"), QStringLiteral("2.1"));
    data.updateLog = log;
    dlg.show();
    dlg.flow()->onSuccess(data);
    // The text itself is still shown even though nothing local is loaded.
    QCOMPARE(browser(dlg)->toPlainText().left(3), QStringLiteral("新功能"));
    QVERIFY(!showsRed(browser(dlg)));
}

void TestWhatsNewDlg::updateLogOpensOnlyWebLinks()
{
    WhatsNewDlg dlg(QStringLiteral("rd"), 6, QStringLiteral("dev"), nullptr);
    UpdateData data = answer(QStringLiteral("https://h.example/p.zip"), QStringLiteral("2.1"));
    data.updateLog = QStringLiteral("<p><a href=\"file:///etc/hostname\">本机文件</a></p>"
                                    "<p><a href=\"https://www.example.com/notes\">更新说明</a></p>");
    dlg.show();
    dlg.flow()->onSuccess(data);
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTextBrowser *text = browser(dlg);
    const QString shown = text->toPlainText();
    // Clicks the middle of the character right after the start of the found words, so the click
    // lands inside the link.
    const auto click = [text](const QString &words) {
        const QTextCursor found = text->document()->find(words);
        QTextCursor inside(text->document());
        inside.setPosition(found.selectionStart() + 1);
        QTest::mouseClick(text->viewport(), Qt::LeftButton, Qt::NoModifier, text->cursorRect(inside).center());
    };

    // A click on the file link opens nothing and does not navigate: the text is unchanged and no
    // source is set.
    click(QStringLiteral("本机文件"));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(m_openedUrls.isEmpty());
    QCOMPARE(text->toPlainText(), shown);
    QVERIFY(text->source().isEmpty());

    click(QStringLiteral("更新说明"));
    // The https link is handed to the desktop handler, while the browser keeps its text and the
    // dialog stays open.
    QTRY_COMPARE(m_openedUrls, QList<QUrl>({QUrl(QStringLiteral("https://www.example.com/notes"))}));
    QCOMPARE(text->toPlainText(), shown);
    QVERIFY(dlg.isVisible());
}

void TestWhatsNewDlg::verifiedDownloadOffersInstallWhichStartsTheTool_data()
{
    QTest::addColumn<QString>("programPath");
    QTest::newRow("this program") << QString();
    QTest::newRow("program set by the host") << QStringLiteral("reader dir/reader");
}

void TestWhatsNewDlg::verifiedDownloadOffersInstallWhichStartsTheTool()
{
    QFETCH(QString, programPath);
    // A stand-in for the updater tool records the arguments it was given.
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/upgrade");
    // The script writes each argument on its own line to a temporary file and then renames it, so
    // ".args" appears only once complete.
    QVERIFY(writeFile(tool, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\n"
                            "mv \"$0.args.tmp\" \"$0.args\"\n"));
    // Only the owner may run it, which is enough for the dialog to start it.
    QVERIFY(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    WhatsNewDlg dlg(QStringLiteral("rd"), 6, QStringLiteral("dev"), nullptr);
    // A program elsewhere, in a folder it may update.
    QTemporaryDir host;
    // With a path set by the host, the tool gets that path as its last argument; otherwise it gets
    // the test binary's own path.
    if (!programPath.isEmpty()) {
        programPath = host.filePath(programPath);
        QVERIFY(QDir().mkpath(QFileInfo(programPath).path()));
        dlg.setProgramPath(programPath);
    } else
        programPath = QCoreApplication::applicationFilePath();
    dlg.show();
    dlg.checkUpdate(m_nginx.httpsUrl(QStringLiteral("/dlg/update")), true);
    QTRY_COMPARE(dlg.mode(), WhatsNewDlg::Download);
    QTest::mouseClick(button(dlg, "btn_positive"), Qt::LeftButton);
    // Once the download starts, the button hides and the progress bar shows.
    QVERIFY(button(dlg, "btn_positive")->isHidden());
    QVERIFY(dlg.findChild<QProgressBar *>(QStringLiteral("progressBar"))->isVisible());
    // No public key was set, so a verified package is offered as unsigned.
    QTRY_COMPARE_WITH_TIMEOUT(labelText(dlg), QStringLiteral("下载完成。此更新未签名"), 15000);
    QCOMPARE(dlg.mode(), WhatsNewDlg::Install);
    QCOMPARE(button(dlg, "btn_positive")->text(), QStringLiteral("安装"));
    QVERIFY(button(dlg, "btn_positive")->isVisible());
    const QString package = updateDir() + QLatin1Char('/') + packageName;
    QCOMPARE(dlg.getDownloadPath(), package);
    // The saved file holds exactly the package's bytes.
    QCOMPARE(readFile(package), m_package);

    // "安装" ends the application's event loop with code 0 (Qt 6 ignores
    // an exit while that loop does not run, so the click happens inside it).
    QCOMPARE(clickInsideApplicationLoop(button(dlg, "btn_positive"), 5000), 0);
    QCOMPARE(labelText(dlg), QStringLiteral("开始安装..."));
    QVERIFY(button(dlg, "btn_positive")->isHidden());
    QTRY_VERIFY(QFile::exists(tool + QStringLiteral(".args")));
    const QStringList args = QString::fromUtf8(readFile(tool + QStringLiteral(".args"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The tool is started with three arguments in order: "install", the package's path and the
    // program's path.
    QCOMPARE(args, QStringList({QStringLiteral("install"), package, programPath}));
}

void TestWhatsNewDlg::missingToolKeepsTheProgramRunning()
{
    WhatsNewDlg dlg(QStringLiteral("rd"), 6, QStringLiteral("dev"), nullptr);
    dlg.show();
    dlg.checkUpdate(m_nginx.httpsUrl(QStringLiteral("/dlg/update")), true);
    QTRY_COMPARE(dlg.mode(), WhatsNewDlg::Download);
    QTest::mouseClick(button(dlg, "btn_positive"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(dlg.mode(), WhatsNewDlg::Install, 15000);

    // Without the tool the loop is not ended: the 500 ms limit ends it with 1. The dialog then
    // reports that the updater cannot be started and stays in Install.
    QCOMPARE(clickInsideApplicationLoop(button(dlg, "btn_positive"), 500), 1);
    QCOMPARE(labelText(dlg), QStringLiteral("无法启动升级程序"));
    QVERIFY(button(dlg, "btn_positive")->isVisible());
    QCOMPARE(dlg.mode(), WhatsNewDlg::Install);
}

void TestWhatsNewDlg::packageThatDoesNotMatchIsDeleted_data()
{
    QTest::addColumn<QString>("path");
    // A wrong digest, a missing digest and a wrong size all make the downloaded file count as not
    // matching.
    QTest::newRow("wrong digest") << "/dlg/wrongmd5";
    QTest::newRow("no digest") << "/dlg/nomd5";
    QTest::newRow("wrong size") << "/dlg/wrongsize";
}

void TestWhatsNewDlg::packageThatDoesNotMatchIsDeleted()
{
    QFETCH(QString, path);
    WhatsNewDlg dlg(QStringLiteral("rd"), 6, QStringLiteral("dev"), nullptr);
    dlg.show();
    dlg.checkUpdate(m_nginx.httpsUrl(path), true);
    QTRY_COMPARE(dlg.mode(), WhatsNewDlg::Download);
    QTest::mouseClick(button(dlg, "btn_positive"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(labelText(dlg), QStringLiteral("安装包校验失败，已删除"), 15000);
    QCOMPARE(dlg.mode(), WhatsNewDlg::Check);
    QCOMPARE(button(dlg, "btn_positive")->text(), QStringLiteral("检查更新"));
    QVERIFY(button(dlg, "btn_positive")->isVisible());
    // The file that does not match is gone, and the dialog is back in Check.
    QVERIFY(!QFile::exists(dlg.getDownloadPath()));
    // Checking again starts over and again reaches the offer to download.
    QTest::mouseClick(button(dlg, "btn_positive"), Qt::LeftButton);
    QCOMPARE(labelText(dlg), QStringLiteral("正在检查更新..."));
    QTRY_COMPARE(dlg.mode(), WhatsNewDlg::Download);
}

void TestWhatsNewDlg::downloadThatCannotGoOnOffersToTryAgain_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("requestsPerTry");
    QTest::newRow("larger than announced") << "/dlg/undersize" << QStringLiteral("下载的数据超过安装包的大小") << 1;
    QTest::newRow("redirected to ftp")
        << "/dlg/redirect-ftp"
        << QStringLiteral("拒绝重定向到不安全的地址（只接受 https）：ftp://127.0.0.1/files/") + packageName << 1;
    // A chain of redirections is followed until it counts as too long, which here logs 6 requests
    // for each try.
    QTest::newRow("too many redirections") << "/dlg/redirect-long" << QStringLiteral("下载地址重定向次数过多") << 6;
}

void TestWhatsNewDlg::downloadThatCannotGoOnOffersToTryAgain()
{
    QFETCH(QString, path);
    QFETCH(QString, label);
    QFETCH(int, requestsPerTry);
    WhatsNewDlg dlg(QStringLiteral("rd"), 6, QStringLiteral("dev"), nullptr);
    dlg.show();
    dlg.checkUpdate(m_nginx.httpsUrl(path), true);
    QTRY_COMPARE(dlg.mode(), WhatsNewDlg::Download);
    // A baseline, so that only this test's requests are counted.
    const int logged = m_nginx.accessLog().size();
    // Two tries: the retry must behave like the first and make the same number of requests, so the
    // log grows by attempt × requestsPerTry.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        QTest::mouseClick(button(dlg, "btn_positive"), Qt::LeftButton);
        QCOMPARE(labelText(dlg), QStringLiteral("正在下载..."));
        QVERIFY(button(dlg, "btn_positive")->isHidden());
        QTRY_COMPARE_WITH_TIMEOUT(labelText(dlg), label, 10000);
        QCOMPARE(dlg.mode(), WhatsNewDlg::Download);
        QCOMPARE(button(dlg, "btn_positive")->text(), QStringLiteral("下载"));
        QVERIFY(button(dlg, "btn_positive")->isVisible());
        // No partial file is kept after a download that cannot go on.
        QVERIFY(!QFile::exists(dlg.getDownloadPath()));
        QTRY_COMPARE(m_nginx.accessLog().mid(logged).size(), attempt * requestsPerTry);
    }
}

void TestWhatsNewDlg::signedPackageIsOfferedOnlyWithAValidSignature_data()
{
    // An empty key means no public key set; PEM sets the file as read; base64 sets the raw key
    // bytes.
    QTest::addColumn<QString>("key");       // "", "pem" or "base64"
    QTest::addColumn<QString>("signature"); // how the published statement is made
    QTest::addColumn<QString>("label");
    const QString offered = QStringLiteral("下载完成");
    const QString invalid = QStringLiteral("安装包签名无效，已删除");
    QTest::newRow("no key, no signature asked for, said to be unsigned")
        << "" << "" << QStringLiteral("下载完成。此更新未签名");
    QTest::newRow("PEM key") << "pem" << "good" << offered;
    QTest::newRow("base64 key") << "base64" << "good" << offered;
    QTest::newRow("unsigned") << "pem" << "" << QStringLiteral("安装包没有签名，已删除");
    QTest::newRow("signed with another key") << "pem" << "other" << invalid;
    QTest::newRow("statement changed after signing") << "pem" << "tampered" << invalid;
    QTest::newRow("bare signature over the package's bytes") << "pem" << "bare" << invalid;
    QTest::newRow("statement for another program")
        << "pem" << "program" << QStringLiteral("安装包的签名属于另一个程序，已删除");
    // An older release, genuinely signed for its own version, served under
    // a new name as the announced newer one.
    QTest::newRow("replay of an older signed package")
        << "pem" << "older" << QStringLiteral("安装包签名的版本（5）与服务器公布的版本（7）不符，已删除");
    QTest::newRow("signed for another package of the version")
        << "pem" << "digest" << QStringLiteral("安装包与签名不符，已删除");
}

// The statement is made here with openssl, independently of the program's
// own signing code: four lines, signed as they stand.
void TestWhatsNewDlg::signedPackageIsOfferedOnlyWithAValidSignature()
{
    QFETCH(QString, key);
    QFETCH(QString, signature);
    QFETCH(QString, label);
    // Only the "other" row signs with the second key; every other row uses the key that the dialog
    // trusts.
    const QString privateKey = m_keys.filePath(signature == QLatin1String("other") ? QStringLiteral("other.pem")
                                                                                   : QStringLiteral("key.pem"));
    const QString sigFile = packageOnServer() + QStringLiteral(".sig");
    QFile::remove(sigFile);
    QByteArray app = "rd";
    QByteArray version = "7";
    // The digest is the hex SHA-256 of the whole package. The rows that change it use another app,
    // version 5, or a hash of only the first 1000 bytes.
    QByteArray digest = QCryptographicHash::hash(m_package, QCryptographicHash::Sha256).toHex();
    if (signature == QLatin1String("program"))
        app = "another-program";
    if (signature == QLatin1String("older"))
        version = "5";
    if (signature == QLatin1String("digest"))
        digest = QCryptographicHash::hash(m_package.left(1000), QCryptographicHash::Sha256).toHex();
    // The statement is four lines (header, app, version, sha256); the published file adds a
    // "signature" line with the base64 signature.
    const QByteArray statement =
        "moyin-update-statement 1\napp " + app + "\nversion " + version + "\nsha256 " + digest + "\n";
    const QString statementFile = m_keys.filePath(QStringLiteral("statement"));
    QVERIFY(writeFile(statementFile, statement));
    const QByteArray made = SigningKeys::sign(privateKey, statementFile);
    // Each signature made here is 64 bytes.
    QCOMPARE(made.size(), 64);
    QByteArray published = statement + "signature " + made.toBase64() + "\n";
    // "tampered" changes the version after signing, so the signature no longer matches the
    // statement.
    if (signature == QLatin1String("tampered"))
        published.replace("version 7", "version 8");
    // "bare" publishes only a signature over the package itself, not over a statement.
    if (signature == QLatin1String("bare"))
        published = SigningKeys::sign(privateKey, packageOnServer());
    // With no signature, no ".sig" file exists and the request for it fails.
    if (!signature.isEmpty())
        QVERIFY(writeFile(sigFile, published));

    QByteArray publicKey = readFile(m_keys.filePath(QStringLiteral("key.pub.pem")));
    if (key == QLatin1String("base64")) {
        QByteArray der;
        QVERIFY(SigningKeys::openssl({QStringLiteral("pkey"), QStringLiteral("-pubin"), QStringLiteral("-in"),
                                      m_keys.filePath(QStringLiteral("key.pub.pem")), QStringLiteral("-outform"),
                                      QStringLiteral("DER")},
                                     &der));
        // The base64 form is the last 32 bytes of the public key's DER encoding, that is, the raw
        // key without its wrapping.
        publicKey = der.right(32).toBase64();
    }
    WhatsNewDlg dlg(QStringLiteral("rd"), 6, QStringLiteral("dev"), nullptr);
    // Without a key the dialog must not even fetch ".sig", as the log check at the end shows.
    dlg.setPublicKey(key.isEmpty() ? QByteArray() : publicKey);
    dlg.show();
    dlg.checkUpdate(m_nginx.httpsUrl(QStringLiteral("/dlg/update")), true);
    QTRY_COMPARE(dlg.mode(), WhatsNewDlg::Download);
    const int logged = m_nginx.accessLog().size();
    QTest::mouseClick(button(dlg, "btn_positive"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(labelText(dlg), label, 15000);
    QFile::remove(sigFile);
    // Only labels that start with "download complete" keep the file and offer Install; every
    // rejection deletes it and returns to Check.
    const bool offered = label.startsWith(QStringLiteral("下载完成"));
    QCOMPARE(int(dlg.mode()), int(offered ? WhatsNewDlg::Install : WhatsNewDlg::Check));
    QVERIFY(button(dlg, "btn_positive")->isVisible());
    QCOMPARE(QFile::exists(dlg.getDownloadPath()), offered);
    // The signature was fetched before the label changed; the server notes
    // a request in its log a moment after answering it.
    QTRY_COMPARE(m_nginx.accessLog().mid(logged).filter(QStringLiteral(".ZIP.sig ")).size(), key.isEmpty() ? 0 : 1);
}

void TestWhatsNewDlg::cancelStopsTheRunningDownload()
{
    const QByteArray package = m_package;
    // The number of bytes sent before the server stalls.
    const int part = 100000;
    QList<QPointer<QTcpSocket>> held;
    ScriptedServer server([&](const ScriptedRequest &request, QTcpSocket *socket) {
        const QByteArray length = "Content-Length: " + QByteArray::number(package.size()) + "\r\n";
        if (request.path == "/check") {
            const QByteArray url = server.url(QStringLiteral("/pkg.zip")).toUtf8();
            // The digest "00" cannot match; the test cancels before any verification.
            ScriptedServer::respond(socket, 200, QByteArray(),
                                    "{\"code\":0,\"message\":\"\",\"data\":{\"hasUpdate\":true,\"latestVer\":\"3\",\"latestVerCode\":7,"
                                    "\"url\":\"" + url + "\",\"md5\":\"00\"}}");
        } else if (request.method == "HEAD") {
            // HEAD announces the full length and closes.
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n" + length + "\r\n");
            socket->disconnectFromHost();
        } else if (!request.headers.contains("range")) {
            ScriptedServer::respond(socket, 200, QByteArray(), package);
        } else {
            // Part of the body, then the server stalls.
            socket->write("HTTP/1.1 206 Partial\r\nConnection: close\r\n" + length + "\r\n" + package.left(part));
            held.append(socket);
        }
    });
    QVERIFY(server.start());
    WhatsNewDlg dlg(QStringLiteral("rd"), 6, QStringLiteral("dev"), nullptr);
    QSignalSpy finished(&dlg, &QDialog::finished);
    dlg.show();
    dlg.checkUpdate(server.url(QStringLiteral("/check")), true);
    QTRY_COMPARE(dlg.mode(), WhatsNewDlg::Download);
    QTest::mouseClick(button(dlg, "btn_positive"), Qt::LeftButton);
    // 100000 / 1048576 = 0.095, which is shown as "0.10MB", so the held part has arrived.
    QTRY_VERIFY(labelText(dlg).startsWith(QStringLiteral("下载中...0.10MB/")));
    QCOMPARE(held.size(), 1);
    // Cancel during the download finishes the dialog once and hides it.
    QTest::mouseClick(button(dlg, "btn_cancel"), Qt::LeftButton);
    QCOMPARE(finished.size(), 1);
    QVERIFY(dlg.isHidden());
    // The held connection must be closed by the dialog, not left waiting.
    QTRY_VERIFY(!held.first() || held.first()->state() == QAbstractSocket::UnconnectedState);
    // The partial file stays, holding exactly the 100000 bytes received.
    QCOMPARE(readFile(dlg.getDownloadPath()), package.left(part));
}

void TestWhatsNewDlg::destroyedWhileCheckPendingHearsNothing()
{
    QList<QPointer<QTcpSocket>> held;
    ScriptedServer server([&held](const ScriptedRequest &, QTcpSocket *socket) { held.append(socket); });
    QVERIFY(server.start());
    QPointer<WhatsNewDlg> dlg = newDialog();
    dlg->show();
    dlg->checkUpdate(server.url(QStringLiteral("/check")), true);
    QTRY_COMPARE(held.size(), 1);
    // Deleted while its request is still unanswered.
    delete dlg.data();
    // The pending request is given up, not left to answer a dead dialog.
    QTRY_VERIFY(!held.first() || held.first()->state() == QAbstractSocket::UnconnectedState);
    // An answer is sent only if the socket still exists; it must reach nothing.
    if (held.first())
        ScriptedServer::respond(held.first(), 200, QByteArray(),
                                "{\"code\":0,\"message\":\"\",\"data\":{\"hasUpdate\":true}}");
    // Whatever the dead dialog left queued or to delete runs now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void TestWhatsNewDlg::destroyedDuringItsModalRun()
{
    // The host owns the dialog, so deleting the host inside the shown callback destroys the dialog
    // during its own modal exec().
    auto *host = new QWidget;
    QPointer<WhatsNewDlg> dlg = newDialog(host);
    const auto shown = whenShown(dlg, [host] { delete host; });
    dlg->checkUpdate(m_nginx.httpsUrl(QStringLiteral("/dlg/update")), false);
    // The dialog is gone once the modal run has unwound.
    QTRY_VERIFY(dlg.isNull());
    // Whatever the dead dialog left queued or to delete runs now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void TestWhatsNewDlg::copyThatCannotUpdateItselfAsksNothing_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("asks");
    // A folder the program may write to asks the server; an installed layout or a read-only folder
    // sends no request at all.
    QTest::newRow("portable folder") << "portable" << true;
    QTest::newRow("installed: bin/ beside the private lib/ folder") << "installed" << false;
    // As root every folder passes access(2) unless its file system is read-only.
    QTest::newRow("read-only file system") << "read-only" << false;
}

void TestWhatsNewDlg::copyThatCannotUpdateItselfAsksNothing()
{
    QFETCH(QString, layout);
    QFETCH(bool, asks);
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    QString programDir = prefix.path();
    QString mountPoint;
    if (layout == QLatin1String("installed")) {
        programDir = prefix.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(programDir));
        // READER_PRIVATE_FROM_BIN, taken relative to bin, creates the installed layout beside it.
        QVERIFY(QDir(programDir).mkpath(QStringLiteral(READER_PRIVATE_FROM_BIN)));
    } else if (layout == QLatin1String("read-only")) {
        // Mounting needs root; without it this row fails instead of passing silently.
        QVERIFY2(getuid() == 0, "mounting a read-only file system needs root");
        mountPoint = prefix.filePath(QStringLiteral("ro"));
        QVERIFY(QDir().mkpath(mountPoint));
        // A small tmpfs mounted read-only becomes the program's folder.
        QCOMPARE(runTool(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "ro,size=64k", "tmpfs", mountPoint}), 0);
        programDir = mountPoint;
    }
    // Unmounts on every exit from the test, including the early return and failed checks; the lazy
    // -l detaches the mount even if it is still busy.
    const auto unmount = qScopeGuard([&mountPoint] {
        if (!mountPoint.isEmpty())
            runTool(QStringLiteral("umount"), {"-l", mountPoint});
    });

    const int requestsBefore = m_nginx.accessLog().size();
    WhatsNewDlg automatic(QStringLiteral("rd"), 6, QStringLiteral("dev"), nullptr);
    automatic.setProgramPath(programDir + QStringLiteral("/reader"));
    int shows = 0;
    // The automatic dialog on the same folder is counted and rejected if it ever shows.
    const auto shown = whenShown(&automatic, [&shows, &automatic] {
        ++shows;
        automatic.reject();
    });
    automatic.checkUpdate(m_nginx.httpsUrl(QStringLiteral("/dlg/none")), false);

    WhatsNewDlg manual(QStringLiteral("rd"), 6, QStringLiteral("dev"), nullptr);
    manual.setProgramPath(programDir + QStringLiteral("/reader"));
    manual.show();
    manual.checkUpdate(m_nginx.httpsUrl(QStringLiteral("/dlg/update")), true);
    if (asks) {
        QTRY_COMPARE(labelText(manual), QStringLiteral("发现新版本 v2.1.0"));
        // Two requests in all: the automatic check and the manual one.
        QTRY_COMPARE(m_nginx.accessLog().size(), requestsBefore + 2);
        return;
    }
    // Decided inside checkUpdate itself, before any request: the label is already set when the
    // call returns.
    QCOMPARE(labelText(manual), cannotUpdateItself);
    QVERIFY(!button(manual, "btn_positive")->isVisible());
    QCOMPARE(button(manual, "btn_cancel")->text(), QStringLiteral("关闭"));
    // Leaves time for a late request or answer to show up before the checks that nothing changed.
    QTest::qWait(500);
    QCOMPARE(labelText(manual), cannotUpdateItself);
    QCOMPARE(m_nginx.accessLog().size(), requestsBefore);
    QCOMPARE(shows, 0);
    QVERIFY(automatic.isHidden());
}

void TestWhatsNewDlg::answersThatOfferNoNewerVersionEndTheCheck_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("label");
    // A version code that is not greater than the dialog's 6 is refused; a missing code is read as
    // 0.
    QTest::newRow("older version") << "/dlg/older"
                                   << QStringLiteral("服务器提供的版本（5）不比当前版本（6）新，不予更新");
    QTest::newRow("the same version") << "/dlg/same"
                                      << QStringLiteral("服务器提供的版本（6）不比当前版本（6）新，不予更新");
    QTest::newRow("no version code") << "/dlg/nocode"
                                     << QStringLiteral("服务器提供的版本（0）不比当前版本（6）新，不予更新");
    // A data member that is not an object is refused with this one text.
    const QString shape = QStringLiteral("更新服务器的回答格式不对：data 不是对象");
    QTest::newRow("data an array") << "/dlg/data-array" << shape;
    QTest::newRow("data null") << "/dlg/data-null" << shape;
}

// Neither shown as new nor downloaded; an automatic check ends as failed.
void TestWhatsNewDlg::answersThatOfferNoNewerVersionEndTheCheck()
{
    QFETCH(QString, path);
    QFETCH(QString, label);
    const int logged = m_nginx.accessLog().size();
    WhatsNewDlg manual(QStringLiteral("rd"), 6, QStringLiteral("dev"), nullptr);
    manual.show();
    manual.checkUpdate(m_nginx.httpsUrl(path), true);
    QTRY_COMPARE(labelText(manual), label);
    QCOMPARE(manual.mode(), WhatsNewDlg::Check);
    // Refused answers count as a failed check, never as being up to date.
    QVERIFY(manual.lastCheckFailed());
    QVERIFY(!manual.isForceUpdate());

    WhatsNewDlg automatic(QStringLiteral("rd"), 6, QStringLiteral("dev"), nullptr);
    QSignalSpy finished(&automatic, &QDialog::finished);
    int shows = 0;
    const auto shown = whenShown(&automatic, [&shows] { ++shows; });
    automatic.checkUpdate(m_nginx.httpsUrl(path), false);
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(automatic.lastCheckFailed());
    QCOMPARE(shows, 0);
    // Exactly one check request from each dialog, and nothing fetched under /files/.
    QTRY_COMPARE(m_nginx.accessLog().mid(logged).size(), 2);
    QVERIFY(m_nginx.accessLog().mid(logged).filter(QStringLiteral("/files/")).isEmpty());
}

void TestWhatsNewDlg::serviceTextsAreShownAsPlainText_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("label"); // "@IMAGE@" stands for the red image's path
    // Markup from the service is expected back verbatim, as characters in the label.
    QTest::newRow("version") << "/dlg/markup" << QStringLiteral("发现新版本 v<img src=\"@IMAGE@\"><b>2.1</b>");
    QTest::newRow("failure message") << "/dlg/markup-message"
                                     << QStringLiteral("<img src=\"@IMAGE@\"><b>停用</b>(1003)");
}

// A label that guessed rich text would load the image named in the text
// (or read /dev/zero for ever); shown as plain text it stays text.
void TestWhatsNewDlg::serviceTextsAreShownAsPlainText()
{
    QFETCH(QString, path);
    QFETCH(QString, label);
    // The placeholder becomes the red image's real path, so rich text would load a file that
    // exists.
    label.replace(QStringLiteral("@IMAGE@"), m_keys.filePath(QStringLiteral("red.png")));
    WhatsNewDlg dlg(QStringLiteral("rd"), 6, QStringLiteral("dev"), nullptr);
    dlg.show();
    dlg.checkUpdate(m_nginx.httpsUrl(path), true);
    QTRY_COMPARE(labelText(dlg), label);
    auto *shown = dlg.findChild<QLabel *>(QStringLiteral("label"));
    // The label must be set to plain text explicitly, not left to guess the format.
    QCOMPARE(shown->textFormat(), Qt::PlainText);
    // The label's pixels hold no pure red, so the image was not drawn.
    const QImage pixels = shown->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x)
            QVERIFY(pixels.pixel(x, y) != qRgb(255, 0, 0));
    }
}

void TestWhatsNewDlg::answerIsReadOnlyUpToItsBound_data()
{
    QTest::addColumn<int>("logLines");
    QTest::addColumn<bool>("taken");
    // Lines of 40 CJK characters, 121 bytes each with the line break.
    QTest::newRow("log of 600 KB: shown, cut short") << 5000 << true;
    QTest::newRow("answer of 5 MB: refused") << 42000 << false;
}

void TestWhatsNewDlg::answerIsReadOnlyUpToItsBound()
{
    QFETCH(int, logLines);
    QFETCH(bool, taken);
    // The "\\n" is a JSON escape, so each line ends in one newline once decoded.
    const QString line = QString(40, QChar(0x4e2d)) + QStringLiteral("\\n");
    QString log;
    log.reserve(logLines * line.size());
    for (int i = 0; i < logLines; ++i)
        log += line;
    ScriptedServer server([&](const ScriptedRequest &, QTcpSocket *socket) {
        ScriptedServer::respond(socket, 200, QByteArray(),
                                R"({"code":0,"message":"","data":{"hasUpdate":true,"latestVer":"3","latestVerCode":7,)"
                                R"("url":"https://h.example/p.zip","md5":"00","updateLog":")" + log.toUtf8() + "\"}}");
    });
    QVERIFY(server.start());
    WhatsNewDlg dlg(QStringLiteral("rd"), 6, QStringLiteral("dev"), nullptr);
    dlg.show();
    dlg.checkUpdate(server.url(QStringLiteral("/check")), true);
    if (!taken) {
        // An answer over the limit becomes a failure with this text, and the dialog stays in
        // Check.
        QTRY_COMPARE_WITH_TIMEOUT(labelText(dlg),
                                  QStringLiteral("更新服务器出错，请稍后再试。更新服务器的回答过大（超过 1048576 字节）"),
                                  20000);
        QCOMPARE(dlg.mode(), WhatsNewDlg::Check);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(dlg.mode(), WhatsNewDlg::Download, 20000);
    const QString shown = browser(dlg)->toPlainText();
    // The log is shown, cut short: it starts with the first line, ends in "…" and holds at most
    // 20001 characters.
    QVERIFY(shown.startsWith(QString(40, QChar(0x4e2d)) + QLatin1Char('\n')));
    QVERIFY(shown.endsWith(QChar(0x2026)));
    QVERIFY2(shown.size() <= 20001, qPrintable(QString::number(shown.size())));
}

// The server's HEAD answer says no length; the service announced the size:
// the package is fetched, not taken for a finished empty download.
void TestWhatsNewDlg::packageWithoutLengthOnHeadIsFetchedToTheAnnouncedSize()
{
    const QByteArray package = m_package;
    const QByteArray md5 = QCryptographicHash::hash(package, QCryptographicHash::Md5).toHex();
    // The check announces the package's size and digest, but HEAD gives no length at all.
    ScriptedServer server([&](const ScriptedRequest &request, QTcpSocket *socket) {
        if (request.path == "/check") {
            const QByteArray url = server.url(QStringLiteral("/pkg.zip")).toUtf8();
            ScriptedServer::respond(socket, 200, QByteArray(),
                                    R"({"code":0,"message":"","data":{"hasUpdate":true,"latestVer":"3","latestVerCode":7,)"
                                    R"("url":")" + url + R"(","md5":")" + md5 + R"(","size":)"
                                        + QByteArray::number(package.size()) + "}}");
        } else if (request.method == "HEAD") {
            // No Content-Length, and the connection closes, so the HEAD answer gives a size of
            // nothing.
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        } else if (request.headers.contains("range")) {
            // A request with a range gets the whole package as 206.
            ScriptedServer::respond(socket, 206, QByteArray(), package);
        } else {
            ScriptedServer::respond(socket, 200, QByteArray(), package);
        }
    });
    QVERIFY(server.start());
    WhatsNewDlg dlg(QStringLiteral("rd"), 6, QStringLiteral("dev"), nullptr);
    dlg.show();
    dlg.checkUpdate(server.url(QStringLiteral("/check")), true);
    QTRY_COMPARE(dlg.mode(), WhatsNewDlg::Download);
    QTest::mouseClick(button(dlg, "btn_positive"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(labelText(dlg), QStringLiteral("下载完成。此更新未签名"), 15000);
    // The dialog used the announced size: the file holds the whole package and matches its digest.
    QCOMPARE(readFile(dlg.getDownloadPath()), package);
}

QTEST_MAIN(TestWhatsNewDlg)
#include "tst_whatsnewdlg.moc"
