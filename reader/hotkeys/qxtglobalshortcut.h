#ifndef QXTGLOBALSHORTCUT_H
#define QXTGLOBALSHORTCUT_H

#include "shortcutdesktop.h"

#include <QKeySequence>
#include <QObject>

#include <memory>

class QxtGlobalShortcutPrivate;

// One system-wide hot key: while its combination is registered, a press of
// it anywhere on the desktop emits activated(this).
class QxtGlobalShortcut : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(QKeySequence shortcut READ shortcut WRITE setShortcut)

public:
    // Why the desktop did not take the current combination.
    enum Refusal {
        NotRefused,    // registered, or no combination set
        HeldElsewhere, // another program (or another copy of this one) holds it
        NoSuchKey,     // the keyboard layout has no key for it
        NoGlobalKeys,  // this session offers no global keys at all
        RefusedByDesktop, // the desktop's shortcut service declined it, or the user did
    };
    Q_ENUM(Refusal)

    explicit QxtGlobalShortcut(QObject *parent = nullptr);
    explicit QxtGlobalShortcut(const QKeySequence &shortcut, QObject *parent = nullptr);
    ~QxtGlobalShortcut() override;

    QKeySequence shortcut() const;
    bool setShortcut(const QKeySequence &shortcut);
    Refusal refusal() const;
    // How the desktop says the key is pressed, where the desktop and not
    // this program picks it (the portal); empty elsewhere and until it says.
    QString boundTrigger() const;

    // What the shortcut does, for a desktop that shows its shortcuts to the
    // user: a stable name to know it by and a readable description.
    void setPurpose(const QString &name, const QString &description);
    QString name() const;
    QString description() const;

    static ShortcutDesktop::Limitation desktopLimitation();

    bool isEnabled() const;

    void setTag(int tag);
    int getTag() const;

public slots:
    void setEnabled(bool enabled = true);
    void setDisabled(bool disabled = true);

signals:
    void activated(void *shortcut);
    // The desktop answered after setShortcut returned: refusal() and
    // boundTrigger() may have changed.
    void settled();

private:
    std::unique_ptr<QxtGlobalShortcutPrivate> d;
    int m_tag = 0;
    QString m_name;
    QString m_description;
};

#endif
