#include "linklabel.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

LinkLabel::LinkLabel(QWidget *parent, Qt::WindowFlags f)
    : QLabel(parent, f)
{
    setStyleSheet(QStringLiteral("text-decoration:underline;color: rgb(21, 107, 255);"));
    setCursor(Qt::PointingHandCursor);
}

void LinkLabel::setLink(QString link)
{
    m_link = link;
}

void LinkLabel::mousePressEvent(QMouseEvent *)
{
    emit clicked();
    // Only web addresses are handed to the desktop: a link such as a local
    // file or a custom scheme would otherwise run whatever handles it.
    if (!m_link.isEmpty() && m_link.toLower().startsWith(QLatin1String("http")))
        QDesktopServices::openUrl(QUrl(m_link, QUrl::TolerantMode));
}
