#include "jinstall.h"
#include "whatsnewdlg.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <memory>

namespace {

const QString kInstall = QStringLiteral("install");
const QString kUpdate = QStringLiteral("update");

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

int runUpdate(const QStringList &args)
{
    // The command lasts exactly as long as its dialog, whether the dialog
    // was ever visible or not.
    QApplication::setQuitOnLastWindowClosed(false);
    const auto dialog = std::make_unique<WhatsNewDlg>(args.at(3), args.at(4).toInt(), args.at(5), nullptr);
    // Queued, so that a check which fails at once still ends the loop
    // started below.
    QObject::connect(dialog.get(), &QDialog::finished, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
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
    return 0;
}
