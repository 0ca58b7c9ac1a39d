#include "qxtglobalshortcut.h"

#include "qxtglobalshortcutprivate.h"

QxtGlobalShortcut::QxtGlobalShortcut(QObject *parent)
    : QObject(parent), d(std::make_unique<QxtGlobalShortcutPrivate>())
{
    d->setPublic(this);
}

QxtGlobalShortcut::QxtGlobalShortcut(const QKeySequence &shortcut, QObject *parent)
    : QxtGlobalShortcut(parent)
{
    d->setShortcut(shortcut);
}

QxtGlobalShortcut::~QxtGlobalShortcut()
{
    if (d->key != 0)
        d->unsetShortcut();
}

QKeySequence QxtGlobalShortcut::shortcut() const
{
    if (d->key == 0)
        return QKeySequence();
    return QKeySequence(static_cast<int>(d->key) | static_cast<int>(d->mods));
}

bool QxtGlobalShortcut::setShortcut(const QKeySequence &shortcut)
{
    if (d->key != 0)
        d->unsetShortcut();
    return d->setShortcut(shortcut);
}

QxtGlobalShortcut::Refusal QxtGlobalShortcut::refusal() const
{
    return d->refusal;
}

bool QxtGlobalShortcut::isEnabled() const
{
    return d->enabled;
}

void QxtGlobalShortcut::setEnabled(bool enabled)
{
    d->enabled = enabled;
}

void QxtGlobalShortcut::setDisabled(bool disabled)
{
    d->enabled = !disabled;
}

void QxtGlobalShortcut::setTag(int tag)
{
    m_tag = tag;
}

int QxtGlobalShortcut::getTag() const
{
    return m_tag;
}
