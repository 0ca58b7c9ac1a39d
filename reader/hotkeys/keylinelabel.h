#ifndef KEYLINELABEL_H
#define KEYLINELABEL_H

#include <QKeySequenceEdit>

// A read-only key field: it shows the key of one action code and reports a
// left click, so that the key is changed in a dialog instead of by typing.
class KeyLineLabel : public QKeySequenceEdit
{
    Q_OBJECT

public:
    explicit KeyLineLabel(QWidget *parent = nullptr);

    void setKey(int code, const QString &key);
    void setKey(const QString &key);
    int getKeyCode() const;
    QString text() const;
    // Marks a key the desktop did not take: red text and the reason as tool
    // tip. An empty reason takes the mark away.
    void setRefusal(const QString &reason);
    QString refusal() const;
    // Shows how the desktop says the key is pressed, where the desktop and
    // not this program binds it; text() stays the stored key. Empty shows
    // the stored key again.
    void setBoundTrigger(const QString &trigger);
    QString boundTrigger() const;
    // What the field shows.
    QString shownText() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void clicked(void *field);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    int m_code = 0;
    QString m_refusal;
    QString m_boundTrigger;
};

#endif
