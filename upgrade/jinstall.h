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
// directory of this tool.
class JInstall : public QObject
{
    Q_OBJECT

public:
    JInstall(const QString &package, const QString &program, QObject *parent = nullptr);

    // Runs the whole installation. On failure every file is as before, what
    // was created is gone, the program runs again, and false is returned.
    bool exec();

    // The package path up to its last ".", then a separator: 1.2.0.zip
    // unpacks into the directory 1.2.0 beside it.
    static QString extractDirFor(const QString &package);

private:
    bool install();
    bool pathsAreSafe(const InstallArchive &archive, const InstallManifest &manifest,
                      const QString &extractDir, const QString &programDir) const;
    static bool apply(InstallTransaction &transaction, const InstallManifest &manifest,
                      const QString &extractDir, const QString &programDir);
    bool startProgramUnlessRunning() const;

    QString m_package;
    QString m_program;
};

#endif
