/*
 * The public side of one global hot key: it creates its private part, links the two and enters the
 * private part in the shared live list, then forwards key changes and state queries to it, while
 * name, description and tag stay on the public object. Setting a combination first releases any
 * current one, so each object holds at most one registration.
 */
#include "qxtglobalshortcut.h"

#include "qxtglobalshortcutprivate.h"

QxtGlobalShortcut::QxtGlobalShortcut(QObject *parent)
    : QObject(parent), d(std::make_unique<QxtGlobalShortcutPrivate>())
{
    // The private part must point back here before it joins live, because settle and fallBack
    // reach this object through qxt_p().
    d->setPublic(this);
    QxtGlobalShortcutPrivate::live.append(d.get());
}

QxtGlobalShortcut::QxtGlobalShortcut(const QKeySequence &shortcut, QObject *parent)
    : QxtGlobalShortcut(parent)
{
    d->setShortcut(shortcut);
}

QxtGlobalShortcut::~QxtGlobalShortcut()
{
    if (d->m_key != 0)
        d->unsetShortcut();
    QxtGlobalShortcutPrivate::live.removeOne(d.get());
}

QKeySequence QxtGlobalShortcut::shortcut() const
{
    if (d->m_key == 0)
        return QKeySequence();
    // Qt key values and modifier flags use separate bits, so OR-ing them rebuilds the one-key
    // sequence that setShortcut split apart.
    return QKeySequence(static_cast<int>(d->m_key) | static_cast<int>(d->m_mods));
}

bool QxtGlobalShortcut::setShortcut(const QKeySequence &shortcut)
{
    if (d->m_key != 0)
        d->unsetShortcut();
    return d->setShortcut(shortcut);
}

QxtGlobalShortcut::Refusal QxtGlobalShortcut::refusal() const
{
    return d->m_refusal;
}

QString QxtGlobalShortcut::boundTrigger() const
{
    return d->m_boundTrigger;
}

void QxtGlobalShortcut::setPurpose(const QString &name, const QString &description)
{
    m_name = name;
    m_description = description;
}

QString QxtGlobalShortcut::name() const
{
    return m_name;
}

QString QxtGlobalShortcut::description() const
{
    return m_description;
}

ShortcutDesktop::Limitation QxtGlobalShortcut::desktopLimitation()
{
    return QxtGlobalShortcutPrivate::limitation();
}

bool QxtGlobalShortcut::isEnabled() const
{
    return d->m_enabled;
}

void QxtGlobalShortcut::setEnabled(bool enabled)
{
    d->m_enabled = enabled;
}

void QxtGlobalShortcut::setDisabled(bool disabled)
{
    d->m_enabled = !disabled;
}

void QxtGlobalShortcut::setTag(int tag)
{
    m_tag = tag;
}

int QxtGlobalShortcut::getTag() const
{
    return m_tag;
}
