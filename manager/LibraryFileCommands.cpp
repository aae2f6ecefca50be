#include "manager/LibraryFileCommands.h"

#include "common/clsFilePath.h"
#include "common/gui/CommonDialog.h"
#include "common/vbnum.h"
#include "common/vbstring.h"
#include "manager/FormZelvaneManager.h"
#include "platform/apppath.h"
#include "store/ctreebook.h"
#include "store/readResult.h"
#include "store/writeOutcome.h"
#include "ui/LibraryTreeSink.h"
#include "ui/LongCommand.h"
#include "ui/ModPublicMain.h"
#include "ui/ModPublic_passwords.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTreeWidget>

#include <optional>

namespace LibraryFileCommands {
const QStringList personalCategories = {QStringLiteral("我的文档"),     QStringLiteral("我的照片"),
                                        QStringLiteral("我的音乐"),     QStringLiteral("我的工作资料"),
                                        QStringLiteral("我的生活资料"), QStringLiteral("我的图书")};

namespace {
const QString kFilter = QStringLiteral("书库文件(mdb)|*.mdb");

// The chosen save name; the store asks its own overwrite question, and a copy replaces without one.
QString askSaveName(FormZelvaneManager *w, const QString &title, const QString &startPath)
{
    return clsFilePath().getAfile(w, title, false, startPath, kFilter, true);
}

// The file behind a path, links resolved; the path itself for a file that does not exist yet.
QString canonicalOf(const QString &path)
{
    const QFileInfo fi(path);
    const QString canonical = fi.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString folder = QFileInfo(fi.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? fi.absoluteFilePath() : folder + QLatin1Char('/') + fi.fileName();
}

// Where the user keeps files (the work folder first), else the program folder; looked at inside w's wait, whose
// line is panel 1. Nothing when the user stopped that wait.
std::optional<QString> proposedFolder(FormZelvaneManager *w, const QStringList &preferred)
{
    const std::optional<QString> folder = ModPublic::userFilesFolder(preferred, w, w->client ? w->client : w,
                                                                     [w](const QString &text) { w->showmsg(text, 1); });
    if (!folder)
        return std::nullopt;
    return folder->isEmpty() ? clsFilePath().justPath(platform::appPath()) : *folder;
}

// A personal library is proposed in the work folder, else the user's documents folder (or home).
std::optional<QString> personalLibraryFolder(FormZelvaneManager *w)
{
    return proposedFolder(w, {ModPublic::workPath()});
}

// A new library starts where the user keeps files: the work folder, else the current or last library's folder,
// else the documents folder (or home); never the folder the program was started from.
std::optional<QString> newLibraryFolder(FormZelvaneManager *w)
{
    const QString last = w->currDB().isEmpty() ? w->historyList().value(0) : w->currDB();
    return proposedFolder(w, {ModPublic::workPath(), last});
}

void openCreated(FormZelvaneManager *w, const QString &file)
{
    w->addHistory(file);
    w->rebuildHistoryMenu();
    w->openLibrary(file);
}
} // namespace

QString createNewLibrary(FormZelvaneManager *w)
{
    try {
        const std::optional<QString> folder = newLibraryFolder(w);
        if (!folder)
            return QString();
        const QString file = askSaveName(w, QStringLiteral("请输入书库数据库文件名"), *folder);
        if (file.isEmpty())
            return QString();
        const writeOutcome made = w->cbooks()->createBookMDBOutcome(file, QStringLiteral("tree"), QStringLiteral("nr"),
                                                                    QStringLiteral("建立新书库"));
        // A creation refused without a store error (the user kept the file there) has no reason to name.
        const QString why = made.complete() || w->cbooks()->lastError().isEmpty() ? QString() : made.reason();
        w->showmsg(made.told(QStringLiteral("书库<") + file + QStringLiteral(">建立成功!"),
                             QStringLiteral("书库<") + file +
                                 (why.isEmpty() ? QStringLiteral(">建立失败!") : QStringLiteral(">建立失败: ") + why),
                             QStringLiteral("书库<") + file + u'>', QStringLiteral("建立")),
                   0);
        // One that may stand is not opened: its name may not survive a crash.
        if (!made.complete())
            return QString();
        openCreated(w, file);
        return file;
    } catch (const std::exception &e) {
        w->showmsg(QStringLiteral("书库建立失败：") + QString::fromUtf8(e.what()), 0);
        return QString();
    }
}

void newPersonalLibrary(FormZelvaneManager *w)
{
    try {
        // The name is proposed too, existing or not: the store asks before it replaces a file.
        CommonDialog::FileRequest request;
        request.title = QStringLiteral("请输入个人资料库文件名");
        request.open = false;
        const std::optional<QString> folder = personalLibraryFolder(w);
        if (!folder)
            return;
        request.folder = *folder;
        request.fileName = QStringLiteral("个人资料库");
        request.nameFilters = {QStringLiteral("书库文件(mdb) (*.mdb)"), QStringLiteral("所有文件 (*)")};
        request.defaultSuffix = QStringLiteral("mdb");
        const QString file = vb::Trim(CommonDialog::askFile(w, request));
        if (file.isEmpty())
            return;
        // The library, its root row (written by its first open) and its categories are one making: the first write
        // that did not stand is what is said, with its reason; one that may stand is in doubt like the creation.
        writeOutcome made = w->cbooks()->createBookMDBOutcome(file, QStringLiteral("tree"), QStringLiteral("nr"),
                                                              QStringLiteral("新建个人资料库"));
        // A creation refused without a store error (the user kept the file there) has no reason to name.
        QString why = made.complete() || w->cbooks()->lastError().isEmpty() ? QString() : made.reason();
        if (made.complete()) {
            ctreebook personal;
            made = personal.openDBOutcome(file);
            for (const QString &title : personalCategories) {
                if (!made.complete())
                    break;
                qint32 id = 0;
                made = personal.insertPathBTOutcome(title, 1, 32, id);
            }
            personal.closeDB();
            why = made.reason();
        }
        const QString what = QStringLiteral("个人资料库<") + file + u'>';
        w->showmsg(made.told(what + QStringLiteral("建立成功!"),
                             what + (why.isEmpty() ? QStringLiteral("建立失败!") : QStringLiteral("建立失败: ") + why),
                             what, QStringLiteral("建立")),
                   0);
        if (!made.complete())
            return;
        openCreated(w, file);
    } catch (const std::exception &e) {
        w->showmsg(QStringLiteral("个人资料库建立失败：") + QString::fromUtf8(e.what()), 0);
    }
}

void copyCurrentLibrary(FormZelvaneManager *w)
{
    try {
        const QString file = askSaveName(w, QStringLiteral("请选择书库数据库文件名"), ModPublic::workPath());
        if (file.isEmpty())
            return;
        ctreebook *book = w->cbooks();
        // The copy empties the target before it fills it: onto its own file it would empty the library.
        if (book->openOK() && canonicalOf(file) == canonicalOf(book->myDBName())) {
            w->showmsg(QStringLiteral("新书库<") + file + QStringLiteral(">就是当前书库, 不能复制到自身!"), 0);
            return;
        }
        LongCommand command(w);
        const writeOutcome done = book->dupicateDBOutcome(file, QStringLiteral("tree"), QStringLiteral("nr"));
        w->showmsg(done.told(QStringLiteral("新书库<") + file + QStringLiteral(">复制成功!"),
                             QStringLiteral("新书库<") + file + QStringLiteral(">复制失败: ") + done.reason(),
                             QStringLiteral("新书库<") + file + u'>', QStringLiteral("复制完成")),
                   0);
    } catch (const std::exception &e) {
        w->showmsg(QStringLiteral("书库复制失败：") + QString::fromUtf8(e.what()), 0);
    }
}

void recomputeCategorySize(FormZelvaneManager *w)
{
    try {
        QTreeWidgetItem *node = w->tvw1->currentItem();
        if (!node || !w->cbooks()->openOK())
            return;
        const auto id = static_cast<qint32>(vb::Val(node->data(0, LibraryTreeSink::KeyRole).toString()));
        // A size is a fact about the content below the category: it is not read without its password.
        if (const ModPublic::PasswordStep step = ModPublic::unlockPathTo(*w->cbooks(), id); !step) {
            w->showmsg(step.statusText(), 1);
            return;
        }
        const readResult<qint32> total = w->cbooks()->sizePidResult(id, true);
        // A total that could not be read is neither shown nor stored: the one stored stays.
        if (total.isFailed()) {
            w->showmsg(QStringLiteral("大小计算出错：") + total.reason(), 0);
            return;
        }
        const qint32 size = total.value();
        // 0 is stored as well: a category emptied since keeps no stale total.
        const writeOutcome saved = w->cbooks()->changeSizeOutcome(id, size);
        if (!saved.complete()) {
            w->showmsg(
                saved.told(QString(), QStringLiteral("新大小保存失败：") + saved.reason(), QStringLiteral("新大小")),
                0);
            return;
        }
        w->showmsg(QStringLiteral("新大小为: ") + clsFilePath().lenKstr(size, false), 0);
    } catch (const std::exception &e) {
        w->showmsg(QStringLiteral("大小计算出错：") + QString::fromUtf8(e.what()), 0);
    }
}

void install(FormZelvaneManager *w)
{
    const auto hook = [w](const QString &name, auto command) {
        if (QAction *action = w->findChild<QAction *>(name)) {
            action->setEnabled(true);
            QObject::connect(action, &QAction::triggered, w, [w, command] { command(w); });
        }
    };
    hook(QStringLiteral("menu_建立新书库"), [](FormZelvaneManager *f) { createNewLibrary(f); });
    hook(QStringLiteral("menu_新建个人资料库"), newPersonalLibrary);
    hook(QStringLiteral("menu_复制当前书库"), copyCurrentLibrary);
    hook(QStringLiteral("menu_重新计算类大小"), recomputeCategorySize);
}
} // namespace LibraryFileCommands
