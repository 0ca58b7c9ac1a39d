#ifndef PACKAGEBYTES_H
#define PACKAGEBYTES_H

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

// Package contents for download tests: reproducible bytes that no
// compression or text handling could pass through unchanged by accident.
inline QByteArray makePackage(int size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char &c : data)
        c = char(generator.bounded(256));
    return data;
}

inline bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

#endif
