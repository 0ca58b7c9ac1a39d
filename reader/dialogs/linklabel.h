#ifndef LINKLABEL_H
#define LINKLABEL_H

#include <QLabel>
#include <QString>

class QMouseEvent;

// An underlined blue label that opens its web link when pressed.
class LinkLabel : public QLabel
{
    Q_OBJECT

public:
    explicit LinkLabel(QWidget *parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());

    void setLink(QString link);
    QString getLink() const { return m_link; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString m_link;
};

#endif
