#pragma once
// The making of a library file at a name the user chose (a new library, filled or typed as its command asks, or a
// copy of the open library) with its disk work on workers inside the window's wait (ui/FilePaneDiskJob): a
// look at the name that answers at once runs no message, a longer one and the making itself wait visibly with
// their seconds and 中止 (Esc, a close of the window), and the window repaints. The question before a file is
// replaced is asked between the two, on the window's thread. The new file gets a connection of its own on the
// worker; the open library's own stays with the window. A stopped run puts nothing at the name unless it had
// already passed its rename (then the file may stand, and is said so); what it made is removed by the run itself,
// once the disk answers. Meanwhile the process keeps off the name (dao::HeldFiles::Making).
#include "store/libraryCreation.h"
#include "store/writeOutcome.h"

#include <QString>

#include <functional>

class QWidget;
class ctreebook;

class LibraryCreateWait
{
public:
    struct Answer
    {
        writeOutcome made;    // done, failed, or may stand
        QString why;          // the reason to name for a failure; "" when the user kept the file there
        bool stopped = false; // the user stopped it (nothing stands, unless `made` may stand)
    };

    // host: the window the wait runs in; area: where its 中止 shows; say: the wait's status line.
    LibraryCreateWait(QWidget *host, QWidget *area, std::function<void(const QString &)> say);

    // The question before a file at the name is replaced: its words after the name, and its caption.
    struct ReplaceQuestion
    {
        QString words;   // "": " 存在. 要覆盖吗?"
        QString caption; // "": the run's title
    };

    // A new empty library at `file`, its titles `btSize` wide, filled by `fill` before it takes its name.
    // `title` is the caption of its boxes (the refusal of a held file, the question before replacing one). A name
    // `refuse` refuses is refused with its reason, before any question.
    Answer create(const QString &file, const QString &title, int btSize, const libraryCreation::Fill &fill = {},
                  const libraryCreation::Refusal &refuse = {}, const ReplaceQuestion &question = {});
    // `file` made a copy of the library open in `book` (read on its own connection on the worker).
    Answer copy(ctreebook &book, const QString &file);

    // Tests: runs on the worker before the making or the copy (never before the look at the name), so that a test
    // can hold it there as a disk that stops answering would; {} ends.
    static void setBeforeMaking(std::function<void()> hook);

private:
    Answer failed(const QString &why) const;

    QWidget *m_host;
    QWidget *m_area;
    std::function<void(const QString &)> m_say;
};
