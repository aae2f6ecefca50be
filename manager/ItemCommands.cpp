#include "manager/ItemCommands.h"

#include "common/MessageBox.h"
#include "common/clsFilePath.h"
#include "common/gui/InputBox.h"
#include "manager/FileCommands.h"
#include "manager/FilePane.h"
#include "manager/StoreReport.h"
#include "store/ctreebook.h"
#include "store/libraryExporter.h"
#include "store/libraryRecords.h"
#include "store/libraryTextBatch.h"
#include "store/libraryViews.h"
#include "store/readResult.h"
#include "store/writeOutcome.h"
#include "ui/FilePaneDiskJob.h"
#include "ui/ImportSourceWait.h"
#include "ui/LibraryTreeSink.h"
#include "ui/LongCommand.h"
#include "ui/ModPublic_passwords.h"
#include "ui/WaitCursor.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTreeWidget>

#include <algorithm>
#include <optional>

namespace {
// Why a file cannot be taken as an item's content, when the file itself is the cause; "" otherwise. On a worker:
// the file is the user's.
QString unreadableFileReason(const QString &file)
{
    const QFileInfo fi(file);
    if (!fi.exists())
        return QStringLiteral("找不到文件 <") + file + QStringLiteral(">");
    if (!fi.isFile())
        return QStringLiteral("<") + file + QStringLiteral("> 不是文件");
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("不能读取文件 <") + file + QStringLiteral(">");
    if (f.size() == 0)
        return QStringLiteral("<") + file + QStringLiteral("> 是空文件");
    return QString();
}

int32_t idOfKey(const QString &key)
{
    int i = 0;
    while (i < key.size() && key.at(i).isDigit())
        ++i;
    return key.left(i).toInt();
}
} // namespace

ItemCommands::ItemCommands(ctreebook &book, QTreeWidget *tvw1, FilePane &pane, QWidget *dialogParent)
    : m_book(book), m_tvw1(tvw1), m_pane(pane), m_parent(dialogParent)
{}

void ItemCommands::status(const QString &text, int mode)
{
    if (showmsg)
        showmsg(text, mode);
}

int32_t ItemCommands::idOf(const QTreeWidgetItem *node)
{
    return node ? idOfKey(node->data(0, LibraryTreeSink::KeyRole).toString()) : 0;
}

QString ItemCommands::tagOf(const QTreeWidgetItem *node)
{
    return node ? node->data(0, LibraryTreeSink::TagRole).toString() : QString();
}

QByteArray ItemCommands::templateBytes(const QString &format)
{
    const QString f = format.toLower();
    QString name;
    if (f == QLatin1String("doc"))
        name = QStringLiteral(":/office/149.doc");
    else if (f == QLatin1String("xls"))
        name = QStringLiteral(":/office/150.xls");
    else if (f == QLatin1String("ppt"))
        name = QStringLiteral(":/office/151.ppt");
    else
        return {};
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ModPublic::PasswordStep ItemCommands::unlockSubtree(int32_t id, bool subtree)
{
    if (unlockPath) {
        const bool open = unlockPath(id) && (!subtree || ModPublic::unlockBelow(m_book, id, true, nullptr, unlockPath));
        return open ? ModPublic::PasswordStep::open() : ModPublic::PasswordStep{};
    }
    return subtree ? ModPublic::unlockPathAndBelow(m_book, id, true) : ModPublic::unlockPathTo(m_book, id);
}

void ItemCommands::createDocumentItem(const QString &format)
{
    QTreeWidgetItem *node = m_tvw1 ? m_tvw1->currentItem() : nullptr;
    if (!node) {
        status(QStringLiteral("错误：没有选定的书类"));
        return;
    }
    if (m_lastDocName.isEmpty())
        m_lastDocName = node->text(0);
    if (tagOf(node) == QLatin1String("nr") && node->parent())
        node = node->parent();
    const int32_t pid = idOf(node);
    const QString name =
        InputBox::ask(m_parent, QStringLiteral("请输入文档名称"), QStringLiteral("提示"), m_lastDocName);
    if (name.isEmpty())
        return;
    m_lastDocName = name;
    const readResult<qint32> existing = m_book.findPidBT(pid, name, format);
    if (existing.isFailed()) {
        status(QStringLiteral("获取数据错误: ") + existing.reason());
        return;
    }
    if (existing.ok()) {
        status(name + QStringLiteral(" 已经存在，不能创建！"));
        return;
    }
    const QString what = QStringLiteral("文档<") + name + u'>';
    // An office document starts as the empty document of its kind, written with the item in one commit.
    const QByteArray empty = clsFilePath().isDocLiked(format) ? templateBytes(format) : QByteArray();
    if (clsFilePath().isDocLiked(format) && empty.isEmpty()) {
        status(what + QStringLiteral("建立失败: 没有空文档模板"));
        return;
    }
    int32_t id = 0;
    const writeOutcome made = m_book.insertNRBTOutcome(name, pid, format, 0, id, empty);
    // Only a document that stands whole is shown: the tree would otherwise hold an item the file may not.
    if (!made.complete()) {
        status(made.told(QString(), what + QStringLiteral("建立失败: ") + made.reason(), what, QStringLiteral("建立")));
        return;
    }
    LibraryTreeSink *sink = LibraryTreeSink::of(m_tvw1);
    libraryViews(m_book).addNode(*sink, id, false, ctreebook::recordKey(pid), name, false, viewsinks::noColour);
    if (QTreeWidgetItem *added = sink->itemByKey(ctreebook::recordKey(id))) {
        m_tvw1->setCurrentItem(added);
        m_tvw1->scrollToItem(added);
        if (treeClicked)
            treeClicked();
    }
}

void ItemCommands::exportToFolder(const QString &key, QTreeWidgetItem *folderNode)
{
    WaitCursor wait;
    const int32_t id = idOfKey(key);
    QTreeWidgetItem *node = m_tvw1 ? LibraryTreeSink::of(m_tvw1)->itemByKey(key) : nullptr;
    const QString text = node ? node->text(0) : QString();
    const QString failed = QStringLiteral("项目<") + text + QStringLiteral(">导出失败!");
    if (!node || id < 1) {
        status(failed);
        return;
    }
    QString folder = folderNode ? folderNode->data(0, LibraryTreeSink::TagRole).toString() : QString();
    if (folder.isEmpty()) {
        status(QStringLiteral("请先选择导出所在目录."));
        return;
    }
    // The target is looked at, and written, at its disk: one that does not answer holds the command's wait (its
    // seconds, 中止, Esc), never the window. 中止 shows at the library tree's bottom right.
    const auto say = [this](const QString &line) { status(line); };
    FilePaneDiskJob look(m_parent, m_tvw1, say);
    const std::optional<bool> there =
        look.run<bool>(QStringLiteral("正在查看目录<") + QChar(0x2068) + folder + QChar(0x2069) + QStringLiteral(">…"),
                       [folder] { return clsFilePath().pathExist(folder); });
    if (!there)
        return; // the wait's line says why
    if (!*there) {
        status(QStringLiteral("请先选择导出所在目录."));
        return;
    }
    const QString tag = tagOf(node);
    const bool category = tag == QLatin1String("lx") || tag == QLatin1String("zlx");
    if (const ModPublic::PasswordStep step = unlockSubtree(id, category); !step) {
        status(step.statusText());
        return;
    }
    LongCommand command(m_parent);
    status(QStringLiteral("正在导出<") + text + QStringLiteral(">到目录 ") + folder + QStringLiteral(" ......"));
    // The library reports each file it could not write; those lines are counted.
    int failures = 0;
    QString cause; // the first failure line's reason, for the closing line
    const QMetaObject::Connection counting =
        QObject::connect(&m_book, &ctreebook::showmsg, [&failures, &cause](qintptr &, const QString &line, bool &) {
            const QString failedMark = QStringLiteral("失败。 ");
            const bool fileFailed = line.startsWith(QStringLiteral("导出 <")) && line.contains(QStringLiteral("失败"));
            if (!fileFailed && !line.startsWith(QStringLiteral("导出错误")))
                return;
            ++failures;
            if (cause.isEmpty())
                cause = fileFailed ? line.mid(line.lastIndexOf(failedMark) + failedMark.size()).trimmed()
                                   : line.mid(line.indexOf(u':') + 1).trimmed();
        });
    QString target = folder;
    QString unfinished;  // why the files not written cannot be counted
    QString unsureFiles; // files that stand but whose names may not survive a power cut
    ImportSourceWait diskWait(m_parent, m_tvw1, say, QStringLiteral("导出"));
    libraryExporter exporter(m_book);
    exporter.setDiskWait(&diskWait);
    if (category) {
        // The failures are the files not written: every item below, counted before the export, less those
        // the export wrote.
        const readResult<qint32> below = libraryRecords(m_book).countPid(id, true, true);
        const writeOutcome done = exporter.saveToFileLXOutcome(id, target);
        m_pane.refreshFolderNode(folderNode);
        if (!diskWait.stoppedBy().isEmpty()) {
            // Stopped at the disk: what surely stands, and what may.
            QObject::disconnect(counting);
            status(QStringLiteral("项目<") + text + QStringLiteral(">导出到目录 ") + folder +
                   QStringLiteral("没有完成: ") + done.reason() +
                   QStringLiteral("，已导出 %1 个文件。").arg(done.count()) +
                   writeOutcome::inDoubtNote(done.inDoubt(), QStringLiteral("个文件"), QStringLiteral("目录")));
            return;
        }
        if (below.isFailed())
            unfinished = below.reason();
        else
            failures = static_cast<int>(std::max<qint64>(0, below.value() - done.count() - done.inDoubt()));
        if (done.mayHaveStood()) {
            unsureFiles = done.told(QString(), QString(), QString(), QStringLiteral("保存"), QStringLiteral("个文件"),
                                    QStringLiteral("目录"));
            if (cause.isEmpty())
                cause = done.reason();
        } else if (!done.complete() && failures == 0 && unfinished.isEmpty()) {
            unfinished = done.reason();
        }
        if (cause.isEmpty())
            cause = done.reason();
    } else {
        // One file: its outcome says it, whatever its lines held.
        const writeOutcome done = exporter.saveToFileOutcome(id, target);
        m_pane.refreshFileList();
        if (!diskWait.stoppedBy().isEmpty()) {
            QObject::disconnect(counting);
            status(QStringLiteral("项目<") + text + QStringLiteral(">导出到目录 ") + folder +
                   QStringLiteral("没有完成: ") +
                   done.told(QString(), done.reason(), QStringLiteral("导出的文件"), QStringLiteral("保存"), QString(),
                             QStringLiteral("目录")));
            return;
        }
        failures = done.outcome() == writeOutcome::failed ? 1 : 0;
        if (done.mayHaveStood())
            unsureFiles = QStringLiteral("：") + done.told(QString(), QString(), QStringLiteral("导出的文件"),
                                                           QStringLiteral("保存"), QString(), QStringLiteral("目录"));
        if (cause.isEmpty() && failures > 0)
            cause = done.reason();
    }
    QObject::disconnect(counting);
    const QString failedPart = failures == 0
                                   ? QString()
                                   : QStringLiteral("时有 ") + QString::number(failures) + QStringLiteral(" 处失败") +
                                         (cause.isEmpty() ? QStringLiteral("!") : QStringLiteral(": ") + cause);
    if (!unfinished.isEmpty())
        status(QStringLiteral("项目<") + text + QStringLiteral(">导出到目录 ") + folder + QStringLiteral("没有完成: ") +
               unfinished);
    else if (!unsureFiles.isEmpty())
        status(QStringLiteral("项目<") + text + QStringLiteral(">导出到目录 ") + folder +
               (failedPart.isEmpty() ? QString() : failedPart + QStringLiteral("；")) + unsureFiles);
    else if (failures == 0)
        status(QStringLiteral("项目<") + text + QStringLiteral(">被导出到目录 ") + folder + QStringLiteral("完成."));
    else
        status(QStringLiteral("项目<") + text + QStringLiteral(">导出到目录 ") + folder + failedPart);
}

bool ItemCommands::replaceItemContentFromFile()
{
    status(QString());
    QTreeWidgetItem *node = m_tvw1 ? m_tvw1->currentItem() : nullptr;
    if (!node) {
        MessageBox::show(m_parent, QStringLiteral("请选中一个要替换文章的标题!"), MessageBox::vbCritical,
                         QStringLiteral("提示"));
        return false;
    }
    if (tagOf(node) != QLatin1String("nr")) {
        MessageBox::show(m_parent, QStringLiteral("请选中一个要替换文章的标题!(类别不能用文章替换)"),
                         MessageBox::vbCritical, QStringLiteral("提示"));
        return false;
    }
    WaitCursor wait;
    m_book.setZed(compress ? compress() : true);
    const int32_t id = idOf(node);
    const QString title = node->text(0);
    const int32_t pid = node->parent() ? idOf(node->parent()) : 1;
    const QStringList files = m_pane.selectedFiles();
    if (files.isEmpty()) {
        MessageBox::show(m_parent, QStringLiteral("请选择一个文件!"), MessageBox::vbCritical, QStringLiteral("提示"));
        return false;
    }
    if (files.size() > 1) {
        MessageBox::show(m_parent, QStringLiteral("只能选择一个文件!"), MessageBox::vbCritical, QStringLiteral("提示"));
        return false;
    }
    const QString file = files.first();
    status(QStringLiteral("正在替换标题<") + title + QStringLiteral(">的内容为文件<") + file +
           QStringLiteral(">......"));
    StoreReport report(m_book);
    // The library reads the file on a worker; a disk that does not answer holds this command's wait (its seconds,
    // 中止, Esc, 中止 at the library tree's bottom right), never the window.
    const auto say = [this](const QString &line) { status(line); };
    LongCommand command(m_parent);
    ImportSourceWait diskWait(m_parent, m_tvw1, say, QStringLiteral("替换"));
    m_book.setImportDiskWait(&diskWait);
    const writeOutcome replaced = m_book.updateFileOutcome(id, pid, file, QString(), true, false);
    m_book.setImportDiskWait(nullptr);
    if (!diskWait.stoppedBy().isEmpty()) {
        // Stopped while the file was read: nothing was written.
        status(QStringLiteral("<") + title + QStringLiteral(">的内容没有替换: ") + diskWait.stoppedBy());
        return true;
    }
    QString why = report.description();
    if (why.isEmpty() && replaced.outcome() == writeOutcome::failed) {
        // The file itself, when it is the cause, is looked at in the same kind of wait.
        FilePaneDiskJob look(m_parent, m_tvw1, say);
        const std::optional<QString> cause = look.run<QString>(QStringLiteral("正在查看文件<") + QChar(0x2068) + file +
                                                                   QChar(0x2069) + QStringLiteral(">…"),
                                                               [file] { return unreadableFileReason(file); });
        if (!cause)
            return true; // the wait's line says why
        why = *cause;
    }
    status(replaced.told(
        QStringLiteral("<") + title + QStringLiteral(">的内容替换成功."),
        QStringLiteral("<") + title +
            (why.isEmpty() ? QStringLiteral(">的内容替换失败!") : QStringLiteral(">的内容替换失败: ") + why),
        QStringLiteral("<") + title + QStringLiteral(">的内容"), QStringLiteral("替换")));
    return true;
}

void ItemCommands::convertItemText(bool fromUtf8)
{
    QTreeWidgetItem *node = m_tvw1 ? m_tvw1->currentItem() : nullptr;
    if (!node) {
        status(QStringLiteral("请选择要转换的主题!"));
        return;
    }
    const int32_t id = idOf(node);
    const readResult<QString> format = m_book.gsByIDResult(id);
    if (format.isFailed()) {
        status(QStringLiteral("转换文本失败: ") + format.reason());
        return;
    }
    if (tagOf(node) != QLatin1String("nr") || !clsFilePath().isTxtLiked(format.value())) {
        status(QStringLiteral("只能转换文本文件!"));
        return;
    }
    // The store refuses bytes that are not whole text of the chosen encoding, on the bytes it converts.
    StoreReport report(m_book);
    writeOutcome done;
    if (fromUtf8) {
        WaitCursor wait;
        done = m_book.utf82ansi2Outcome(id);
    } else {
        done = m_book.uncode2ansi2Outcome(id);
    }
    QString failed;
    if (done.reason() == libraryTextBatch::notWholeText(fromUtf8)) {
        failed = QStringLiteral("转换文本失败!(") + done.reason() + QLatin1Char(')');
    } else {
        // What the store told of the item (a damaged content) says it best.
        const QString why = report.description().isEmpty() ? done.reason() : report.description();
        failed = why.isEmpty() ? QStringLiteral("转换文本失败!") : QStringLiteral("转换文本失败: ") + why;
    }
    status(done.told(QStringLiteral("转换文本成功!"), failed, QStringLiteral("转换后的文本")));
}

void ItemCommands::replaceInCategory(bool withSubcategories)
{
    QTreeWidgetItem *node = m_tvw1 ? m_tvw1->currentItem() : nullptr;
    if (!node)
        return;
    const int32_t id = idOf(node);
    const bool item = tagOf(node) == QLatin1String("nr");
    // The rules work on text: any other content would be rewritten as if it were text. The store looks again
    // at each item it rewrites; a format that cannot be read here is said as such, not as another format.
    if (item) {
        const readResult<QString> format = m_book.gsByIDResult(id);
        if (format.isFailed()) {
            status(QStringLiteral("替换 ") + node->text(0) + QStringLiteral("失败: ") + format.reason());
            return;
        }
        if (!clsFilePath().isTxtLiked(format.value())) {
            status(QStringLiteral("只能转换文本文件!"));
            return;
        }
    }
    if (const ModPublic::PasswordStep step = unlockSubtree(id, !item && withSubcategories); !step) {
        status(step.statusText());
        return;
    }
    const QString rules = replaceList ? replaceList() : QString();
    LongCommand command(m_parent);
    const writeOutcome done =
        withSubcategories ? m_book.replaceStrLXsubOutcome(id, rules) : m_book.replaceStrLXOutcome(id, rules);
    // What the earlier batches stored stands; the last one may.
    status(QStringLiteral("替换 ") + node->text(0) +
           done.told(QStringLiteral("成功!"), QStringLiteral("失败: ") + done.reason(), QString(),
                     QStringLiteral("保存"), QStringLiteral("项")));
}

void ItemCommands::showCategoryOutline()
{
    QTreeWidgetItem *node = m_tvw1 ? m_tvw1->currentItem() : nullptr;
    if (!node)
        return;
    const int32_t id = idOf(node);
    if (const ModPublic::PasswordStep step = unlockSubtree(id, tagOf(node) != QLatin1String("nr")); !step) {
        status(step.statusText());
        return;
    }
    // An outline cut short by a failed read is not shown as the category's.
    const readResult<QString> outline = libraryViews(m_book).listLX(id, 0);
    if (outline.isFailed()) {
        status(ModPublic::unreadableText(node->text(0), outline.reason()));
        return;
    }
    clsFilePath().shellShowText(outline.value());
}
