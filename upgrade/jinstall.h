#ifndef JINSTALL_H
#define JINSTALL_H

#include <QObject>
#include <QString>

class InstallArchive;
class InstallManifest;
class InstallTransaction;

// Puts a downloaded package into place: stops the program, unpacks the
// package, copies and removes files as its manifest "install_list" says,
// cleans up and starts the program again. Every target lies in the
// directory of this tool, and so must the program.
class JInstall : public QObject
{
    Q_OBJECT

public:
    JInstall(const QString &package, const QString &program, QObject *parent = nullptr);

    // The whole package is unpacked no further than this many bytes.
    void setUnpackedLimit(qint64 bytes) { m_unpackedLimit = bytes; }

    // Runs the whole installation. A package or program that does not pass
    // the checks leaves everything untouched and the program running. A
    // later failure, a new program that does not start among them, puts
    // every file back and starts the old program. Both return false and
    // say why on the standard error.
    bool exec();

    // Finishes or undoes an installation of the program directory that a
    // killed run left unsettled, and starts its program again. False when
    // one is left and could not be settled.
    static bool recover();

    // The program's "update" directory, where its downloads lie and where
    // each installation unpacks into a directory of its own.
    static QString updateDirectory();
    static bool isOwnDownload(const QString &package);

private:
    bool install(InstallArchive &archive, const InstallManifest &manifest, const QString &programDir);
    bool pathsAreSafe(const InstallArchive &archive, const InstallManifest &manifest,
                      const QString &programDir) const;
    static bool apply(InstallTransaction &transaction, const InstallManifest &manifest,
                      const QString &extractDir, const QString &programDir);
    static QString programDirectory();
    static QString programInside(const QString &program, const QString &programDir);
    static bool startUnlessRunning(const QString &program);
    static bool fail(const QString &message);

    QString m_package;
    QString m_program;
    qint64 m_unpackedLimit;
};

#endif
