/*
 * Checks the find dialog against DescribedFind, a reference that runs on a plain QPlainTextEdit,
 * and also checks the dialog's form, grid cells, tab order and focus. FindUi gathers the dialog's
 * widgets by object name, and click presses one button while a ModalAnswerer is alive. Script
 * cases split a step list at '|' and feed each step to the dialog and to the reference through
 * search. After each step they compare messages, counts, result offsets, selections, the top
 * visible position and the pale-yellow backgrounds in view. The sliced cases shrink BookPreview's
 * slice so a long book is held a part at a time, and compare in book positions.
 */
#include "describedfind.h"
#include "modalwatcher.h"
#include "dialogs/bookpreview.h"
#include "dialogs/finddialog.h"
#include "modalanswerer.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>
#include <set>

namespace {

// The find dialog's widgets, looked up by their object names.
struct FindUi
{
    // A pointer is null when the dialog has no child of that name.
    explicit FindUi(QDialog &dialog)
        : keyword(dialog.findChild<QLineEdit *>("et_keyword"))
        , find(dialog.findChild<QPushButton *>("btn_find"))
        , back(dialog.findChild<QPushButton *>("btn_back"))
        , next(dialog.findChild<QPushButton *>("btn_next"))
        , go(dialog.findChild<QPushButton *>("btn_goto"))
        , fromCurrent(dialog.findChild<QRadioButton *>("rb_from_cur"))
        , fromBegin(dialog.findChild<QRadioButton *>("rb_from_begin"))
        , count(dialog.findChild<QLabel *>("tv_count"))
        , preview(dialog.findChild<QPlainTextEdit *>("plainTextEdit"))
    {
    }

    // These bounds are document positions in the preview, which equal book positions only while
    // the preview holds the whole book.
    int selectionStart() const { return preview->textCursor().selectionStart(); }
    int selectionEnd() const { return preview->textCursor().selectionEnd(); }

    QLineEdit *keyword;
    QPushButton *find;
    QPushButton *back;
    QPushButton *next;
    QPushButton *go;
    QRadioButton *fromCurrent;
    QRadioButton *fromBegin;
    QLabel *count;
    QPlainTextEdit *preview;
};

// The described method beside the dialog: a read-only editor in a frame of
// its own, shown at the size of the dialog's preview. Like the form's
// preview, it is loaded while it still has a child's default size and gets
// its real size when shown.
class DescribedBeside
{
public:
    // The editor is made a child of frame, so frame must already be built, which its earlier
    // declaration ensures. The editor copies the preview's font so that lines break alike.
    DescribedBeside(const QString &text, int offset, const QPlainTextEdit *preview)
        : edit(&frame)
    {
        edit.setReadOnly(true);
        edit.setFont(preview->font());
        find = std::make_unique<DescribedFind>(text, offset, &edit);
        // Only after loading does the editor take the preview's size, with the frame around it, so
        // that both views wrap lines at the same width.
        edit.resize(preview->size());
        frame.resize(preview->size());
        frame.show();
    }

    // Members are destroyed in reverse order: find goes first, then edit, which leaves frame's
    // children before frame itself is destroyed.
    QWidget frame;
    QPlainTextEdit edit;
    std::unique_ptr<DescribedFind> find;
};

// This is the background colour both highlight helpers below look for.
const QColor Pale(0xF7FAA5);

std::pair<int, int> visibleRange(const QPlainTextEdit *preview)
{
    // The positions under the viewport's top-left and bottom-right corners bound the text in view.
    const QRect area = preview->viewport()->rect();
    return {preview->cursorForPosition(area.topLeft()).position(),
            preview->cursorForPosition(area.bottomRight()).position()};
}

// Characters in [from, to] painted pale yellow through extra selections.
std::set<int> extraHighlighted(const QPlainTextEdit *preview, int from, int to)
{
    std::set<int> positions;
    // Selections with any other background colour are skipped.
    for (const QTextEdit::ExtraSelection &selection : preview->extraSelections()) {
        if (selection.format.background().color() != Pale)
            continue;
        // A selection's end is exclusive while to is inclusive, so a selection from 12 to 15 adds
        // 12, 13 and 14.
        for (int p = std::max(from, selection.cursor.selectionStart()); p < selection.cursor.selectionEnd() && p <= to; ++p)
            positions.insert(p);
    }
    return positions;
}

// Characters in [from, to] whose own format has the pale-yellow background.
std::set<int> formatHighlighted(const QPlainTextEdit *preview, int from, int to)
{
    std::set<int> positions;
    // The walk runs from the block holding from to the last block that starts at or before to.
    for (QTextBlock block = preview->document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QBrush brush = fragment.charFormat().background();
            // Fragments without a brush, or with another colour, are skipped. This helper is
            // applied to the reference editor, whose backgrounds the cases expect in character
            // formats.
            if (brush.style() == Qt::NoBrush || brush.color() != Pale)
                continue;
            for (int p = std::max(from, fragment.position()); p < fragment.position() + fragment.length() && p <= to; ++p)
                positions.insert(p);
        }
    }
    return positions;
}


// Seeded random lines mix case, spaces, the overlapping "aa" and CJK words; the same seed always
// gives the same text, so a failing row repeats.
QString linesOf(int count, quint32 seed)
{
    const QStringList words = {"a", "A", "aa", "b", " ", "风", "起", "风起", "Ab"};
    QRandomGenerator random(seed);
    QString text;
    for (int line = 0; line < count; ++line) {
        // bounded(40) gives 0 to 39, so some lines are empty.
        const int length = random.bounded(40);
        for (int i = 0; i < length; ++i)
            text += words.at(random.bounded(words.size()));
        text += '\n';
    }
    return text;
}

// A long book with a rare word planted at a few far-apart lines.
QString bookWithNeedles(int lines, quint32 seed)
{
    QString text = linesOf(lines, seed);
    int at = 0;
    for (const double share : {0.02, 0.31, 0.33, 0.7, 0.98}) {
        // Each needle starts the line after the position at the given share of the text. Earlier
        // insertions lengthen the text, so later shares are taken of the grown text. If no line
        // feed follows, indexOf gives -1 and the needle goes at 0.
        at = text.indexOf('\n', int(share * text.size())) + 1;
        text.insert(at, QStringLiteral("Needle in the hay\n"));
    }
    return text;
}

// Book positions painted pale yellow in the sliced preview between the
// book positions from and to.
std::set<int> slicedHighlighted(const BookPreview *preview, int from, int to)
{
    std::set<int> positions;
    // The book bounds are mapped into the slice's document, the painted positions are found there,
    // and each is mapped back to a book position.
    for (const int p : extraHighlighted(preview, preview->toDocument(from), preview->toDocument(to)))
        positions.insert(preview->toBook(p));
    return positions;
}

} // namespace

class TestFindDialog : public QObject
{
    Q_OBJECT

private:
    // Runs one step on the dialog and returns the message it showed, if any.
    QString click(QAbstractButton *button)
    {
        ModalAnswerer answerer;
        QTest::mouseClick(button, Qt::LeftButton);
        // Only the last box's text is returned; with no box the result is an empty string.
        return answerer.boxes.isEmpty() ? QString() : answerer.boxes.last().text;
    }

    // Takes a step of a script that searches, in the dialog and in the
    // reference alike, noting what each said; false for any other step.
    bool search(const QString &op, const QString &argument, FindUi &ui, DescribedFind &reference, QString *message,
                QString *expectedMessage)
    {
        // Each op is applied to both sides in the same order: key and clear change only the
        // keyword, find, next and back also return the message, and begin and cur choose the
        // starting point.
        if (op == "key") {
            ui.keyword->setText(argument);
            reference.setKeyword(argument);
        } else if (op == "clear") {
            ui.keyword->clear();
            reference.setKeyword(QString());
        } else if (op == "find") {
            *message = click(ui.find);
            *expectedMessage = reference.find();
        } else if (op == "next") {
            *message = click(ui.next);
            *expectedMessage = reference.next();
        } else if (op == "back") {
            *message = click(ui.back);
            *expectedMessage = reference.back();
        } else if (op == "begin") {
            QTest::mouseClick(ui.fromBegin, Qt::LeftButton);
            reference.fromBegin();
        } else if (op == "cur") {
            QTest::mouseClick(ui.fromCurrent, Qt::LeftButton);
            reference.fromCurrent();
        } else {
            // An unknown op is left to the caller, which fails the case.
            return false;
        }
        return true;
    }

private slots:
    void form()
    {
        QString text = "abc";
        FindDialog dialog(&text, 0);
        FindUi ui(dialog);
        QCOMPARE(dialog.objectName(), QStringLiteral("FindDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("查找"));
        QCOMPARE(dialog.size(), QSize(613, 523));
        QCOMPARE(dialog.findChild<QLabel *>("label")->text(), QStringLiteral("关键词"));
        QCOMPARE(dialog.findChild<QLabel *>("label_3")->text(), QStringLiteral("查找结果"));
        QCOMPARE(ui.count->text(), QStringLiteral("0"));
        QCOMPARE(ui.keyword->placeholderText(), QStringLiteral("请输入关键词"));
        QVERIFY(ui.keyword->isClearButtonEnabled());
        QCOMPARE(ui.find->text(), QStringLiteral("查找"));
        // find is the default button, so Enter in the dialog triggers it, which
        // enterInTheKeywordFieldFinds relies on.
        QVERIFY(ui.find->isDefault());
        QCOMPARE(ui.back->text(), QStringLiteral("上一个"));
        QCOMPARE(ui.next->text(), QStringLiteral("下一个"));
        QVERIFY(ui.next->autoDefault());
        QCOMPARE(ui.go->text(), QStringLiteral("跳转到此"));
        QCOMPARE(ui.fromCurrent->text(), QStringLiteral("从当前阅读位置查找"));
        QCOMPARE(ui.fromBegin->text(), QStringLiteral("从头查找"));
        QVERIFY(ui.fromCurrent->isChecked());
        QVERIFY(!ui.fromBegin->isChecked());
        // Both radio buttons share a parent and are auto-exclusive, so checking one unchecks the
        // other.
        QVERIFY(ui.fromCurrent->autoExclusive() && ui.fromBegin->autoExclusive());
        QCOMPARE(ui.fromCurrent->parent(), ui.fromBegin->parent());
        QVERIFY(ui.preview->isReadOnly());
        QCOMPARE(ui.preview->placeholderText(), QStringLiteral("无书籍内容，请先在主界面打开一个文本文件"));
        // The preview's text is compared only after show().
        dialog.show();
        QCOMPARE(ui.preview->toPlainText(), text);
        // The highlight colour and its text colour are the same in every palette group, so a
        // selection looks alike whether or not the dialog is active.
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            QCOMPARE(ui.preview->palette().color(group, QPalette::Highlight), QColor(0xEEDB1A));
            QCOMPARE(ui.preview->palette().color(group, QPalette::HighlightedText), QColor(Qt::black));
        }
    }

    // Run again at 192 DPI by CTest: the labels take the width their text
    // needs instead of a fixed number of pixels that cuts it.
    void labelsShowTheirWholeText()
    {
        QString text = "abc";
        FindDialog dialog(&text, 0);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        for (const char *name : {"label", "label_3", "tv_count"}) {
            auto *label = dialog.findChild<QLabel *>(name);
            // The count label gets a seven-digit number, the widest text it is expected to show in
            // full.
            if (QLatin1String(name) == QLatin1String("tv_count"))
                label->setText(QStringLiteral("1234567"));
            // processEvents lets the layout resize the label before its width is read.
            QCoreApplication::processEvents();
            QVERIFY2(label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(label->text()),
                     name);
        }
    }

    void cellsAndTabOrder()
    {
        QString text;
        FindDialog dialog(&text, 0);
        auto *grid = qobject_cast<QGridLayout *>(dialog.layout());
        QVERIFY(grid);
        QCOMPARE(grid->objectName(), QStringLiteral("gridLayout"));
        // Each cell lists the row, column, row span and column span in the dialog's grid.
        const QList<std::pair<QString, QList<int>>> cells = {
            {"label", {0, 0, 1, 1}},       {"et_keyword", {0, 1, 1, 4}}, {"btn_find", {0, 5, 1, 1}},
            {"rb_from_cur", {1, 1, 1, 1}}, {"rb_from_begin", {1, 2, 1, 1}}, {"label_3", {2, 0, 1, 1}},
            {"tv_count", {2, 1, 1, 1}},    {"btn_back", {2, 3, 1, 1}},   {"btn_next", {2, 4, 1, 1}},
            {"btn_goto", {2, 5, 1, 1}},    {"plainTextEdit", {3, 0, 1, 6}}};
        for (const auto &cell : cells) {
            const int index = grid->indexOf(dialog.findChild<QWidget *>(cell.first));
            QVERIFY2(index >= 0, qPrintable(cell.first));
            int row, column, rowSpan, columnSpan;
            grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
            QCOMPARE((QList<int>{row, column, rowSpan, columnSpan}), cell.second);
        }

        const QStringList order = {"et_keyword", "btn_find", "btn_back", "btn_next", "btn_goto", "plainTextEdit"};
        QStringList chain;
        QWidget *start = dialog.findChild<QWidget *>("et_keyword");
        QWidget *widget = start;
        // The loop walks the whole focus ring once and keeps the first visit to each listed
        // widget. Unlisted widgets such as the radio buttons are ignored, so only the relative
        // order of the listed ones is checked.
        do {
            if (order.contains(widget->objectName()) && !chain.contains(widget->objectName()))
                chain << widget->objectName();
            widget = widget->nextInFocusChain();
        } while (widget != start);
        QCOMPARE(chain, order);
    }

    void keywordFieldHasTheFocus()
    {
        QString text = "abc";
        FindDialog dialog(&text, 0);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QCOMPARE(QApplication::focusWidget(), FindUi(dialog).keyword);
    }

    // The preview is filled in pieces of some 65,000 characters, with short
    // lines joined; it must hold the same text at the same positions as a
    // plain load of the whole book.
    void previewHoldsTheBookAtItsPositions_data()
    {
        QTest::addColumn<QString>("text");
        // A piece is 65536 characters.
        const int piece = 1 << 16;
        // 32768 lines of four characters fill exactly two pieces, with a short tail after them.
        QTest::newRow("short lines") << QString("一行字\n").repeated(piece / 2) + "尾巴key\n";
        // A single line of 98304 characters crosses a cut.
        QTest::newRow("one line longer than a piece") << QString(piece + piece / 2, 'x') + "\n" + QString(10, 'y') + "key";
        QTest::newRow("long and short lines") << (QString(1500, 'x') + "\n" + QString("ab\n").repeated(700)).repeated(70) + "key";
        // 65535 'x' characters leave the \r as the last character of the first piece and its \n as
        // the first character of the next piece.
        QTest::newRow("carriage return before a cut") << QString(piece - 1, 'x') + "\r\nkey\r\nkey";
    }

    void previewHoldsTheBookAtItsPositions()
    {
        QFETCH(QString, text);
        FindDialog dialog(&text, 0);
        dialog.show();
        FindUi ui(dialog);
        QTextDocument plain;
        plain.setPlainText(text);
        // characterCount includes the final paragraph separator on both sides, so equal counts
        // mean equal text lengths.
        QCOMPARE(ui.preview->document()->characterCount(), plain.characterCount());
        QVERIFY(ui.preview->toPlainText() == plain.toPlainText());

        // Line breaks of two characters are one position in a document; a
        // book's text never has them.
        if (text.contains('\r'))
            return;
        // With an upper-case keyword, the match must still land where QTextDocument::find, which
        // ignores case by default, finds it in the plain document.
        ui.keyword->setText("KEY");
        QTest::mouseClick(ui.fromBegin, Qt::LeftButton);
        QCOMPARE(click(ui.find), QString());
        const int expected = plain.find("key", 0).selectionStart();
        QCOMPARE(ui.selectionStart(), expected);
        QCOMPARE(dialog.getOffset(), expected);
    }

    // The preview joins short lines into paragraphs; a triple click must
    // still select just the clicked line, which is where "下一个" goes on.
    void tripleClickSelectsTheLine_data()
    {
        QTest::addColumn<int>("line");
        QTest::newRow("first line") << 0;
        QTest::newRow("inside a run of lines") << 7;
        QTest::newRow("empty line") << 12;
    }

    void tripleClickSelectsTheLine()
    {
        QFETCH(int, line);
        QString text;
        for (int i = 0; i < 40; ++i)
            text += i == 12 ? QString("\n") : QStringLiteral("第%1行 key 文字\n").arg(i);
        FindDialog dialog(&text, 0);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        FindUi ui(dialog);
        QTest::mouseClick(ui.fromBegin, Qt::LeftButton);

        QWidget frame;
        QPlainTextEdit referencePreview(&frame);
        referencePreview.setReadOnly(true);
        DescribedFind reference(text, 0, &referencePreview);
        referencePreview.resize(ui.preview->size());
        frame.resize(ui.preview->size());
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        reference.fromBegin();

        const int lineStart = text.indexOf(QStringLiteral("第%1行").arg(line)) >= 0
                                  ? text.indexOf(QStringLiteral("第%1行").arg(line))
                                  : text.indexOf("\n\n") + 1;
        // A double click followed by a press and release at the same point makes a triple click.
        // Both previews get it at x = 30, on the target line.
        for (QPlainTextEdit *preview : {ui.preview, &referencePreview}) {
            QTextCursor at(preview->document());
            at.setPosition(lineStart);
            const QPoint point(30, preview->cursorRect(at).center().y());
            QTest::mouseDClick(preview->viewport(), Qt::LeftButton, Qt::NoModifier, point);
            QTest::mousePress(preview->viewport(), Qt::LeftButton, Qt::NoModifier, point);
            QTest::mouseRelease(preview->viewport(), Qt::LeftButton, Qt::NoModifier, point);
        }
        QVERIFY(referencePreview.textCursor().hasSelection());
        QCOMPARE(ui.selectionStart(), referencePreview.textCursor().selectionStart());
        QCOMPARE(ui.selectionEnd(), referencePreview.textCursor().selectionEnd());

        ui.keyword->setText("key");
        reference.setKeyword("key");
        // The keyword is new: both start over from the beginning.
        QCOMPARE(click(ui.next), reference.next());
        QCOMPARE(click(ui.next), reference.next());
        QCOMPARE(ui.selectionStart(), referencePreview.textCursor().selectionStart());
    }

    void openingShowsTheReadingPositionOnTop_data()
    {
        QTest::addColumn<int>("line");
        QTest::newRow("start") << 0;
        QTest::newRow("middle") << 1000;
        QTest::newRow("on the last page") << 1995;
    }

    void openingShowsTheReadingPositionOnTop()
    {
        QFETCH(int, line);
        QString text;
        for (int i = 0; i < 2000; ++i)
            text += QStringLiteral("第%1行\n").arg(i, 4, 10, QLatin1Char('0'));
        const int offset = line * 7 + 2;
        FindDialog dialog(&text, offset);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        FindUi ui(dialog);
        QCOMPARE(ui.preview->textCursor().position(), offset);
        QVERIFY(!ui.preview->textCursor().hasSelection());
        const auto range = visibleRange(ui.preview);
        QVERIFY(range.first <= offset && offset <= range.second);
        // At the end the last page shows instead.
        if (line < 1900)
            QVERIFY(ui.preview->cursorRect().top() < ui.preview->fontMetrics().lineSpacing());
        else
            QCOMPARE(ui.preview->verticalScrollBar()->value(), ui.preview->verticalScrollBar()->maximum());
    }

    void countIgnoresCaseAndNeverOverlaps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("count");
        // Capital and small letters match alike: "Apple", "APPLE" and the end of "pineapple" make
        // 3.
        QTest::newRow("capitals find small letters") << "Apple pie, APPLE juice,\npineapple." << "APPLE" << 3;
        QTest::newRow("two of four") << "aaaa" << "aa" << 2;
        QTest::newRow("one of four") << "aaaa" << "aaa" << 1;
        QTest::newRow("chinese") << "风起云涌\n风起时\n大风起兮" << "风起" << 3;
        // Spaces around the keyword are trimmed before searching.
        QTest::newRow("trimmed") << "风起云涌\n风起时" << "  风起 " << 2;
        // The space in the keyword does not match the line feed between b and a.
        QTest::newRow("never across a line feed") << "ab\nab" << "b a" << 0;
    }

    void countIgnoresCaseAndNeverOverlaps()
    {
        QFETCH(QString, text);
        QFETCH(QString, keyword);
        QFETCH(int, count);
        FindDialog dialog(&text, 0);
        dialog.show();
        FindUi ui(dialog);
        ui.keyword->setText(keyword);
        const QString message = click(ui.find);
        QCOMPARE(ui.count->text(), QString::number(count));
        // A message appears only when the count is zero.
        QCOMPARE(message, count ? QString() : QStringLiteral("没有找到关键词"));
    }

    void enterInTheKeywordFieldFinds()
    {
        QString text = "风起 风起";
        FindDialog dialog(&text, 0);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        FindUi ui(dialog);
        ui.keyword->setFocus();
        ui.keyword->setText("风起");
        // Enter in the field triggers the default find button; the first of the two matches, at 0,
        // is selected.
        QTest::keyClick(ui.keyword, Qt::Key_Return);
        QCOMPARE(ui.count->text(), QStringLiteral("2"));
        QCOMPARE(ui.selectionStart(), 0);
    }

    void startPoints_data()
    {
        QTest::addColumn<bool>("fromBegin");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("first");
        // "key" starts at 0, 10, 20 and 30.
        QTest::newRow("from the reading position") << false << 11 << 20;
        QTest::newRow("reading position on an occurrence") << false << 10 << 10;
        QTest::newRow("from the beginning") << true << 11 << 0;
    }

    void startPoints()
    {
        QFETCH(bool, fromBegin);
        QFETCH(int, offset);
        QFETCH(int, first);
        QString text = "key......\nkey.......key.......key";
        FindDialog dialog(&text, offset);
        dialog.show();
        FindUi ui(dialog);
        QCOMPARE(ui.preview->textCursor().position(), offset);
        if (fromBegin)
            QTest::mouseClick(ui.fromBegin, Qt::LeftButton);
        ui.keyword->setText("KEY");
        QCOMPARE(click(ui.find), QString());
        QCOMPARE(ui.count->text(), QStringLiteral("4"));
        QCOMPARE(ui.selectionStart(), first);
        QCOMPARE(ui.selectionEnd(), first + 3);
        QCOMPARE(dialog.getOffset(), first);
    }

    void steppingStopsAtBothEnds()
    {
        QString text = "x ab ab\nab x";
        FindDialog dialog(&text, 0);
        dialog.show();
        FindUi ui(dialog);
        ui.keyword->setText("ab");
        // "ab" is at 2, 5 and 8, and find from offset 0 selects the one at 2.
        QCOMPARE(click(ui.find), QString());
        QCOMPARE(ui.selectionStart(), 2);
        QCOMPARE(click(ui.next), QString());
        QCOMPARE(click(ui.next), QString());
        QCOMPARE(ui.selectionStart(), 8);
        // A next past the last occurrence shows a message and keeps 8 to 10 selected, with the
        // offset at 8.
        QCOMPARE(click(ui.next), QStringLiteral("别点了，后边没了"));
        QCOMPARE(ui.selectionStart(), 8);
        QCOMPARE(ui.selectionEnd(), 10);
        QCOMPARE(dialog.getOffset(), 8);
        QCOMPARE(click(ui.back), QString());
        QCOMPARE(click(ui.back), QString());
        QCOMPARE(ui.selectionStart(), 2);
        // Likewise, a back before the first occurrence shows a message and keeps the one at 2.
        QCOMPARE(click(ui.back), QStringLiteral("别点了，到头了"));
        QCOMPARE(ui.selectionStart(), 2);
        QCOMPARE(dialog.getOffset(), 2);
    }

    void nextWithANewKeywordSelectsWithoutCounting()
    {
        QString text = "one two one two one";
        // The dialog opens at 5. "one" is at 0, 8 and 16, and "two" is at 4 and 12.
        FindDialog dialog(&text, 5);
        dialog.show();
        FindUi ui(dialog);
        ui.keyword->setText("one");
        QCOMPARE(click(ui.find), QString());
        QCOMPARE(ui.count->text(), QStringLiteral("3"));
        ui.keyword->setText("Two");
        // next with a changed keyword selects 12 without counting, so the count label reads 0.
        QCOMPARE(click(ui.next), QString());
        QCOMPARE(ui.count->text(), QStringLiteral("0"));
        QCOMPARE(ui.selectionStart(), 12);
        QCOMPARE(dialog.getOffset(), 12);
        // Only the stepped-to occurrence is marked, not the uncounted one.
        QCOMPARE(extraHighlighted(ui.preview, 0, text.size()), (std::set<int>{12, 13, 14}));
    }

    void clearingTheKeywordRemovesTheResults()
    {
        QString text = "ab ab ab";
        FindDialog dialog(&text, 0);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        FindUi ui(dialog);
        ui.keyword->setText("ab");
        QCOMPARE(click(ui.find), QString());
        QCOMPARE(ui.count->text(), QStringLiteral("3"));
        // Three occurrences of two characters each give six painted positions.
        QCOMPARE(extraHighlighted(ui.preview, 0, text.size()).size(), size_t(6));

        // The line edit's clear button is a QToolButton child, and QTRY_VERIFY waits until it is
        // shown.
        auto *clearButton = ui.keyword->findChild<QToolButton *>();
        QVERIFY(clearButton);
        QTRY_VERIFY(clearButton->isVisible());
        QTest::mouseClick(clearButton, Qt::LeftButton);
        QCOMPARE(ui.keyword->text(), QString());
        QCOMPARE(ui.count->text(), QStringLiteral("0"));
        QVERIFY(extraHighlighted(ui.preview, 0, text.size()).empty());
        QVERIFY(!ui.preview->textCursor().hasSelection());
        // The offset falls back to 0, the offset the dialog was opened with.
        QCOMPARE(dialog.getOffset(), 0);
    }

    void keywordOfSpacesIsEmpty()
    {
        QString text = "a b  c";
        FindDialog dialog(&text, 0);
        dialog.show();
        FindUi ui(dialog);
        // Three spaces trim to an empty keyword, which finds nothing and cannot step.
        ui.keyword->setText("   ");
        QCOMPARE(click(ui.find), QStringLiteral("没有找到关键词"));
        QCOMPARE(ui.count->text(), QStringLiteral("0"));
        QCOMPARE(click(ui.next), QStringLiteral("别点了，后边没了"));
    }

    void missedKeywordKeepsTheLastSelection()
    {
        QString text = "... apple ...";
        // Opened at 1, the dialog finds "apple" at 4, and the missed "pear" must leave that as the
        // offset.
        FindDialog dialog(&text, 1);
        const int result = execWith(dialog, [&] {
            FindUi ui(dialog);
            ui.keyword->setText("apple");
            click(ui.find);
            ui.keyword->setText("pear");
            // go is clicked only when the miss was reported, so the accepted result also shows
            // that the message appeared.
            if (click(ui.find) == QStringLiteral("没有找到关键词"))
                QTest::mouseClick(ui.go, Qt::LeftButton);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(dialog.getOffset(), 4);
    }

    void closingReturnsZeroAndTheReadingPosition()
    {
        QString text = "abc abc";
        FindDialog dialog(&text, 2);
        const int result = execWith(dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
        QCOMPARE(result, int(QDialog::Rejected));
        // The dialog is rejected, and getOffset still gives the opening offset 2.
        QCOMPARE(dialog.getOffset(), 2);
    }

    void withoutABookEverySearchFindsNothing_data()
    {
        QTest::addColumn<bool>("nullText");
        QTest::newRow("empty text") << false;
        QTest::newRow("no text") << true;
    }

    void withoutABookEverySearchFindsNothing()
    {
        QFETCH(bool, nullText);
        QString empty;
        // A null text pointer must behave like an empty text.
        FindDialog dialog(nullText ? nullptr : &empty, 0);
        dialog.show();
        FindUi ui(dialog);
        QVERIFY(ui.preview->toPlainText().isEmpty());
        ui.keyword->setText("a");
        QCOMPARE(click(ui.find), QStringLiteral("没有找到关键词"));
        QCOMPARE(click(ui.next), QStringLiteral("别点了，后边没了"));
        QCOMPARE(click(ui.back), QStringLiteral("别点了，到头了"));
        QCOMPARE(dialog.getOffset(), 0);
    }

    // Many occurrences: only those near the visible lines carry a background,
    // and scrolling brings the backgrounds along.
    void onlyVisibleOccurrencesArePainted()
    {
        // Each line is 9 characters with the keyword at index 4, so occurrences sit at line * 9 +
        // 4; 20000 lines give 180000 characters.
        QString text = QString("一行有个词在这里\n").repeated(20000);
        FindDialog dialog(&text, 0);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        FindUi ui(dialog);
        ui.keyword->setText("词");
        QCOMPARE(click(ui.find), QString());
        QCOMPARE(ui.count->text(), QStringLiteral("20000"));
        // Far fewer than the 20000 occurrences may carry an extra selection.
        QVERIFY(ui.preview->extraSelections().size() < 500);

        // After scrolling to 15000 and repainting, a first visible position above 100000 shows the
        // view has moved well down.
        ui.preview->verticalScrollBar()->setValue(15000);
        ui.preview->viewport()->repaint();
        const auto range = visibleRange(ui.preview);
        QVERIFY(range.first > 100000);
        std::set<int> expected;
        // From the first visible line onward, each line's keyword position that lies inside the
        // visible range is expected to be painted.
        for (int line = range.first / 9; line * 9 <= range.second + 9; ++line) {
            const int at = line * 9 + 4;
            if (at >= range.first && at <= range.second)
                expected.insert(at);
        }
        // More than five expected positions keep the comparison from passing on a nearly empty
        // screen.
        QVERIFY(expected.size() > 5);
        QCOMPARE(extraHighlighted(ui.preview, range.first, range.second), expected);
    }

    void behavesLikeTheDescribedMethod_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("offset");
        // Steps are an op or op:argument, separated by '|'. key sets the keyword, clear empties
        // it, find, next and back search, begin and cur choose the starting point, scroll:f moves
        // both views to that fraction, and go accepts.
        QTest::addColumn<QString>("script");
        QTest::newRow("latin letters of mixed case")
            << QString("Apple pie. APPLE juice.\nPineapple and apple-sauce; ApPlE.\n").repeated(3) << 30
            << "key:apple|find|next|next|back|back|back|back|begin|find|next|key:APPLE|find|key:pie|back|back|"
               "cur|next|clear|key:  Apple |next|find|find|key:zzz|find|back|go";
        QTest::newRow("chinese") << QString("第一章 风起\n风起云涌，风起时分。\n风风风风起\n").repeated(4) << 20
                                 << "key:风起|next|next|find|back|key:风风|find|next|next|back|back|begin|key:风|find|"
                                    "next|next|clear|back";
        QTest::newRow("overlapping runs") << "aaaa aaaaa\naaa\naaaaaa aAaA" << 6
                                          << "key:aa|find|next|next|back|back|back|back|back|key:aaa|find|next|next|"
                                             "back|back|begin|key:AA|next|next|back|find|next|back";
        QTest::newRow("long text") << linesOf(600, 5) << 6000
                                   << "key:a|find|next|next|back|begin|find|next|key:风起|cur|next|back|find|back|"
                                      "key:Ab|begin|next|next|cur|find|clear|key:aa|back|back";
        QTest::newRow("long text, scrolled") << linesOf(600, 11) << 4000
                                             << "key:a|find|scroll:0.9|next|scroll:0.1|back|key:风起|begin|find|"
                                                "next|scroll:0.5|key:Ab|cur|next|next|find|scroll:1|back|key:aa|"
                                                "find|scroll:0.3|back|back";
        // The empty book runs every kind of step against no text.
        QTest::newRow("no book") << "" << 0 << "key:a|find|next|back|begin|find|clear|next";
    }

    void behavesLikeTheDescribedMethod()
    {
        QFETCH(QString, text);
        QFETCH(int, offset);
        QFETCH(QString, script);

        FindDialog dialog(&text, offset);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        FindUi ui(dialog);
        DescribedBeside described(text, offset, ui.preview);
        QVERIFY(QTest::qWaitForWindowExposed(&described.frame));
        // processEvents lets both views settle after showing, before the first step is compared.
        QCoreApplication::processEvents();
        DescribedFind &reference = *described.find;
        QPlainTextEdit &referencePreview = described.edit;

        // Both views place the cursor anew, and so show the same lines, once a
        // new keyword resets them or a start point is chosen; scrolling by
        // hand leaves them apart again.
        bool inStep = false;
        QString searched;
        for (const QString &step : script.split('|')) {
            const QString op = step.section(':', 0, 0);
            const QString argument = step.section(':', 1);
            QString message;
            QString expectedMessage;
            if (op == "scroll") {
                // Both previews get the same scroll value, taken as a fraction of the dialog
                // preview's maximum.
                const int value = int(argument.toDouble() * ui.preview->verticalScrollBar()->maximum());
                ui.preview->verticalScrollBar()->setValue(value);
                referencePreview.verticalScrollBar()->setValue(value);
            } else if (op == "go") {
                QTest::mouseClick(ui.go, Qt::LeftButton);
                QCOMPARE(dialog.result(), int(QDialog::Accepted));
                // After go the dialog has closed, so the checks below are skipped for that step.
                continue;
            } else if (!search(op, argument, ui, reference, &message, &expectedMessage)) {
                QFAIL(qPrintable("unknown step " + step));
            }
            QCoreApplication::processEvents();
            ui.preview->viewport()->repaint();

            const QByteArray where = step.toUtf8();
            // Messages, count, result offset and selection must match the reference after every
            // step.
            QVERIFY2(message == expectedMessage, where + ": " + message.toUtf8() + " / " + expectedMessage.toUtf8());
            QVERIFY2(ui.count->text() == QString::number(reference.count), where);
            QVERIFY2(dialog.getOffset() == reference.resultOffset, where);
            QVERIFY2(ui.selectionStart() == referencePreview.textCursor().selectionStart(), where);
            QVERIFY2(ui.selectionEnd() == referencePreview.textCursor().selectionEnd(), where);
            const QString typed = ui.keyword->text().trimmed();
            // inStep tracks whether both views were just placed anew. Scrolling clears it;
            // choosing a starting point, or searching with a keyword other than the last one
            // searched, sets it; any other step leaves it as it was.
            if (op == "scroll")
                inStep = false;
            else if (op == "begin" || op == "cur"
                     || (typed != searched && (op == "find" || op == "next" || op == "back" || op == "clear")))
                inStep = true;
            // searched takes the trimmed keyword after every step except key, so a key step counts
            // as a change only at the next search step.
            if (op != "key")
                searched = typed;
            const int top = visibleRange(ui.preview).first;
            const int referenceTop = visibleRange(&referencePreview).first;
            QVERIFY2(!inStep || top == referenceTop,
                     where + " shows " + QByteArray::number(top) + " / " + QByteArray::number(referenceTop));
            const auto range = visibleRange(ui.preview);
            // Only the visible range is compared, since the dialog paints only occurrences near
            // what is in view.
            QVERIFY2(extraHighlighted(ui.preview, range.first, range.second)
                         == formatHighlighted(&referencePreview, range.first, range.second),
                     where);
        }
    }

    // A preview holding a slice of a long book: every step selects, counts,
    // reports, shows and paints as the described method does with the whole
    // book, in positions of the book, while the slice moves to follow.
    void slicedPreviewBehavesLikeTheDescribedMethod_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("script");
        QTest::newRow("rare keyword, far steps")
            << 40000 << "key:needle|find|next|next|next|next|next|back|back|back|back|back|back|begin|find|next|"
                        "cur|next|back|key:NEEDLE IN|find|next|next|go";
        QTest::newRow("common keyword, scrolled away")
            << 2000 << "key:风起|find|next|scroll:0.8|next|back|scroll:0.05|key:needle|next|next|scroll:1|back|"
                       "key:Ab|find|scroll:0.5|next|back|begin|next|key:needle|cur|back|back";
        // A negative offset counts back from the end of the book.
        QTest::newRow("opened near the end") << -300 << "key:needle|back|find|next|back|scroll:0|next|key:a|find|back";
    }

    void slicedPreviewBehavesLikeTheDescribedMethod()
    {
        QFETCH(int, offset);
        QFETCH(QString, script);
        QString text = bookWithNeedles(4000, 21);
        // -300 opens 300 characters before the end.
        if (offset < 0)
            offset += text.size();
        const int sliceLength = 6000;
        // The book must be more than 15 slices long, so that the steps cross slices.
        QVERIFY(text.size() > 15 * sliceLength);

        FindDialog dialog(&text, offset);
        FindUi ui(dialog);
        auto *preview = qobject_cast<BookPreview *>(ui.preview);
        QVERIFY(preview);
        // The slice length is set before show, so the first load already uses it.
        preview->setSliceLength(sliceLength);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The preview holds only part of the book and scrolls with its own book scroll bar, while
        // the editor's own bar stays hidden.
        QVERIFY(!preview->holdsWholeBook());
        QVERIFY(preview->bookScrollBar()->isVisible());
        QVERIFY(!preview->verticalScrollBar()->isVisible());

        DescribedBeside described(text, offset, ui.preview);
        QVERIFY(QTest::qWaitForWindowExposed(&described.frame));
        QCoreApplication::processEvents();
        DescribedFind &reference = *described.find;
        QPlainTextEdit &referencePreview = described.edit;

        bool inStep = false;
        QString searched;
        for (const QString &step : script.split('|')) {
            const QString op = step.section(':', 0, 0);
            const QString argument = step.section(':', 1);
            QString message;
            QString expectedMessage;
            if (op == "scroll") {
                QScrollBar *bar = preview->bookScrollBar();
                bar->setValue(int(argument.toDouble() * bar->maximum()));
                // The book bar counts book positions and the reference bar its own units, so the
                // same fraction may show different lines, which is why inStep is cleared for this
                // step.
                referencePreview.verticalScrollBar()->setValue(
                    int(argument.toDouble() * referencePreview.verticalScrollBar()->maximum()));
            } else if (op == "go") {
                QTest::mouseClick(ui.go, Qt::LeftButton);
                QCOMPARE(dialog.result(), int(QDialog::Accepted));
                continue;
            } else if (!search(op, argument, ui, reference, &message, &expectedMessage)) {
                QFAIL(qPrintable("unknown step " + step));
            }
            QCoreApplication::processEvents();
            ui.preview->viewport()->repaint();

            const QByteArray where = step.toUtf8();
            QVERIFY2(message == expectedMessage, where + ": " + message.toUtf8() + " / " + expectedMessage.toUtf8());
            QVERIFY2(ui.count->text() == QString::number(reference.count), where);
            QVERIFY2(dialog.getOffset() == reference.resultOffset, where);
            // cursorStart and cursorEnd give the selection in book positions; the reference holds
            // the whole text with no \r, so its document positions equal book positions.
            QVERIFY2(preview->cursorStart() == referencePreview.textCursor().selectionStart(), where);
            QVERIFY2(preview->cursorEnd() == referencePreview.textCursor().selectionEnd(), where);
            // The document never holds more than one slice plus its final paragraph separator.
            QVERIFY2(preview->document()->characterCount() <= sliceLength + 1, where);
            const QString typed = ui.keyword->text().trimmed();
            if (op == "scroll")
                inStep = false;
            else if (op == "begin" || op == "cur" || (typed != searched && (op == "find" || op == "next" || op == "back")))
                inStep = true;
            if (op != "key")
                searched = typed;
            const auto range = preview->visibleRange();
            const int referenceTop = visibleRange(&referencePreview).first;
            QVERIFY2(!inStep || range.first == referenceTop,
                     where + " shows " + QByteArray::number(range.first) + " / " + QByteArray::number(referenceTop));
            QVERIFY2(slicedHighlighted(preview, range.first, range.second)
                         == formatHighlighted(&referencePreview, range.first, range.second),
                     where);
            // What shows is the book's own text at those positions.
            const QTextCursor shown = preview->cursorForPosition(QPoint(0, 0));
            // The top-left character must be the book's character at the first visible position; a
            // line feed may appear there as a line separator where the preview joins lines.
            QVERIFY2(preview->document()->characterAt(shown.position()) == text.at(range.first)
                         || (text.at(range.first) == '\n' && preview->document()->characterAt(shown.position()) == QChar::LineSeparator),
                     where);
        }
    }

    // Paging through a sliced preview with its scroll bar goes line by line
    // over every slice boundary, from the first line to the last and back,
    // and dragging the bar reaches any part of the book.
    void slicedPreviewScrollsThroughTheWholeBook()
    {
        QString text;
        for (int i = 0; i < 3000; ++i)
            text += QStringLiteral("line %1 of the book\n").arg(i, 4, 10, QLatin1Char('0'));
        FindDialog dialog(&text, 0);
        FindUi ui(dialog);
        auto *preview = qobject_cast<BookPreview *>(ui.preview);
        preview->setSliceLength(3000);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QScrollBar *bar = preview->bookScrollBar();
        // The bar's range is book positions, from 0 to the last character.
        QCOMPARE(bar->maximum(), text.size() - 1);

        // Each line is 22 characters: "line ", four digits, " of the book" and a line feed, so a
        // position divided by 22 gives its line number.
        const int lineLength = 22;
        const auto topLine = [&] { return preview->visibleRange().first / lineLength; };
        const auto bottomLine = [&] { return preview->visibleRange().second / lineLength; };
        QCOMPARE(topLine(), 0);
        QSet<int> slices;
        int pages = 0;
        while (bottomLine() < 2999) {
            const int top = topLine();
            const int bottom = bottomLine();
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            QCoreApplication::processEvents();
            // Each page step must move forward, but never past the line after the old bottom, so
            // no line is skipped.
            QVERIFY2(topLine() > top && topLine() <= bottom + 1,
                     qPrintable(QStringLiteral("%1-%2 then %3, slice %4-%5").arg(top).arg(bottom).arg(topLine())
                                    .arg(preview->sliceStart()).arg(preview->sliceEnd())));
            QCOMPARE(preview->visibleRange().first % lineLength, 0);
            // After each step the bar's value equals the first visible position, which starts a
            // line.
            QCOMPARE(bar->value(), preview->visibleRange().first);
            slices.insert(preview->sliceStart());
            // The counter ends the loop if paging stops moving.
            QVERIFY(++pages < 3000);
        }
        // 66000 characters in slices of 3000 must have passed through more than ten distinct slice
        // starts.
        QVERIFY(slices.size() > 10);
        while (topLine() > 0) {
            const int top = topLine();
            bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
            QCoreApplication::processEvents();
            // A single step back moves exactly one line, including across slice boundaries.
            QCOMPARE(topLine(), top - 1);
        }

        for (const int line : {1500, 2990, 7}) {
            bar->setValue(line * lineLength);
            QCoreApplication::processEvents();
            if (line < 2900)
                QCOMPARE(topLine(), line);
            else
                QVERIFY(preview->visibleRange().second >= text.size() - 1);
            const QTextCursor shown = preview->cursorForPosition(QPoint(0, 0));
            // The top-left document position must map back to the first visible book position.
            QCOMPARE(preview->toBook(shown.position()), preview->visibleRange().first);
        }
    }

    // A book far longer than the slice opens holding only the slice.
    void aLongBookOpensWithASlice()
    {
        QString text = QString("一行有个词在这里\n").repeated(200000);
        const int offset = text.size() / 2 + 4;
        FindDialog dialog(&text, offset);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        FindUi ui(dialog);
        auto *preview = qobject_cast<BookPreview *>(ui.preview);
        // Less than half of the book is loaded into the document.
        QVERIFY(preview->document()->characterCount() < text.size() / 2);
        QCOMPARE(preview->cursorStart(), offset);
        QCOMPARE(preview->toBook(ui.preview->textCursor().position()), offset);
        QVERIFY(preview->visibleRange().first <= offset && offset <= preview->visibleRange().second);
        ui.keyword->setText("词");
        QTest::mouseClick(ui.fromBegin, Qt::LeftButton);
        // Searching from the beginning must count all 200000 occurrences even though only a slice
        // is loaded.
        QCOMPARE(click(ui.find), QString());
        QCOMPARE(ui.count->text(), QStringLiteral("200000"));
        // The first occurrence is at 4, so a back from there must report the start.
        QCOMPARE(preview->cursorStart(), 4);
        QCOMPARE(click(ui.back), QStringLiteral("别点了，到头了"));
    }
};

QTEST_MAIN(TestFindDialog)
#include "tst_finddialog.moc"
