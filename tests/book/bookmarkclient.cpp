#include "book/book.h"
#include "book/bookmarkwriter.h"

#include <QCoreApplication>
#include <QTextStream>

// A second reader of a book, run as a process of its own (and, for the
// permission tests, as a user without rights): each command opens the book,
// makes its change and ends, printing what the book said.
//
//   bookmarkclient open BOOK
//   bookmarkclient turn BOOK OFFSET
//   bookmarkclient add BOOK OFFSET [TIMES]
//   bookmarkclient delete BOOK OFFSET
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    if (args.size() < 3)
        return 2;
    const QString command = args.at(1);
    const int offset = args.value(3).toInt();
    int status = 0;
    {
        Book book;
        QObject::connect(&book, &Book::bookmarkProblem,
                         [&out](const QString &message) { out << "notice " << message << '\n'; });
        if (!book.open(args.at(2))) {
            out << "not opened " << book.openError() << '\n';
            return 1;
        }
        if (command == QLatin1String("turn")) {
            book.setDefaultOffset(offset);
        } else if (command == QLatin1String("add")) {
            const int times = qMax(1, args.value(4).toInt());
            for (int i = 0; i < times; ++i) {
                if (!book.addBookmark(offset + i, false)) {
                    out << "not added " << book.bookmarkError() << '\n';
                    status = 1;
                    break;
                }
            }
            if (status == 0)
                out << "added\n";
        } else if (command == QLatin1String("delete")) {
            int index = -1;
            for (int i = 1; i < book.getBookmarks()->size(); ++i) {
                if (book.getBookmarks()->at(i).getOffset() == offset)
                    index = i;
            }
            if (!book.deleteBookmark(index))
                status = 1;
        }
        BookmarkWriter::instance().flush();
        // Failures of the background writer arrive as queued signals.
        QCoreApplication::processEvents();
        out << "place " << book.getDefaultOffset() << '\n';
    }
    return status;
}
