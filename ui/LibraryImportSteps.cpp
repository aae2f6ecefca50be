#include "ui/LibraryImportSteps.h"

#include "common/clsFilePath.h"
#include "common/vbnum.h"
#include "platform/diskname.h"
#include "platform/iofault.h"
#include "store/ctreebook.h"
#include "store/readResult.h"
#include "store/writeOutcome.h"
#include "ui/FilePaneDiskJob.h"
#include "ui/FolderWalk.h"
#include "ui/ImportSourceWait.h"
#include "ui/LibraryNodeMime.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ModPublic_passwords.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPointer>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {
QString failed(const std::exception &e)
{
    return QStringLiteral("导入失败: ") + QString::fromLocal8Bit(e.what());
}

// Restores the pointer on every way out.
struct BusyPointer
{
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
};

// The files of a batch whose commit failed at its sync: neither among those stored nor given up.
QString importInDoubtNote(const writeOutcome &done)
{
    const QString note = writeOutcome::inDoubtNote(done.inDoubt(), QStringLiteral("个文件"));
    return note.isEmpty() ? note : QStringLiteral(" ") + note;
}

// A user's name kept apart from the sentence around it, so that no character of it turns the sentence around.
QString isolatedName(const QString &name)
{
    return QChar(0x2068) + name + QChar(0x2069);
}

QString withoutTrailingSlashes(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// The path a dropped file URL names. Its percent-escapes are the file system's own bytes, which need not be
// UTF-8 (a name written in the ANSI code page): each name is read as a folder listing reads it, so the path
// reaches the same file again by its bytes.
QString importDroppedPath(const QUrl &url)
{
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) != 0)
        return url.toLocalFile();
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    QStringList names;
    for (const QByteArray &name : bytes.split('/'))
        names << platform::nameFromDisk(name);
    return names.join(QLatin1Char('/'));
}

// What the library reported it left out during one import ("未导入 <name>: why"), for the closing line: the
// panel's earlier lines are gone by then.
class ImportLeftOut
{
public:
    explicit ImportLeftOut(ctreebook &book)
    {
        m_listening = QObject::connect(&book, &ctreebook::showmsg,
                                       [this](qintptr &, const QString &line, bool &) { take(line); });
    }
    ~ImportLeftOut() { QObject::disconnect(m_listening); }
    ImportLeftOut(const ImportLeftOut &) = delete;
    ImportLeftOut &operator=(const ImportLeftOut &) = delete;

    // ", 未导入 1 项: <name> why" for one, else ", 未导入 N 项: why 2 个 (<name>, <name>: cause), why 1 个 (...)"
    // by kind of reason in the order met, each kind naming its first entries and its causes; a folder that went
    // away while it was imported (a disk pulled out) is said so. "" when nothing was left out.
    QString note() const
    {
        if (m_entries.isEmpty())
            return QString();
        QString text = QStringLiteral(", 未导入 %1 项: ").arg(m_entries.size());
        if (m_entries.size() == 1)
            return text + QLatin1Char('<') + isolatedName(m_entries.first().first) + QStringLiteral("> ") +
                   m_entries.first().second + wentAwayNote();
        struct Kind
        {
            QString name;
            int count = 0;
            QStringList shown;  // the first entries' names
            QStringList causes; // distinct, in the order met
        };
        QList<Kind> kinds;
        for (const auto &[name, why] : m_entries) {
            // "无法打开 (权限不够)" and "无法打开 (没有那个文件或目录)" are one kind, of two causes.
            const QString kind = kindOf(why);
            const QString cause = causeOf(why);
            auto at = std::find_if(kinds.begin(), kinds.end(), [&](const Kind &k) { return k.name == kind; });
            if (at == kinds.end()) {
                kinds.append(Kind{kind, 0, {}, {}});
                at = kinds.end() - 1;
            }
            ++at->count;
            if (at->shown.size() < kShownPerKind)
                at->shown << QLatin1Char('<') + isolatedName(name) + QLatin1Char('>');
            if (!cause.isEmpty() && !at->causes.contains(cause))
                at->causes << cause;
        }
        QStringList parts;
        for (const Kind &k : kinds) {
            QString part = k.name + QLatin1Char(' ') + QString::number(k.count) + QStringLiteral(" 个 (") +
                           k.shown.join(QStringLiteral(", ")) +
                           (k.count > k.shown.size() ? QStringLiteral(" 等") : QString());
            if (!k.causes.isEmpty())
                part += QStringLiteral(": ") + k.causes.join(QStringLiteral("; "));
            parts << part + QLatin1Char(')');
        }
        return text + parts.join(QStringLiteral(", ")) + wentAwayNote();
    }

private:
    void take(const QString &line)
    {
        static const QString head = QStringLiteral("未导入 <");
        static const QString tail = QStringLiteral(">: ");
        if (!line.startsWith(head))
            return;
        // A name may hold ">: ", a reason never does.
        const qsizetype end = line.lastIndexOf(tail);
        if (end < head.size())
            return;
        m_entries.append({line.mid(head.size(), end - head.size()), line.mid(end + tail.size())});
    }

    // Entries named for each kind of reason; the rest are counted.
    static constexpr int kShownPerKind = 3;

    // "无法打开 (权限不够)" → "无法打开"; "文件太大 (最大 2G)" → "文件太大".
    static QString kindOf(const QString &why)
    {
        return why.section(QStringLiteral(" ("), 0, 0).section(QStringLiteral(": "), 0, 0);
    }
    // "无法打开 (权限不够)" → "权限不够"; "" for a reason with no cause apart.
    static QString causeOf(const QString &why)
    {
        const qsizetype open = why.indexOf(QStringLiteral(" ("));
        if (open >= 0 && why.endsWith(QLatin1Char(')')))
            return why.mid(open + 2, why.size() - open - 3);
        const qsizetype colon = why.indexOf(QStringLiteral(": "));
        return colon >= 0 ? why.mid(colon + 2) : QString();
    }
    // A folder the import had listed and could then not read because it was gone, or its disk was: the reader
    // learns that the disk went away, not only that folders failed.
    QString wentAwayNote() const
    {
        static const QStringList gone = {platform::IoFault::reason(ENOENT), platform::IoFault::reason(ENODEV),
                                         platform::IoFault::reason(ENXIO), platform::IoFault::reason(ENOTCONN)};
        const bool wentAway = std::any_of(m_entries.begin(), m_entries.end(), [](const auto &entry) {
            return kindOf(entry.second) == QStringLiteral("无法读取目录") && gone.contains(causeOf(entry.second));
        });
        return wentAway ? QStringLiteral(" (导入中目录已不在，磁盘可能已被移除)") : QString();
    }

    QMetaObject::Connection m_listening;
    QList<std::pair<QString, QString>> m_entries;
};

// The window's wait for the sources' disk, given to the library for one import.
class ImportWaitGiven
{
public:
    ImportWaitGiven(ctreebook &book, importDiskWait *wait) : m_book(book) { m_book.setImportDiskWait(wait); }
    ~ImportWaitGiven() { m_book.setImportDiskWait(nullptr); }
    ImportWaitGiven(const ImportWaitGiven &) = delete;
    ImportWaitGiven &operator=(const ImportWaitGiven &) = delete;

private:
    ctreebook &m_book;
};

// The closing count line: the count, what was left out, and the batch whose save is not known.
QString importClosingLine(const QString &count, const ImportLeftOut &leftOut, const QString &doubt = QString())
{
    return count + leftOut.note() + QLatin1Char('.') + doubt;
}
} // namespace

LibraryImportSteps::LibraryImportSteps(ctreebook &book, QTreeWidget &tree, Status status, bool compress)
    : m_book(book), m_tree(tree), m_status(std::move(status)), m_compress(compress)
{}

LibraryImportSteps &LibraryImportSteps::withLook(Look look)
{
    m_look = std::move(look);
    return *this;
}

LibraryImportSteps &LibraryImportSteps::withSourceWait(QWidget *host, QWidget *area, Status say)
{
    m_waitHost = host;
    m_waitArea = area;
    m_waitSay = std::move(say);
    m_sourceWait = true;
    return *this;
}

QList<LibraryImportSteps::Source> LibraryImportSteps::lookHere(const QStringList &paths)
{
    QList<Source> found;
    for (const QString &path : paths) {
        Source source;
        struct stat st;
        const QByteArray disk = platform::pathOnDisk(path);
        if (disk.isEmpty()) {
            source.error = ENOENT;
        } else if (::stat(disk.constData(), &st) != 0) {
            source.error = errno;
        } else {
            source.kind = S_ISDIR(st.st_mode) ? Source::Kind::folder : Source::Kind::file;
        }
        found << source;
    }
    return found;
}

LibraryImportSteps::Look LibraryImportSteps::lookOnWorker(QWidget *host, QWidget *area,
                                                          std::function<void(const QString &)> say)
{
    using Sources = QList<LibraryImportSteps::Source>;
    return [host = QPointer<QWidget>(host), area = QPointer<QWidget>(area),
            say = std::move(say)](const QStringList &paths, bool walk) -> std::optional<Sources> {
        const QString waiting = QStringLiteral("正在查看要导入的文件…");
        FilePaneDiskJob job(host, area, say);
        const std::optional<std::optional<Sources>> looked = job.runSteps<std::optional<Sources>>(
            waiting, QStringLiteral("已查看 %1 项"),
            [paths, walk](FilePaneDiskJob::Steps &steps) -> std::optional<Sources> {
                Sources found;
                qint64 seen = 0;
                for (const QString &path : paths) {
                    if (steps.stopped())
                        return std::nullopt;
                    const LibraryImportSteps::Source source = LibraryImportSteps::lookHere({path}).value(0);
                    steps.count(++seen);
                    // The whole tree is walked here, so that a folder below that does not answer holds this wait;
                    // what cannot be read is left for the import to read and report.
                    if (walk && source.kind == LibraryImportSteps::Source::Kind::folder) {
                        const qint64 before = seen;
                        const FolderWalk::Totals totals = FolderWalk::totals(path, [&](qint64 n) {
                            steps.count(before + n);
                            return !steps.stopped();
                        });
                        if (totals.stopped)
                            return std::nullopt;
                        seen += totals.files + totals.folders;
                    }
                    found << source;
                }
                return found;
            });
        // A look stopped (by 中止, Esc or a close) imports nothing; one that could not start has said why.
        if (!looked && !job.stopped())
            return std::nullopt;
        if (!looked || !*looked) {
            if (say)
                say(QStringLiteral("导入已中止，没有导入任何文件（要导入的文件还没有查看完）。"));
            return std::nullopt;
        }
        return **looked;
    };
}

std::optional<QList<LibraryImportSteps::Source>> LibraryImportSteps::look(const QStringList &paths, bool walk) const
{
    if (m_look)
        return m_look(paths, walk);
    return lookHere(paths);
}

readResult<int32_t> LibraryImportSteps::targetOf(const QString &key) const
{
    auto id = static_cast<int32_t>(vb::Val(key));
    if (id <= 0)
        return readResult<int32_t>::none(0);
    const QTreeWidgetItem *node = LibraryTreeSink::of(&m_tree)->itemByKey(key);
    bool item = node && node->data(0, LibraryTreeSink::TagRole).toString() == QStringLiteral("nr");
    if (!node) {
        const readResult<bool> category = m_book.isPathResult(id);
        if (!category.ok())
            return readResult<int32_t>::failed(
                category.isFailed() ? category.reason() : QStringLiteral("记录已不在书库中"), 0);
        item = !category.value();
    }
    if (!item)
        return readResult<int32_t>::of(id);
    // An import aimed at an item goes into the item's category.
    const readResult<qint32> parent = m_book.pidByIDResult(id);
    if (parent.isFailed())
        return readResult<int32_t>::failed(parent.reason(), 0);
    if (!parent.ok() || parent.value() <= 0)
        return readResult<int32_t>::failed(QStringLiteral("记录已不在书库中"), 0);
    return readResult<int32_t>::of(parent.value());
}

bool LibraryImportSteps::unlockTarget(int32_t target)
{
    const ModPublic::PasswordStep step = ModPublic::unlockPathTo(m_book, target);
    if (step)
        return true;
    m_status(step.statusText());
    return false;
}

bool LibraryImportSteps::unlockReused(int32_t pid, const QString &folder)
{
    // The store finds them as its import will: the same listing of the folders' bytes, the same names, the
    // same look-ups; a folder named in the ANSI code page is no exception.
    const readResult<std::vector<qint32>> reused = m_book.importReusedCategories(folder, pid);
    if (reused.isFailed()) {
        // A category that could not be looked up may be a protected one.
        m_status(ModPublic::readFailureText(reused.reason()));
        return false;
    }
    for (const qint32 category : reused.value()) {
        if (!unlockTarget(category))
            return false;
    }
    return true;
}

void LibraryImportSteps::goTo(int32_t id)
{
    LibraryTreeSink *sink = LibraryTreeSink::of(&m_tree);
    if (const readResult<qint32> way = m_book.gotoSelectedIDResult(*sink, id); way.isFailed())
        m_status(ModPublic::unreadableText(ModPublic::shownTitle(m_book, id), way.reason()));
    if (QTreeWidgetItem *node = sink->itemByKey(ctreebook::recordKey(id))) {
        m_tree.setCurrentItem(node);
        m_tree.scrollToItem(node);
    }
}

bool LibraryImportSteps::importFolderTree(const QString &key, const QString &folder, bool asTop, bool asLink)
{
    return importFolderTreeLooked(key, folder, asTop, asLink, std::nullopt);
}

bool LibraryImportSteps::importFolderTreeLooked(const QString &key, const QString &folder, bool asTop, bool asLink,
                                                std::optional<Source> looked)
{
    std::optional<BusyPointer> busy(std::in_place);
    try {
        m_status(QString());
        m_book.setZed(m_compress);
        const QString path = withoutTrailingSlashes(folder);
        if (path.isEmpty()) {
            m_status(QStringLiteral("请选择目录."));
            return true;
        }
        if (!m_book.openOK()) {
            m_status(QStringLiteral("导入失败: ") + QStringLiteral("没有打开的书库"));
            return false;
        }
        // A target that cannot be read is no target: the import says why and stores nothing.
        const readResult<int32_t> aim =
            !asTop && static_cast<int32_t>(vb::Val(key)) != 0 ? targetOf(key) : readResult<int32_t>::of(1);
        const int32_t target = aim.partialValue();
        if (target <= 0) {
            m_status(QStringLiteral("导入失败: ") +
                     (aim.isFailed() ? aim.reason() : QStringLiteral("请选择要导入的书类.")));
            return false;
        }
        // A protected category that was not opened in this run asks for its password first.
        busy.reset();
        if (!unlockTarget(target))
            return false;
        // The folder is looked at (off the window thread where the window gives a look) before anything of it is
        // read here: a mount that does not answer holds the look, which the user can stop.
        if (!looked) {
            const std::optional<QList<Source>> found = look({path}, true);
            if (!found)
                return false;
            looked = found->value(0);
        }
        if (looked->kind != Source::Kind::folder) {
            // Nothing is made of a folder that could not be looked at: no empty category stands for it.
            m_status(QStringLiteral("导入失败: 无法读取目录<") + isolatedName(path) + QStringLiteral(">: ") +
                     (looked->kind == Source::Kind::file ? QStringLiteral("不是文件夹")
                                                         : platform::IoFault::reason(looked->error)));
            return false;
        }
        // From here on the folders are read on workers, in waits the window shows and the user can stop.
        std::optional<ImportSourceWait> sourceWait;
        if (m_sourceWait)
            sourceWait.emplace(m_waitHost, m_waitArea, m_waitSay);
        const ImportWaitGiven waitGiven(m_book, sourceWait ? &*sourceWait : nullptr);
        if (!unlockReused(target, path)) {
            if (sourceWait && !sourceWait->stoppedBy().isEmpty())
                m_status(sourceWait->stoppedBy() + QStringLiteral("，没有导入任何文件。"));
            return false;
        }
        busy.emplace();
        m_status(QStringLiteral("正在装入目录<") + path + QStringLiteral(">......"));
        const QString library = m_book.myDBName();
        QString importPath = path;
        const ImportLeftOut leftOut(m_book);
        const writeOutcome done = m_book.insertOrUpdateDirsOutcome(importPath, QStringLiteral("*"), target, asLink);
        const auto count = static_cast<int32_t>(done.count());
        const QString doubt = importInDoubtNote(done);
        // The library closed or replaced under the import: its category is in no library open now, and the
        // count is of the files its own file holds.
        if (done.interrupted() && (!m_book.openOK() || m_book.myDBName() != library)) {
            m_status(importClosingLine(QStringLiteral("导入没有完成: ") + done.reason() + QStringLiteral(", 共装入 ") +
                                           QString::number(count) + QStringLiteral(" 个文件"),
                                       leftOut, doubt));
            return false;
        }
        // The category keeps the folder name cut to the title width: it is found again under that title.
        const QString title = clsFilePath().GetFileName(path).left(m_book.btSize());
        const readResult<qint32> found = m_book.findPidBT(target, title, QString());
        if (found.isFailed()) {
            // The files are stored; only finding their category again failed: the count stays true.
            m_status(importClosingLine(QStringLiteral("获取数据错误: ") + found.reason() + QStringLiteral(", 共装入 ") +
                                           QString::number(count) + QStringLiteral(" 个文件"),
                                       leftOut, doubt));
            return false;
        }
        const int32_t category = found.value();
        // Files whose batch may stand are neither stored nor failed: nothing "failed" is said in front of them.
        if (category <= 0 && done.mayHaveStood()) {
            m_status(importClosingLine(QStringLiteral("导入没有完成: ") + done.reason() + QStringLiteral(", 共装入 ") +
                                           QString::number(count) + QStringLiteral(" 个文件"),
                                       leftOut, doubt));
            return false;
        }
        if (category <= 0) {
            m_status(QStringLiteral("导入失败: ") +
                     (!done.interrupted() ? QStringLiteral("找不到导入的书类<") + title + QStringLiteral(">")
                                          : done.reason()) +
                     doubt);
            return false;
        }
        m_book.addNode(*LibraryTreeSink::of(&m_tree), category, true, ctreebook::recordKey(target), title, false, -999);
        // The selection's own click text would cover the count: the count comes last.
        goTo(category);
        if (done.interrupted()) {
            // A disk that failed ends the import: the count is of the files stored before it.
            m_status(importClosingLine(QStringLiteral("导入没有完成: ") + done.reason() + QStringLiteral(", 共装入 ") +
                                           QString::number(count) + QStringLiteral(" 个文件"),
                                       leftOut, doubt));
            return false;
        }
        // A file or folder the library left out (a pipe, a category still closed) is counted here too.
        m_status(
            importClosingLine(QStringLiteral("共装入 ") + QString::number(count) + QStringLiteral(" 个文件"), leftOut));
        return true;
    } catch (const std::exception &e) {
        m_status(failed(e));
        return false;
    }
}

bool LibraryImportSteps::importFileList(const QString &key, const QStringList &paths, int count, bool asLink)
{
    return importFileListLooked(key, paths, count, asLink, false);
}

bool LibraryImportSteps::importFileListLooked(const QString &key, const QStringList &paths, int count, bool asLink,
                                              bool looked)
{
    try {
        m_status(QString());
        m_book.setZed(m_compress);
        if (key.isEmpty()) {
            m_status(QStringLiteral("请选择书库及要导入的类型."));
            return false;
        }
        std::optional<BusyPointer> busy(std::in_place);
        if (!m_book.openOK()) {
            m_status(QStringLiteral("导入失败: ") + QStringLiteral("没有打开的书库"));
            return false;
        }
        // A target that cannot be read is no target: the import says why and stores nothing.
        const readResult<int32_t> aim = targetOf(key);
        const int32_t target = aim.partialValue();
        if (target <= 0) {
            m_status(QStringLiteral("导入失败: ") +
                     (aim.isFailed() ? aim.reason() : QStringLiteral("请选择要导入的书类.")));
            return false;
        }
        busy.reset();
        if (!unlockTarget(target))
            return false;
        const int n = std::min<int>(count, static_cast<int>(paths.size()));
        // The files are looked at before they are read here: a mount that does not answer holds the look. What
        // the look could not have is read and reported by the import as any file that fails.
        if (!looked && !look(paths.mid(0, n), false))
            return false;
        busy.emplace();
        // The store stops the import once the library was closed or opened again (on this file or another).
        const quint64 opening = m_book.openLib().generation();
        const QString targetKey = ctreebook::recordKey(target);
        LibraryTreeSink *sink = LibraryTreeSink::of(&m_tree);
        clsFilePath files;
        int32_t lastId = 0;
        const auto beforeEach = [&](qsizetype i) {
            m_status(QStringLiteral("正在装入文件<") + paths.at(i) + QStringLiteral(">......"));
            return true;
        };
        // The item nodes join the tree batch by batch: a node added per file under an open category makes the
        // tree lay out all its rows again at every pump, which grows with the square of the count.
        const auto addCommitted = [&](const std::vector<ctreebook::importedFile> &made) {
            for (const auto &[id, path] : made) {
                m_book.addNode(*sink, id, false, targetKey, files.getFileTitleName(path, false), false, -999);
                lastId = id;
            }
        };
        const ImportLeftOut leftOut(m_book);
        std::optional<ImportSourceWait> sourceWait;
        if (m_sourceWait)
            sourceWait.emplace(m_waitHost, m_waitArea, m_waitSay);
        const ImportWaitGiven waitGiven(m_book, sourceWait ? &*sourceWait : nullptr);
        const writeOutcome done = m_book.insertFilesOutcome(target, paths.mid(0, n), asLink, beforeEach, addCommitted);
        const auto committed = static_cast<int32_t>(done.count());
        // Its nodes belong to a library no longer shown: the count is of the files its own file holds.
        if (const QString why = m_book.openLib().changedSince(opening); !why.isEmpty()) {
            m_status(importClosingLine(QStringLiteral("导入失败: ") + why + QStringLiteral(", 已装入 ") +
                                           QString::number(committed) + QStringLiteral(" 个文件"),
                                       leftOut));
            return false;
        }
        if (!done.complete()) {
            // A last batch that may stand is no failure: the import did not finish, and that batch is in doubt.
            m_status(importClosingLine(
                (done.mayHaveStood() ? QStringLiteral("导入没有完成: ") : QStringLiteral("导入失败: ")) +
                    done.reason() + QStringLiteral(", 已装入 ") + QString::number(committed) +
                    QStringLiteral(" 个文件"),
                leftOut, importInDoubtNote(done)));
            return false;
        }
        // With no item made there is nothing to go to: the count line stays.
        if (lastId > 0)
            goTo(lastId);
        // A run that stored nothing is no success, whatever it left out and why.
        m_status(importClosingLine(committed > 0 ? QStringLiteral("共 ") + QString::number(committed) +
                                                       QStringLiteral(" 个文件装入成功")
                                                 : QStringLiteral("没有文件装入"),
                                   leftOut));
        return true;
    } catch (const std::exception &e) {
        m_status(failed(e));
    }
    return false;
}

Qt::DropAction LibraryImportSteps::importDropAction(const QMimeData *data)
{
    if (!data || data->hasFormat(QString::fromLatin1(LibraryNodeMime::mimeType)))
        return Qt::IgnoreAction;
    if (data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        if (std::any_of(urls.begin(), urls.end(), [](const QUrl &url) { return url.isLocalFile(); }))
            return Qt::CopyAction;
    }
    return data->hasText() ? Qt::CopyAction : Qt::IgnoreAction;
}

Qt::DropAction LibraryImportSteps::importDrop(const QString &key, const QMimeData *data)
{
    if (!data)
        return Qt::IgnoreAction;
    // A library node (from another window or another run) is no file or folder.
    if (data->hasFormat(QString::fromLatin1(LibraryNodeMime::mimeType)))
        return Qt::IgnoreAction;
    if (data->hasUrls()) {
        QStringList dropped;
        for (const QUrl &url : data->urls()) {
            if (url.isLocalFile())
                dropped << importDroppedPath(url);
        }
        if (!dropped.isEmpty()) {
            // Every entry is looked at first, off the window thread where the window gives a look; a stopped look
            // imports nothing.
            const std::optional<QList<Source>> found = look(dropped, true);
            if (!found)
                return Qt::CopyAction;
            QStringList kept;
            for (qsizetype i = 0; i < dropped.size(); ++i) {
                const Source source = found->value(i);
                // A folder import moves the selection; the later entries still go where the drop was.
                if (source.kind == Source::Kind::folder)
                    importFolderTreeLooked(key, dropped.at(i), false, false, source);
                else
                    kept << dropped.at(i);
            }
            if (!kept.isEmpty())
                importFileListLooked(key, kept, static_cast<int>(kept.size()), false, true);
            return Qt::CopyAction;
        }
    }
    if (data->hasText()) {
        QString path = data->text().trimmed();
        if (path.startsWith(QStringLiteral("file://")))
            path = importDroppedPath(QUrl(path));
        // Only a full path names something on disk; any other text is dropped without effect.
        if (path.startsWith(QLatin1Char('/'))) {
            const std::optional<QList<Source>> found = look({path}, true);
            const Source source = found ? found->value(0) : Source();
            if (source.kind == Source::Kind::folder)
                importFolderTreeLooked(key, path, false, false, source);
            else if (source.kind == Source::Kind::file)
                importFileListLooked(key, {path}, 1, false, true);
        }
        return Qt::CopyAction;
    }
    return Qt::IgnoreAction;
}
