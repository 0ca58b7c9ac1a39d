#ifndef CONTENTSDIALOG_H
#define CONTENTSDIALOG_H

#include "book/content.h"

#include <QDialog>
#include <QList>
#include <QModelIndex>
#include <QString>

#include <memory>

namespace Ui {
class ContentsDialog;
}

class ContentModel;

// Lists the book's chapters with the reader's chapter as the current row and
// returns the start of the chapter the user picks.
class ContentsDialog : public QDialog
{
    Q_OBJECT

public:
    ContentsDialog(QString title, const QList<Content> *contents, int currentOffset,
                   QWidget *parent = nullptr);
    ~ContentsDialog() override;

    int getSelectOffset() const { return m_selectOffset; }

private slots:
    void on_btn_jump_clicked();
    void on_listView_doubleClicked(const QModelIndex &index);

private:
    std::unique_ptr<Ui::ContentsDialog> m_ui;
    ContentModel *m_model;
    int m_selectOffset = -1;
};

#endif
