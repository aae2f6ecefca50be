#include "manager/batch/Form批量处理文件.h"

#include "common/Settings.h"
#include "common/TextToAnsi.h"
#include "common/clsFilePath.h"
#include "common/vbarray.h"
#include "manager/batch/ChmConvert.h"
#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "platform/db/HeldFiles.h"
#include "platform/diskname.h"
#include "platform/iofault.h"
#include "platform/pump.h"
#include "platform/renamenoreplace.h"
#include "platform/treedoor.h"
#include "store/writeOutcome.h"
#include "ui/ModPublicMain.h"
#include "ui/Modtree3_dialogs.h"
#include "ui/SettingsSections.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStringList>
#include <QTreeWidget>

#include <sys/stat.h>

namespace {

Form批量处理文件::ChmConverter &chmConverterSlot()
{
    static Form批量处理文件::ChmConverter converter = [](const QString &chm, const QString &folder) {
        return batch::convertChmToHtm(chm, folder, platform::pumpMessages);
    };
    return converter;
}

bool historyAvailable()
{
    return Settings::program().isLoaded();
}
} // namespace

Form批量处理文件::Form批量处理文件(QWidget *parent) : BatchFrame(false, parent)
{
    setObjectName(QStringLiteral("Form批量处理文件"));
    setWindowTitle(QStringLiteral("批量处理文件"));
    buildRenameTabs();
    buildMergeTab();
    buildTitleTab();
    buildMoveTabs();
    buildTextTabs();
    buildArchiveTabs();
    if (historyAvailable()) {
        clsFilePath().comboLoadFromIni(text1, Settings::program(), settings::keys::batchFolders.sectionName());
        // The folder list is kept however the program ends while this window is open.
        Settings::program().bindWriter(this, &settings::keys::batchFolders, [this] {
            clsFilePath().comboSaveToIni(text1, Settings::program(), settings::keys::batchFolders.sectionName());
        });
    }
}

Form批量处理文件::~Form批量处理文件()
{
    // A window that goes with the main window gets no close event: its history is kept here then.
    if (historyAvailable())
        clsFilePath().comboSaveToIni(text1, Settings::program(), settings::keys::batchFolders.sectionName());
}

void Form批量处理文件::setChmConverter(ChmConverter converter)
{
    chmConverterSlot() = std::move(converter);
}

void Form批量处理文件::setPath(const QString &folder)
{
    m_path = folder;
    if (folder.isEmpty())
        return;
    text1->setEditText(folder);
    clsFilePath().comboAddItem(text1, folder, 20, 0);
    text1->setEditText(folder);
}

QString Form批量处理文件::withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString Form批量处理文件::sourceFolder() const
{
    const QString text = text1->currentText().trimmed();
    if (!text.startsWith(QLatin1Char('/')))
        return QString();
    return withoutTrailingSlash(text);
}

bool Form批量处理文件::takeSource(bool)
{
    m_source = sourceFolder();
    return !m_source.isEmpty();
}

int Form批量处理文件::searchSource(int list, const QString &typeFilter, bool byType, bool recurse)
{
    return searchRows(list, m_source, typeFilter, byType, recurse);
}

int Form批量处理文件::listItems(int list, const QString &typeFilter, bool recurse)
{
    return collectFiles(list, m_source, typeFilter, recurse);
}

void Form批量处理文件::closeEvent(QCloseEvent *event)
{
    if (historyAvailable())
        clsFilePath().comboSaveToIni(text1, Settings::program(), settings::keys::batchFolders.sectionName());
    QWidget::closeEvent(event);
}

bool Form批量处理文件::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == text1->lineEdit() && e->type() == QEvent::FocusOut) {
        const QString text = text1->currentText().trimmed();
        if (!text.isEmpty() && clsFilePath().pathExist(text)) {
            clsFilePath().comboAddItem(text1, text, 20, 0);
            text1->setEditText(text);
        }
    }
    return BatchFrame::eventFilter(watched, e);
}

void Form批量处理文件::chooseSource()
{
    const QString folder =
        Modtree3::browseFolder(this, QStringLiteral("请选择要处理文件所在目录"), text1->currentText().trimmed());
    if (folder.isEmpty())
        return;
    clsFilePath fp;
    fp.comboAddItem(text1, folder, 20, 0);
    text1->setEditText(folder);
    lastFolder = folder;
    if (!fp.pathExist(folder))
        showStatus(QStringLiteral(" 目录不存在。"));
}

const std::vector<Form批量处理文件::BatchRow> &Form批量处理文件::rows(int list) const
{
    return m_rows.at(static_cast<size_t>(list));
}

void Form批量处理文件::clearRows(int list)
{
    if (list >= 0 && list <= listCount)
        m_rows[static_cast<size_t>(list)].clear();
}

int Form批量处理文件::rowCount(int list) const
{
    return list >= 0 && list <= listCount ? static_cast<int>(m_rows[static_cast<size_t>(list)].size()) : 0;
}

void Form批量处理文件::addRow(int list, const QString &oldPath, const QString &newPath, const QString &subFolder)
{
    if (list >= 0 && list <= listCount)
        m_rows[static_cast<size_t>(list)].push_back({oldPath, newPath, subFolder});
}

int Form批量处理文件::collectFiles(int list, const QString &folder, const QString &typeFilter, bool recurse)
{
    if (folder.isEmpty() || list < 0 || list > listCount)
        return 0;
    clsFilePath fp;
    const QString filter = normalizeTypeFilter(typeFilter);
    int added = 0;
    std::vector<QString> stack{withoutTrailingSlash(folder)};
    bool first = true;
    while (!stack.empty()) {
        QString current = stack.back();
        stack.pop_back();
        if (!first)
            pumpMessages();
        first = false;
        vb::Array1<QString> names;
        const int n = fp.getAllFnameInPath(current, filter, names, true);
        for (int i = 1; i <= n; ++i) {
            addRow(list, names[static_cast<size_t>(i)], QString(), QString());
            ++added;
        }
        if (!recurse)
            break;
        vb::Array1<QString> subs;
        const int m = fp.getAllPathInPath(current, subs, false);
        const QString base = current == QStringLiteral("/") ? QString() : current;
        for (int i = m; i >= 1; --i) {
            const QString &name = subs[static_cast<size_t>(i)];
            if (!name.startsWith(QLatin1Char('.')))
                stack.push_back(base + QLatin1Char('/') + name);
        }
    }
    return added;
}

int Form批量处理文件::collectFolders(int list, const QString &folder, bool recurse)
{
    if (folder.isEmpty() || list < 0 || list > listCount)
        return 0;
    clsFilePath fp;
    int added = 0;
    std::vector<QString> stack;
    const auto pushChildren = [&](QString current) {
        vb::Array1<QString> subs;
        const int m = fp.getAllPathInPath(current, subs, false);
        const QString base = current == QStringLiteral("/") ? QString() : current;
        for (int i = m; i >= 1; --i) {
            const QString &name = subs[static_cast<size_t>(i)];
            if (!name.startsWith(QLatin1Char('.')))
                stack.push_back(base + QLatin1Char('/') + name);
        }
    };
    pushChildren(withoutTrailingSlash(folder));
    while (!stack.empty()) {
        const QString current = stack.back();
        stack.pop_back();
        addRow(list, current, QString(), QString());
        ++added;
        if (recurse)
            pushChildren(current);
    }
    return added;
}

int Form批量处理文件::searchRows(int list, const QString &folder, const QString &typeFilter, bool byType, bool recurse)
{
    return searchInto(list, [&] {
        return byType ? collectFiles(list, folder, typeFilter, recurse) : collectFolders(list, folder, recurse);
    });
}

QStringList Form批量处理文件::rowTexts(int list, int row, int layout)
{
    const BatchRow &r = rows(list).at(static_cast<size_t>(row));
    QTreeWidget *view = lvws[static_cast<size_t>(list)];
    QStringList texts;
    switch (layout) {
    case 2:
    case 3:
        texts << clsFilePath().GetFileName(r.newPath)
              << Modtree3::compactPath(r.oldPath, view->columnWidth(1) * 15 - 100);
        if (layout == 3)
            texts << r.subFolder;
        break;
    default:
        texts << Modtree3::compactPath(r.oldPath, view->columnWidth(0) * 15 - 100);
        break;
    }
    return texts;
}

QString Form批量处理文件::rowName(int list, int row) const
{
    return rows(list).at(static_cast<size_t>(row)).oldPath;
}

void Form批量处理文件::setRunBatchLimits(int rows, qint64 ms)
{
    m_batchRows = rows;
    m_batchMs = ms;
}

void Form批量处理文件::runStarted()
{
    m_writtenThisRun.clear();
    m_heldNames.clear();
    m_rowsInBatch = 0;
    m_batchAge.invalidate();
}

void Form批量处理文件::rowInBatch()
{
    if (m_rowsInBatch++ == 0)
        m_batchAge.start();
}

bool Form批量处理文件::runBatchDue() const
{
    // A row done outside rowInBatch has no age: it is synced at once.
    return m_rowsInBatch >= m_batchRows || !m_batchAge.isValid() || m_batchAge.elapsed() >= m_batchMs;
}

bool Form批量处理文件::commitRunBatch()
{
    m_rowsInBatch = 0;
    m_batchAge.invalidate();
    const int error = m_changedFolders.flush();
    if (error == 0)
        return true;
    // The batch's renames and deletes are done, but a power cut may undo them: its rows are neither done nor
    // left undone, and are said apart.
    noteCommitInDoubt();
    runFailed(platform::IoFault::reason(error));
    return false;
}

QString Form批量处理文件::inDoubtRowsNote(int rows) const
{
    // Nothing is undone on disk: the batch's changes stand, but could not be made sure to stay.
    return writeOutcome::inDoubtNote(rows, QStringLiteral("项"), QStringLiteral("目录")) +
           (rows > 0 ? QStringLiteral("仍在列表中。") : QString());
}

void Form批量处理文件::dropRunBatch()
{
    m_rowsInBatch = 0;
    m_batchAge.invalidate();
}

bool Form批量处理文件::runFlushed()
{
    // What is left belongs to rows that were not done (a folder made for a move that failed): the rows counted
    // were synced with their batches, and stay counted; a failure here is told all the same.
    const int error = m_changedFolders.flush();
    if (error != 0)
        runFailed(platform::IoFault::reason(error));
    return true;
}

bool Form批量处理文件::deleteFile(const QString &file)
{
    if (!clsFilePath().delFile(file, true))
        return false;
    m_changedFolders.addParentOf(file);
    return true;
}

bool Form批量处理文件::renameInPlace(const BatchRow &row)
{
    clsFilePath fp;
    // A rename stays in the folder of the old path, under a name that is one path component.
    const QString oldPath = withoutTrailingSlash(row.oldPath);
    const QString newPath = withoutTrailingSlash(row.newPath);
    if (newPath.isEmpty() || oldPath.isEmpty())
        return false;
    const QString name = fp.GetFileName(newPath);
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return false;
    if (fp.getFilePathName(newPath) != fp.getFilePathName(oldPath))
        return false;
    return moveEntry(oldPath, newPath);
}

bool Form批量处理文件::writeTextFile(const QString &file, const QString &text, bool *nameInDoubt)
{
    QString why;
    bool inDoubt = false;
    if (nameInDoubt)
        *nameInDoubt = false;
    if (platform::writeFileAtomic(file, platform::toAnsi(text) + QByteArrayLiteral("\r\n"), &why, &inDoubt))
        return true;
    if (inDoubt) {
        if (nameInDoubt)
            *nameInDoubt = true;
        // The text stands at its name; its folder is synced again with the run's batch, which says so if that
        // fails too, and counts the row with it.
        m_changedFolders.addParentOf(file);
        return true;
    }
    runFailed(file + QStringLiteral(": ") + why);
    return false;
}

bool Form批量处理文件::moveEntry(const QString &from, const QString &to)
{
    // Neither a file the engine holds here nor a folder holding one is moved, and no name it holds is taken: each
    // folder's held names are asked for once in the run, and each name compared with them. Outside a run the
    // names are asked for afresh: a library may have been opened since.
    if (!busy())
        m_heldNames.clear();
    // A refusal is this file's alone: the row stays, named in the closing text, and the run goes on.
    if (const QString held = m_heldNames.moveRefusal(from); !held.isEmpty()) {
        rowRefused(held);
        return false;
    }
    if (const QString held = m_heldNames.writeRefusal(to); !held.isEmpty()) {
        rowRefused(held);
        return false;
    }
    // A folder goes whole: one walk asks the door of every file inside it (another program's library too).
    if (struct stat st = {}; ::lstat(platform::pathOnDisk(from).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
        platform::TreeDoor tree;
        if (!tree.walk(from)) {
            rowRefused(tree.refusal());
            return false;
        }
    }
    const int rc = platform::renameNoReplace(from, to);
    if (rc == 0 || rc == EXDEV) {
        m_changedFolders.addSourceParentOf(from);
        m_changedFolders.addParentOf(to);
    }
    switch (rc) {
    case 0:
        return true;
    case EXDEV:
        // Another file system: copied and put on disk, then the source removed; a failed copy leaves the
        // source as it was.
        if (clsFilePath().renameFile(from, to))
            return true;
        runFailed(QStringLiteral("不能移到<") + to + QStringLiteral(">"));
        return false;
    case ENOSPC:
    case EDQUOT:
    case EIO:
    case EROFS:
        runFailed(platform::IoFault::reason(rc));
        return false;
    default:
        return false;
    }
}

bool Form批量处理文件::makeFolder(const QString &folder)
{
    // A level that cannot be made shows in the write into it, with its reason; one the door refuses (a name of
    // a library's journal, log or index) is said here, and nothing is written into it.
    QString refused;
    if (m_changedFolders.makePath(folder, &refused) == EBUSY && !refused.isEmpty()) {
        runFailed(refused);
        return false;
    }
    return true;
}

bool Form批量处理文件::htmToTxt(const BatchRow &row, bool delSrc, const QString &targetFolder)
{
    clsFilePath fp;
    const QString folder =
        targetFolder.isEmpty() ? fp.getFilePathName(row.oldPath) : fp.justPath(targetFolder) + QLatin1Char('/');
    if (!makeFolder(folder))
        return false;
    const QString text = fp.loadHtmToTxt(row.oldPath);
    if (text.isEmpty())
        return false;
    QString target = folder + fp.getFileTitleName(row.oldPath, false) + QStringLiteral(".txt");
    // A text this run wrote holds another page's text: the later page takes the first free numbered name.
    if (m_writtenThisRun.contains(target) || target == row.oldPath)
        target = fp.getNewFileNameByNum(target, 1);
    bool inDoubt = false;
    if (!writeTextFile(target, text, &inDoubt))
        return false;
    m_writtenThisRun.insert(target);
    // The text stands whole before its page goes; a page that cannot be deleted only stays, and so does one whose
    // text's name is not yet surely on disk.
    if (delSrc && !inDoubt)
        deleteFile(row.oldPath);
    return true;
}

bool Form批量处理文件::rewriteText(const QString &file, int code)
{
    const std::optional<TextToAnsi::LoadedText> loaded = TextToAnsi::loadWellFormedText(file);
    if (!loaded || loaded->text.isEmpty())
        return false;
    QString result;
    if (code == 4) {
        result = m_strOP.replaceStrings(loaded->text);
    } else {
        clsFilePath fp;
        static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
        for (const QString &line : loaded->text.split(lineEnd)) {
            if (!fp.isNullLine(line))
                result += line + QStringLiteral("\r\n");
        }
    }
    if (result.isEmpty())
        return false;
    const QByteArray written = platform::toAnsi(result + QStringLiteral("\r\n"));
    if (written == loaded->bytes)
        return true;
    // Bytes the code page cannot read would be lost by writing the text back.
    if (loaded->ansi && platform::toAnsi(loaded->text) != loaded->bytes)
        return false;
    return writeTextFile(file, result);
}

bool Form批量处理文件::runOperation(int list, int row, int code, bool delSrc, const QString &targetFolder)
{
    const bool done = operateOnRow(list, row, code, delSrc, targetFolder);
    if (done)
        rowInBatch();
    return done;
}

bool Form批量处理文件::operateOnRow(int list, int row, int code, bool delSrc, const QString &targetFolder)
{
    const BatchRow &r = rows(list).at(static_cast<size_t>(row));
    clsFilePath fp;
    switch (code) {
    case 1:
        return deleteFile(r.oldPath);
    case 2:
        return renameInPlace(r);
    case 3:
        return htmToTxt(r, delSrc, targetFolder);
    case 4:
    case 7:
        return rewriteText(r.oldPath, code);
    case 5: {
        if (r.subFolder.isEmpty() || r.newPath.isEmpty())
            return false;
        return makeFolder(fp.getFilePathName(r.newPath)) && moveEntry(r.oldPath, r.newPath);
    }
    case 6: {
        if (r.newPath.isEmpty())
            return false;
        return makeFolder(fp.justPath(fp.getFilePathName(r.newPath))) && moveEntry(r.oldPath, r.newPath);
    }
    case 8: {
        const ChmConverter &convert = chmConverterSlot();
        if (!convert)
            return false;
        const batch::ChmResult done = convert(r.oldPath, targetFolder);
        // A file that failed, or entries left out, are named with the reason before the next row goes on.
        if (done.diskFailed) {
            // The run's line ends the sentence; words of files in doubt end in one of their own.
            QString error = done.error;
            if (error.endsWith(u'。'))
                error.chop(1);
            runFailed(r.oldPath + QStringLiteral(": ") + error);
        } else if (done.damaged) {
            showStatus(r.oldPath + QStringLiteral(": ") + done.error);
        } else if (!done.ok || !done.skipped.isEmpty()) {
            QString reason = done.ok ? done.skipped.first() : done.error;
            if (done.ok && done.skipped.size() > 1)
                reason += QStringLiteral(" 等 %1 项").arg(done.skipped.size());
            showStatus(QStringLiteral("转换出错： ") + r.oldPath + u' ' + reason);
        }
        return done.ok;
    }
    case 9:
        return renameInPlace(r);
    default:
        return false;
    }
}

QString Form批量处理文件::sampleText(int list, const QTreeWidgetItem *item)
{
    if (list == 8)
        return QStringLiteral(".../") + item->text(2);
    const int row = rowOf(item);
    return row >= 0 && row < rowCount(list) ? clsFilePath().GetFileName(rows(list)[static_cast<size_t>(row)].oldPath)
                                            : QString();
}

void Form批量处理文件::openRow(int list, const QTreeWidgetItem *item)
{
    const int row = rowOf(item);
    if (row >= 0 && row < rowCount(list))
        clsFilePath().shellShowFile(rows(list)[static_cast<size_t>(row)].oldPath, QString(), this);
}
