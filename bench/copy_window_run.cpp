// The copy window's batch copy timed alone, driven as a user drives it, for A/B runs in alternating pairs against
// another build (bench/copy-window-compare.sh):
//   copy-window-run make <folder> [items=92] [KB=1510]
//       makes <folder>/source.mdb, one category 书 of that many items of random bytes (stored as they are: about
//       139 MB for the defaults), and <folder>/small.mdb, a small library of a category and three texts
//   copy-window-run copy <source.mdb> <target.mdb>
//       the main window on the source, its command 书库对拷, the target loaded into pane 2, a mouse press on 书 in
//       pane 1 and on the root in pane 2, then the menu 操作's 复制选定对象: everything below 书 copied into the
//       target (which grows: copy a fresh one in before each run)
//   copy-window-run merge <source.mdb> <target.mdb>
//       the same with 合并到对方书库: the whole source library copied into the target
//   copy-window-run copy-in|merge-in <source.mdb> <target.mdb>
//       the same with the main window on the target and the source loaded into pane 2
//   copy-window-run drop <source.mdb> <target.mdb>
//       书 dragged from pane 1 and dropped on the root of pane 2 (the drop's events as the platform sends them)
//   copy-window-run move|move-in <source.mdb> <target.mdb>
//       the same as copy and copy-in with 移动选定对象: the copy, its read-back, the question (answered 是) and the
//       source's delete (copy a fresh source in before each run too)
// COPY_WINDOW_SCREEN=1 shows the windows on the display $DISPLAY names (a real X server with its window manager)
// instead of offscreen.
// Prints "<command> seconds S cpu C status <the pane's status line>": the command's own wall and processor time
// (user and system, every thread), not the start's.
#include "common/MessageBox.h"
#include "manager/FormZelvaneManager.h"
#include "manager/ModUIMain.h"
#include "manager/tools/Form书库对拷.h"
#include "platform/apppath.h"
#include "store/ctreebook.h"
#include "ui/LibraryNodeMime.h"
#include "ui/LibraryTreeSink.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

namespace {
// The process's processor time so far, user and system, in seconds.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int copyWindowMake(const QString &folder, int items, int kb)
{
    QDir().mkpath(folder);
    const QString source = folder + QStringLiteral("/source.mdb");
    const QString small = folder + QStringLiteral("/small.mdb");
    QFile::remove(source);
    QFile::remove(small);
    ctreebook book;
    if (!book.createBookMDB(source) || !book.openDB(source))
        return 2;
    const qint32 category = book.insertPathBT(QStringLiteral("书"), 1, 0);
    QRandomGenerator rng(20261217);
    QByteArray bytes(kb * 1024, '\0');
    for (int i = 0; i < items; ++i) {
        rng.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        // Of a type the library stores as it is: random bytes would not shrink anyway. Stored from memory, as a
        // paste does: the file import reads its files ahead inside a window's command.
        const QString title = QStringLiteral("第%1册.pdf").arg(i + 1, 3, 10, QChar('0'));
        QByteArray content = bytes;
        if (book.insertOrUpdateBin(category, title, content, int(content.size()), QStringLiteral("pdf"), 0) <= 0) {
            std::fprintf(stderr, "cannot store %s: %s\n", title.toLocal8Bit().constData(),
                         book.lastError().toLocal8Bit().constData());
            return 2;
        }
    }
    book.closeDB();
    if (!book.createBookMDB(small) || !book.openDB(small))
        return 2;
    const qint32 notes = book.insertPathBT(QStringLiteral("笔记"), 1, 0);
    for (int i = 0; i < 3; ++i)
        book.insertText(notes, QStringLiteral("笔记%1").arg(i + 1), QString(3000, QChar(u'记')), 0);
    book.closeDB();
    std::printf("made %s (%d items of %d KB) and %s\n", source.toLocal8Bit().constData(), items, kb,
                small.toLocal8Bit().constData());
    return 0;
}

// Shows the record in the pane's tree and presses it with the mouse, as a user picks it.
bool pressRecord(Form书库对拷 &form, QTreeWidget *tree, qint32 id)
{
    ctreebook *book = form.bookOf(tree);
    if (!book)
        return false;
    book->gotoSelectedID(*LibraryTreeSink::of(tree), id);
    QTreeWidgetItem *node = LibraryTreeSink::of(tree)->itemByKey(ctreebook::recordKey(id));
    if (!node)
        return false;
    tree->scrollToItem(node);
    const QPoint at = tree->visualItemRect(node).center();
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    return form.currTvw() == tree && tree->currentItem() == node;
}

qint32 firstCategory(const QString &path)
{
    ctreebook book;
    if (!book.openDBReadOnly(path))
        return 0;
    std::vector<qint32> ids;
    const qint32 n = book.getSubID(1, ids).value();
    const qint32 id = n >= 1 && ids.size() > 1 ? ids[1] : 0;
    book.closeDB();
    return id;
}

int copyWindowRun(const QString &command, const QString &source, const QString &target)
{
    const qint32 category = firstCategory(source);
    if (category <= 0) {
        std::fprintf(stderr, "no category in %s\n", source.toLocal8Bit().constData());
        return 2;
    }
    // "-in": the main window holds the target, and the source is loaded into pane 2.
    const bool in = command.endsWith(QLatin1String("-in"));
    const bool merge = command.startsWith(QLatin1String("merge"));
    const bool move = command.startsWith(QLatin1String("move"));
    const QString mainFile = QFileInfo(in ? target : source).absoluteFilePath();
    const QString otherFile = QFileInfo(in ? source : target).absoluteFilePath();
    // A program folder of the run's own, its settings and log empty, unless COPY_WINDOW_APPDIR names one to
    // keep (the settings a user's earlier runs left).
    QTemporaryDir appDir;
    const QString kept = QString::fromLocal8Bit(qgetenv("COPY_WINDOW_APPDIR"));
    platform::setAppPath(kept.isEmpty() ? appDir.path() : kept);
    ModUI::prepareProcess();
    auto main = std::make_unique<FormZelvaneManager>();
    main->resize(1000, 700);
    main->show();
    main->formLoad(mainFile);
    QApplication::processEvents();
    QAction *open = main->findChild<QAction *>(QStringLiteral("menu_书库对拷"));
    if (!open)
        return 2;
    open->trigger();
    QApplication::processEvents();
    // The window declares no meta-object of its own: found by its name.
    auto *form = dynamic_cast<Form书库对拷 *>(main->findChild<QMainWindow *>(QStringLiteral("Form书库对拷")));
    if (!form || !form->loadLibraryIntoPane(otherFile, 2))
        return 2;
    QApplication::processEvents();
    QTreeWidget *from = in ? form->tvw2 : form->tvw1;
    QTreeWidget *into = in ? form->tvw1 : form->tvw2;
    // 复制选定对象 copies the other pane's record into the current pane's; 合并 copies the current pane's library.
    if (!pressRecord(*form, from, category) || (!merge && !pressRecord(*form, into, 1))) {
        std::fprintf(stderr, "could not press the records\n");
        return 2;
    }
    QAction *run = form->pmenu->findChild<QAction *>(merge  ? QStringLiteral("menu_合并到对方书库")
                                                     : move ? QStringLiteral("menu_移动选定对象")
                                                            : QStringLiteral("menu复制选定对象"));
    if (!run)
        return 2;
    // "drop": the category dragged from pane 1 and dropped on pane 2's root, as the platform delivers a drag that
    // this window started (the drag's own loop is the platform's and is not run here).
    const bool drop = command == QLatin1String("drop");
    std::unique_ptr<QMimeData> data(drop ? LibraryNodeMime::make(form->bookOf(from)->myDBName(), category) : nullptr);
    QTreeWidgetItem *root = LibraryTreeSink::of(into)->itemByKey(ctreebook::recordKey(1));
    const QPoint at = root ? into->visualItemRect(root).center() : QPoint();
    QElapsedTimer clock;
    const double cpu = cpuSeconds();
    clock.start();
    if (drop) {
        form->setDragTvw(from);
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(at, offered, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(into->viewport(), &enter);
        QDragMoveEvent move(at, offered, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(into->viewport(), &move);
        QDropEvent dropped(QPointF(at), offered, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(into->viewport(), &dropped);
        form->setDragTvw(nullptr);
    } else {
        // The move's question whether to delete the source is answered 是.
        if (move)
            MessageBox::setNextAnswer(MessageBox::vbYes);
        run->trigger();
    }
    QApplication::processEvents();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    std::printf("%s seconds %.3f cpu %.3f status %s\n", command.toLocal8Bit().constData(), seconds, cpuSeconds() - cpu,
                form->panelText(form->paneOf(merge ? from : into)).toLocal8Bit().constData());
    form->close();
    QApplication::processEvents();
    main.reset();
    platform::setAppPath(QString());
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    if (qgetenv("COPY_WINDOW_SCREEN") != "1")
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if ((args.size() >= 2 && args.size() <= 4) && args[0] == QLatin1String("make"))
        return copyWindowMake(args[1], args.size() > 2 ? args[2].toInt() : 92,
                              args.size() > 3 ? args[3].toInt() : 1510);
    if (args.size() == 3 && QStringList{QStringLiteral("copy"), QStringLiteral("merge"), QStringLiteral("copy-in"),
                                        QStringLiteral("merge-in"), QStringLiteral("drop"), QStringLiteral("move"),
                                        QStringLiteral("move-in")}
                                .contains(args[0]))
        return copyWindowRun(args[0], args[1], args[2]);
    std::fprintf(stderr,
                 "usage: copy-window-run make <folder> [items] [KB] | copy|merge|copy-in|merge-in|drop|move|move-in "
                 "<source.mdb> <target.mdb>\n");
    return 2;
}
