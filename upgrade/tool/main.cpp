#include "http.h"
#include "jinstall.h"
#include "packagesignature.h"
#include "whatsnewdlg.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>

#include <memory>

namespace {

const QString kInstall = QStringLiteral("install");
const QString kUpdate = QStringLiteral("update");
const QString kSign = QStringLiteral("sign");

// Shortens the wait for the update service (milliseconds); it is never
// made longer than the built-in limit.
constexpr const char *kCheckTimeoutVariable = "READER_UPDATE_CHECK_TIMEOUT_MS";

// update <url> <appId> <versionCode> <deviceId> [show]
constexpr int kUpdateArgs = 6;

bool wantsDialog(int argc, char *argv[])
{
    return argc >= kUpdateArgs && QString::fromLocal8Bit(argv[1]) == kUpdate;
}

// Lowers (or raises) the limit on a package's unpacked size, in bytes.
const char *const kUnpackedLimitVariable = "READER_UPDATE_MAX_UNPACKED";

int runInstall(const QStringList &args)
{
    JInstall installer(args.at(2), args.at(3));
    bool isNumber = false;
    const qint64 limit = qEnvironmentVariable(kUnpackedLimitVariable).toLongLong(&isNumber);
    if (isNumber && limit > 0)
        installer.setUnpackedLimit(limit);
    return installer.exec() ? 0 : 1;
}

// The program this tool updates lives beside it under the name "reader",
// with the same file-name suffix as the tool where executables have one.
QString readerPath()
{
    const QFileInfo self(QCoreApplication::applicationFilePath());
    const QString name = self.suffix().isEmpty() ? QStringLiteral("reader")
                                                 : QStringLiteral("reader.") + self.suffix();
    return QDir(self.absolutePath()).absoluteFilePath(name);
}

// sign <private-key.pem> <package> <appId> <versionCode>: writes the
// signed statement for the package to <package>.sig.
constexpr int kSignArgs = 6;

int runSign(const QStringList &args)
{
    if (args.size() < kSignArgs) {
        std::fputs("usage: upgrade sign <private-key.pem> <package.zip> <application id> <version code>\n"
                   "A signature names the program and the version it is for.\n",
                   stderr);
        return 1;
    }
    bool isNumber = false;
    const qint64 versionCode = args.at(5).toLongLong(&isNumber);
    if (!isNumber || versionCode < 0) {
        std::fprintf(stderr, "upgrade sign: %s: not a version code\n", qPrintable(args.at(5)));
        return 1;
    }
    QFile keyFile(args.at(2));
    if (!keyFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "upgrade sign: %s: %s\n", qPrintable(args.at(2)), qPrintable(keyFile.errorString()));
        return 1;
    }
    QString error;
    const QByteArray statement = PackageSignature::sign(keyFile.readAll(), args.at(3), args.at(4), versionCode, &error);
    if (statement.isEmpty()) {
        std::fprintf(stderr, "upgrade sign: %s\n", qPrintable(error));
        return 1;
    }
    QSaveFile out(args.at(3) + QStringLiteral(".sig"));
    if (!out.open(QIODevice::WriteOnly) || out.write(statement) < 0 || !out.commit()) {
        std::fprintf(stderr, "upgrade sign: %s: %s\n", qPrintable(out.fileName()), qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}

int checkTimeoutMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue(kCheckTimeoutVariable, &ok);
    return ok && ms > 0 && ms < Http::defaultTimeoutMs ? ms : Http::defaultTimeoutMs;
}

int runUpdate(const QStringList &args)
{
    // The command lasts exactly as long as its dialog, whether the dialog
    // was ever visible or not.
    QApplication::setQuitOnLastWindowClosed(false);
    const auto dialog = std::make_unique<WhatsNewDlg>(args.at(3), args.at(4).toInt(), args.at(5), nullptr);
    // Queued, so that a check which fails at once still ends the loop
    // started below. A check that got no answer is a failure of the command.
    WhatsNewDlg *const shown = dialog.get();
    QObject::connect(
        shown, &QDialog::finished, qApp,
        [shown] { QCoreApplication::exit(shown->lastCheckFailed() ? 1 : 0); }, Qt::QueuedConnection);
    dialog->setCheckTimeout(checkTimeoutMs());
    // Installing from here replaces and restarts the reader, not this tool.
    dialog->setProgramPath(readerPath());
    dialog->checkUpdate(args.at(2), false);
    if (args.size() > kUpdateArgs && args.at(kUpdateArgs).toInt() != 0)
        dialog->show();
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    // Installing needs no display, so only the dialog gets a GUI application.
    const std::unique_ptr<QCoreApplication> app = wantsDialog(argc, argv)
        ? std::make_unique<QApplication>(argc, argv)
        : std::make_unique<QCoreApplication>(argc, argv);
    // Whatever it was asked to do, the tool first settles an installation
    // that was cut off, so that the program is whole and running again.
    const bool settled = JInstall::recover();
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4)
        return settled ? 0 : 1;
    if (args.at(1) == kInstall)
        return settled ? runInstall(args) : 1;
    if (args.at(1) == kUpdate && args.size() >= kUpdateArgs)
        return runUpdate(args);
    if (args.at(1) == kSign)
        return runSign(args);
    return 0;
}
