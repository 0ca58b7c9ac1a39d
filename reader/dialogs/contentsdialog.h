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

// Lists the book's chapters, each with the per cent of the book before it,
// with the reader's chapter as the current row, and returns the start of the
// chapter the user picks, or the per cent the user asks for.
class ContentsDialog : public QDialog
{
    Q_OBJECT

public:
    // Without a text length (no book) no per cent is shown or asked for.
    ContentsDialog(QString title, const QList<Content> *contents, int currentOffset, int textLength,
                   QWidget *parent = nullptr);
    ~ContentsDialog() override;

    int getSelectOffset() const { return m_selectOffset; }
    // The per cent asked for, in tenths (ReadingProgress), or -1.
    int getSelectPermille() const { return m_selectPermille; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void on_btn_jump_clicked();
    void on_btn_jump_percent_clicked();
    void on_listView_doubleClicked(const QModelIndex &index);

private:
    std::unique_ptr<Ui::ContentsDialog> m_ui;
    ContentModel *m_model;
    int m_selectOffset = -1;
    int m_selectPermille = -1;
};

#endif
