// The moving and deleting tabs of the file batch processor: gathering the files of small folders into one
// target folder, deleting the files of one suffix or of one name, and filing files into sub-folders named
// after their titles. Searches only list; the execute buttons change the disk without asking, and a move
// never replaces an existing file.
#include "manager/batch/Form批量处理文件.h"
#include "manager/batch/RenameRules.h"
#include "manager/batch/RenameTabControls.h"

#include "common/clsFilePath.h"
#include "common/vbarray.h"
#include "ui/Modtree3_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTreeWidget>

#include <exception>

namespace ui = RenameTabControls;
using ui::ticked;

namespace {
QLineEdit *box(const QWidget *w, const char *name)
{
    return w->findChild<QLineEdit *>(QString::fromLatin1(name));
}

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// The move limit: a whole number; 0, and text that is no number, stand for 3.
int moveLimit(const QString &text)
{
    const double v = RenameRules::roundHalfEven(RenameRules::leadingNumber(text.trimmed()));
    if (v == 0)
        return 3;
    return static_cast<int>(qBound(-2147483647.0, v, 2147483647.0));
}

// The name in the folder when it is free, else the title numbered 01, 02, … before the extension: a path is
// taken when a file or folder of that path exists or an earlier file of the same plan was given it.
QString freePath(const QString &folder, const QString &name, const QSet<QString> &planned)
{
    const QString plain = folder + QLatin1Char('/') + name;
    if (!QFileInfo::exists(plain) && !planned.contains(plain))
        return plain;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString title = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1;; ++n) {
        const QString candidate =
            folder + QLatin1Char('/') + title + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')) + ext;
        if (!QFileInfo::exists(candidate) && !planned.contains(candidate))
            return candidate;
    }
}

// The sub-folders to descend into: dot-names are left out, as in every other search of the window.
std::vector<QString> subFolders(const QString &folder)
{
    vb::Array1<QString> subs;
    QString f = folder;
    const int m = clsFilePath().getAllPathInPath(f, subs, false);
    const QString base = folder == QStringLiteral("/") ? QString() : folder;
    std::vector<QString> out;
    for (int i = 1; i <= m; ++i) {
        const QString &name = subs[static_cast<size_t>(i)];
        if (!name.startsWith(QLatin1Char('.')))
            out.push_back(base + QLatin1Char('/') + name);
    }
    return out;
}

const QString kSearchTip = QStringLiteral("搜索指定后缀文件");
} // namespace

void Form批量处理文件::buildMoveAndTextTabs()
{
    // 移动子目录文件
    QHBoxLayout *r = ui::addRow(SSTab1, 4);
    ui::edit(r, "Text10", QStringLiteral("目标路径："), QString(), 16777215);
    connect(ui::button(r, "Command2", QStringLiteral("...")), &QPushButton::clicked, this,
            [this] { chooseMoveTarget(); });
    r = ui::addRow(SSTab1, 4);
    ui::edit(r, "Text11", QStringLiteral("限定后缀："), QStringLiteral("txt"));
    ui::check(r, "Check5", QStringLiteral("包括子目录"), true);
    ui::check(r, "Check6", QStringLiteral("删除空目录"), true);
    ui::edit(r, "Text12", QStringLiteral("超过"), QStringLiteral("2"), 40);
    r->addWidget(new QLabel(QStringLiteral("个文件的目录不移动"), SSTab1->widget(4)));
    r->addStretch();
    r = ui::addRow(SSTab1, 4);
    r->addStretch();
    connect(ui::button(r, "Command5", QStringLiteral("搜索文件"), kSearchTip), &QPushButton::clicked, this,
            [this] { searchMoveUp(); });
    connect(ui::button(r, "Command25", QStringLiteral("将原目录子目录下文件移动到目标路径")), &QPushButton::clicked,
            this, [this] { executeMoveUp(); });

    // 删除同后缀文件
    r = ui::addRow(SSTab1, 6);
    ui::edit(r, "Text15", QStringLiteral("限定后缀："), QStringLiteral("htm"));
    ui::check(r, "Check8", QStringLiteral("包括子目录"), true);
    r->addStretch();
    connect(ui::button(r, "Command8", QStringLiteral("搜索文件"), kSearchTip), &QPushButton::clicked, this,
            [this] { searchSameType(); });
    connect(ui::button(r, "Command26", QStringLiteral("删除同后缀文件")), &QPushButton::clicked, this,
            [this] { executeDelete(5); });

    // 删除同名文件
    r = ui::addRow(SSTab1, 7);
    ui::edit(r, "Text16", QStringLiteral("限定文件名："), QStringLiteral("说明.htm"), 160);
    r->addStretch();
    connect(ui::button(r, "Command16", QStringLiteral("搜索文件"), QStringLiteral("搜索指定文件")),
            &QPushButton::clicked, this, [this] { searchSameName(); });
    connect(ui::button(r, "Command27", QStringLiteral("删除同名文件")), &QPushButton::clicked, this,
            [this] { executeDelete(6); });

    // 移到相应子目录
    r = ui::addRow(SSTab1, 9);
    ui::edit(r, "Text20", QStringLiteral("限定后缀："), QStringLiteral("txt"));
    auto *hint =
        new QLabel(QStringLiteral("说明: 以文件名数字前部分建立子目录并将该文件移到此子目录"), SSTab1->widget(9));
    hint->setObjectName(QStringLiteral("Label22"));
    r->addWidget(hint);
    r->addStretch();
    ui::captionBefore(SSTab1, 9, Text35[6], QStringLiteral("目标目录："));
    r = ui::addRow(SSTab1, 9);
    r->addStretch();
    connect(ui::button(r, "Command48", QStringLiteral("搜索文件"), kSearchTip), &QPushButton::clicked, this, [this] {
        const QString folder = sourceFolder();
        if (folder.isEmpty())
            return;
        WaitCursor wait;
        searchRows(8, folder, box(this, "Text20")->text(), true, false);
    });
    connect(ui::button(r, "Command13", QStringLiteral("表中移动"),
                       QStringLiteral("以文件名建立子目录并将该文件移到次子目录")),
            &QPushButton::clicked, this, [this] { planSubFolders(); });
    connect(ui::button(r, "Command29", QStringLiteral("执行移动")), &QPushButton::clicked, this,
            [this] { executeSubFolders(); });

    buildTextTabs();
}

void Form批量处理文件::chooseMoveTarget()
{
    clsFilePath fp;
    QLineEdit *target = box(this, "Text10");
    const QString typed = target->text().trimmed();
    const QString start = !typed.isEmpty() && fp.pathExist(typed) ? typed : lastFolder;
    const QString chosen = Modtree3::browseFolder(this, QStringLiteral("请选择结果文件保存目录"), start);
    if (chosen.isEmpty())
        return;
    target->setText(chosen);
    lastFolder = chosen;
    if (!fp.pathExist(chosen))
        showStatus(QStringLiteral(" 目录不存在。"));
}

int Form批量处理文件::collectMoveUpFiles(const QString &folder, const QString &target, const QString &type, int limit,
                                         bool descend)
{
    if (folder.isEmpty() || target.isEmpty())
        return 0;
    clsFilePath fp;
    const QString filter = normalizeTypeFilter(type);
    const QString into = QDir::cleanPath(withoutTrailingSlash(target));
    // Two files of one name from two folders must not be planned to one path: the second move would fail.
    QSet<QString> planned;
    for (const BatchRow &row : m_rows[4])
        planned.insert(row.newPath);
    int added = 0;
    std::vector<QString> stack{withoutTrailingSlash(folder)};
    while (!stack.empty()) {
        const QString current = stack.back();
        stack.pop_back();
        vb::Array1<QString> names;
        const int n = fp.getAllFnameInPath(current, filter, names, true);
        if (n <= limit) {
            for (int i = 1; i <= n; ++i) {
                const QString &file = names[static_cast<size_t>(i)];
                if (QDir::cleanPath(fp.getFilePathName(file)) == into)
                    continue;
                const QString newPath = freePath(into, fp.GetFileName(file), planned);
                planned.insert(newPath);
                addRow(4, file, newPath, QString());
                ++added;
                pumpMessages();
            }
        }
        if (!descend)
            break;
        const std::vector<QString> subs = subFolders(current);
        for (auto it = subs.rbegin(); it != subs.rend(); ++it)
            stack.push_back(*it);
        pumpMessages();
    }
    return added;
}

void Form批量处理文件::searchMoveUp()
{
    if (busy())
        return;
    WaitCursor wait;
    clsFilePath fp;
    const QString source = sourceFolder();
    QLineEdit *targetBox = box(this, "Text10");
    QString target = targetBox->text().trimmed();
    if (target.isEmpty()) {
        target = source;
        targetBox->setText(source);
    }
    if (source.isEmpty() || target.isEmpty() || !fp.pathExist(target)) {
        showStatus(QStringLiteral("请选择正确的目标目录。"));
        return;
    }
    const int limit = moveLimit(box(this, "Text12")->text());
    int n = 0;
    try {
        BusyScope scope(*this);
        clearRows(4);
        m_moveSource = source;
        n = collectMoveUpFiles(source, target, box(this, "Text11")->text(), limit, ticked(this, "Check5"));
        setupListColumns(4, 2);
    } catch (const std::exception &e) {
        showStatus(QStringLiteral("移动文件出错: ") + QString::fromStdString(e.what()));
        return;
    }
    fillRowList(4, 2);
    showStatus(QStringLiteral("共搜索到文件 ") + QString::number(n) + QStringLiteral(" 个."));
}

void Form批量处理文件::executeMoveUp()
{
    if (busy())
        return;
    WaitCursor wait;
    QTreeWidget *list = lvws[4];
    QSet<int> before;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        before.insert(rowOf(list->topLevelItem(i)));
    const int n = doBatchOp(list, 6);
    // The rows the run did are the ones it took out of the list.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        before.remove(rowOf(list->topLevelItem(i)));
    if (ticked(this, "Check6")) {
        std::vector<int> moved(before.begin(), before.end());
        deleteEmptyFolders(moved);
    }
    const QString moved = QStringLiteral("共移动 ") + QString::number(n) + QStringLiteral(" 个文件.");
    showStatus(runFailure().isEmpty() ? QStringLiteral("移动完成！") + moved : runResult(moved));
}

void Form批量处理文件::deleteEmptyFolders(const std::vector<int> &movedRows)
{
    if (m_moveSource.isEmpty())
        return;
    clsFilePath fp;
    const QString source = QDir::cleanPath(m_moveSource);
    QSet<QString> done;
    for (int row : movedRows) {
        if (row < 0 || row >= rowCount(4))
            continue;
        const QString folder = QDir::cleanPath(fp.getFilePathName(m_rows[4][static_cast<size_t>(row)].oldPath));
        if (done.contains(folder))
            continue;
        done.insert(folder);
        const bool inSource = folder == source || folder.startsWith(source + QLatin1Char('/'));
        // rmdir removes a folder only while it is empty, whatever happened since it was looked at.
        if (inSource && fp.pathExist(folder) && fp.pathIsNull(folder))
            QDir().rmdir(folder);
    }
}

void Form批量处理文件::searchSameType()
{
    const QString folder = sourceFolder();
    if (busy() || folder.isEmpty())
        return;
    WaitCursor wait;
    int n = 0;
    try {
        BusyScope scope(*this);
        clearRows(5);
        n = collectFiles(5, folder, box(this, "Text15")->text(), ticked(this, "Check8"));
        setupListColumns(5, 1);
    } catch (const std::exception &e) {
        showStatus(QStringLiteral("出错：") + QString::fromStdString(e.what()));
        return;
    }
    fillRowList(5, 1);
    showStatus(QStringLiteral("共搜索到文件 ") + QString::number(n) + QStringLiteral(" 个."));
}

int Form批量处理文件::findSameNameFiles(const QString &folder, const QString &name)
{
    // One path component only: a name with "/" or a name of "." or ".." would reach outside the folders.
    if (folder.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QChar(0)) ||
        name == QStringLiteral(".") || name == QStringLiteral(".."))
        return 0;
    clsFilePath fp;
    int added = 0;
    std::vector<QString> stack{withoutTrailingSlash(folder)};
    while (!stack.empty()) {
        const QString current = stack.back();
        stack.pop_back();
        const QString file = (current == QStringLiteral("/") ? QString() : current) + QLatin1Char('/') + name;
        if (fp.fileExist(file)) {
            addRow(6, file, QString(), QString());
            ++added;
        }
        const std::vector<QString> subs = subFolders(current);
        for (auto it = subs.rbegin(); it != subs.rend(); ++it)
            stack.push_back(*it);
        pumpMessages();
    }
    return added;
}

void Form批量处理文件::searchSameName()
{
    const QString folder = sourceFolder();
    if (busy() || folder.isEmpty())
        return;
    WaitCursor wait;
    int n = 0;
    try {
        BusyScope scope(*this);
        clearRows(6);
        n = findSameNameFiles(folder, box(this, "Text16")->text().trimmed());
        setupListColumns(6, 1);
    } catch (const std::exception &e) {
        showStatus(QStringLiteral("出错：") + QString::fromStdString(e.what()));
        return;
    }
    fillRowList(6, 1);
    showStatus(QStringLiteral("共搜索到文件 ") + QString::number(n) + QStringLiteral(" 个."));
}

void Form批量处理文件::executeDelete(int list)
{
    if (busy())
        return;
    WaitCursor wait;
    const int n = doBatchOp(lvws[static_cast<size_t>(list)], 1);
    showStatus(runResult(QStringLiteral("共删除 ") + QString::number(n) + QStringLiteral(" 个文件。")));
}

void Form批量处理文件::planSubFolders()
{
    const QString folder = sourceFolder();
    const QString type = box(this, "Text20")->text().trimmed();
    if (busy() || folder.isEmpty() || type.isEmpty())
        return;
    WaitCursor wait;
    clsFilePath fp;
    int n = 0;
    {
        BusyScope scope(*this);
        vb::Array1<QString> names;
        n = fp.getAllFnameInPath(folder, normalizeTypeFilter(type), names, true);
        clearRows(8);
        for (int i = 1; i <= n; ++i) {
            const QString &file = names[static_cast<size_t>(i)];
            QString name = RenameRules::stripTrailingDigits(fp.getFileTitleName(file, false)).toLower();
            if (name == QStringLiteral("index"))
                continue;
            // A title of digits only gives no sub-folder: the row is listed and never moved.
            if (name == QStringLiteral(".") || name == QStringLiteral(".."))
                name.clear();
            addRow(8, file, fp.getFilePathName(file) + name + QLatin1Char('/') + fp.GetFileName(file), name);
        }
        setupListColumns(8, 3);
    }
    fillRowList(8, 3);
    lvws[8]->headerItem()->setText(2, QStringLiteral("新子目录"));
    showStatus(QStringLiteral("共搜索到 ") + QString::number(n) + QStringLiteral(" 个文件."));
}

void Form批量处理文件::executeSubFolders()
{
    if (busy())
        return;
    WaitCursor wait;
    const int n = doBatchOp(lvws[8], 5);
    showStatus(runResult(QStringLiteral("共更改 ") + QString::number(n) + QStringLiteral(" 个文件.")));
}
