#ifndef QXTGLOBALSHORTCUT_H
#define QXTGLOBALSHORTCUT_H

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
    };
    Q_ENUM(Refusal)

    explicit QxtGlobalShortcut(QObject *parent = nullptr);
    explicit QxtGlobalShortcut(const QKeySequence &shortcut, QObject *parent = nullptr);
    ~QxtGlobalShortcut() override;

    QKeySequence shortcut() const;
    bool setShortcut(const QKeySequence &shortcut);
    Refusal refusal() const;

    bool isEnabled() const;

    void setTag(int tag);
    int getTag() const;

public slots:
    void setEnabled(bool enabled = true);
    void setDisabled(bool disabled = true);

signals:
    void activated(void *shortcut);

private:
    std::unique_ptr<QxtGlobalShortcutPrivate> d;
    int m_tag = 0;
};

#endif
