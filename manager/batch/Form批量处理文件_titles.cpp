// The file batch processor's side of the title tab: the text files directly in the source folder with their
// titles, each file's text for a proposal, and the new title applied as a new name in the same folder. A
// title that would move the file elsewhere or that is blank is never applied.
#include "manager/batch/Form批量处理文件.h"

#include "manager/batch/BatchTextRead.h"
#include "manager/batch/RenameRules.h"
#include "manager/batch/TitleExtractor.h"

#include "common/NameList.h"
#include "common/clsFilePath.h"
#include "platform/iofault.h"
#include "ui/FilePaneDiskJob.h"
#include "ui/Modtree3_dialogs.h"
#include "ui/mListviewDefs.h"

#include <QLineEdit>
#include <QTreeWidget>

int Form批量处理文件::listTitleRows(int list, const QString &typeFilter)
{
    return collectFiles(list, m_source, typeFilter, false);
}

void Form批量处理文件::showTitleRows(int list)
{
    QTreeWidget *view = lvws[static_cast<size_t>(list)];
    view->clear();
    view->setColumnCount(3);
    view->setHeaderLabels({QStringLiteral("新标题"), QStringLiteral("原标题"), QStringLiteral("文件名")});
    const int width = qMax(view->isVisible() ? view->width() : this->width() - 40, 200);
    view->setColumnWidth(0, width / 6);
    view->setColumnWidth(1, width / 6);
    view->setColumnWidth(2, 4 * width / 6);
    view->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    clsFilePath fp;
    const int pathTwips = view->columnWidth(2) * 15 - 100;
    // The rows join the list in one change: one by one, the list's model and view work through every row.
    QList<QTreeWidgetItem *> items;
    for (int i = 0; i < rowCount(list); ++i) {
        const QString &path = m_rows[static_cast<size_t>(list)][static_cast<size_t>(i)].oldPath;
        // The title is the name up to its last dot, so an extension of any length stays out of it.
        const QString title = RenameRules::splitFileName(fp.GetFileName(path).trimmed()).title;
        auto *item = new QTreeWidgetItem({title, title, Modtree3::compactPath(path, pathTwips)});
        item->setData(0, mListviewDefs::TagRole, i);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        items.append(item);
    }
    view->addTopLevelItems(items);
}

QString Form批量处理文件::rowText(int list, int row)
{
    return clsFilePath().loadTxtFileWithConv(m_rows[static_cast<size_t>(list)][static_cast<size_t>(row)].oldPath);
}

std::optional<QStringList> Form批量处理文件::titlesOfRows(int list, const std::vector<int> &rows,
                                                          const std::function<QString(const QString &text)> &titleOf)
{
    QStringList paths;
    for (const int row : rows)
        paths << (row >= 0 ? m_rows[static_cast<size_t>(list)][static_cast<size_t>(row)].oldPath : QString());
    struct Read
    {
        QStringList titles;
        QString failedAt;
        int error = 0;
        bool stopped = false;
    };
    // One hand-over for the whole list: the files are read and their titles made on the worker, one by one, and
    // only the titles come back.
    abortFlag = false;
    // The window's 中止 stops the read too, and the tabs wait for it.
    const BusyScope scope(*this);
    const QString folder = m_source.isEmpty() ? clsFilePath().getFilePathName(paths.value(0)) : m_source;
    const std::optional<Read> read = diskJob().runSteps<Read>(
        QStringLiteral("正在读取目录<") + NameList::isolated(folder) + QStringLiteral(">中的文件…"),
        QStringLiteral("已读取 %1 个文件"), [paths, titleOf](FilePaneDiskJob::Steps &steps) {
            Read out;
            for (const QString &path : paths) {
                if (steps.stopped()) {
                    out.stopped = true;
                    return out;
                }
                BatchTextRead::Text text;
                if (!path.isEmpty()) {
                    text = BatchTextRead::read(path, false);
                    if (text.error != 0) {
                        out.error = text.error;
                        out.failedAt = path;
                        return out;
                    }
                }
                out.titles << titleOf(text.text);
                steps.count(out.titles.size());
            }
            return out;
        });
    // A wait stopped, or one that could not start, has said so.
    if (!read)
        return std::nullopt;
    if (read->stopped) {
        showStatus(QStringLiteral("已中止：没有提取任何标题（文件还没有读完）。"));
        return std::nullopt;
    }
    if (read->error != 0) {
        showStatus(QStringLiteral("无法读取文件 <") + NameList::isolated(read->failedAt) + QStringLiteral(">: ") +
                   platform::IoFault::reason(read->error) + QStringLiteral("。没有提取任何标题。"));
        return std::nullopt;
    }
    return read->titles;
}

bool Form批量处理文件::retitleRow(int list, int row, const QString &title)
{
    clsFilePath fp;
    const QString &oldPath = m_rows[static_cast<size_t>(list)][static_cast<size_t>(row)].oldPath;
    const QString name =
        TitleExtractor::fileNameFor(title, normalizeTypeFilter(Text31->text()), fp.GetFileName(oldPath));
    if (name.isEmpty())
        return false;
    const QString newPath = fp.getFilePathName(oldPath) + name;
    // A name already taken leaves the file as it is (the count of the unrenamed says so); a failing disk ends
    // the run with its reason.
    if (newPath == oldPath || !moveEntry(oldPath, newPath))
        return false;
    rowInBatch();
    return true;
}
