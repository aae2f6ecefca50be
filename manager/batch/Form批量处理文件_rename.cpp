// The renaming tabs of the file batch processor: suffix, numbers, cuts, name and folder replaces, Chinese
// numerals and web pages to text. Every new name is previewed in the tab's list; nothing on disk changes
// before an execute button, and a rename never replaces an existing file or folder.
#include "manager/batch/Form批量处理文件.h"
#include "manager/batch/RenameRules.h"
#include "manager/batch/RenameTabControls.h"

#include "common/clsFilePath.h"
#include "common/vbarray.h"
#include "ui/Modtree3_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

using namespace RenameRules;
namespace ui = RenameTabControls;
using ui::ticked;

namespace {
QString trimmedText(const QWidget *w, const char *name)
{
    const auto *box = w->findChild<QLineEdit *>(QString::fromLatin1(name));
    return box ? box->text().trimmed() : QString();
}

// The width of the number boxes: a 16-bit whole number, halves to even; beyond that range the handler ends.
int numberWidth(const QString &text)
{
    const double v = roundHalfEven(leadingNumber(text));
    if (v < -32768 || v > 32767)
        throw RuleError("数字位数“" + text.toStdString() + "”溢出");
    return static_cast<int>(v);
}

// A width above 6, or 0, becomes 4; a negative one is unusable.
int usableWidth(int width)
{
    if (width < 0)
        throw RuleError("数字位数不能为负数");
    return width == 0 || width > 6 ? 4 : width;
}

const QString kFiles = QStringLiteral(" 个文件.");
} // namespace

void Form批量处理文件::buildRenameTabs()
{
    // 更改后缀
    QHBoxLayout *r = ui::addRow(SSTab1, 0);
    ui::edit(r, "Text2", QStringLiteral("原后缀："), QStringLiteral("txt"));
    ui::edit(r, "Text3", QStringLiteral("新后缀："), QStringLiteral("htm"));
    ui::check(r, "Check3", QStringLiteral("包括子目录"), true);
    r->addStretch();
    connect(ui::button(r, "Command46", QStringLiteral("搜索文件"), QStringLiteral("搜索指定后缀文件")),
            &QPushButton::clicked, this, [this] {
                const QString folder = sourceFolder();
                if (!folder.isEmpty())
                    searchRows(1, folder, trimmedText(this, "Text2"), true, ticked(this, "Check3"));
            });
    connect(ui::button(r, "Command1", QStringLiteral("表中更改"), QStringLiteral("批量更改文件名后缀")),
            &QPushButton::clicked, this, [this] { previewSuffixChange(); });
    connect(ui::button(r, "Command22", QStringLiteral("执行更改文件名后缀")), &QPushButton::clicked, this,
            [this] { executeRename(1, 2, QStringLiteral("共更改 "), kFiles); });

    // 更改数字
    r = ui::addRow(SSTab1, 1);
    ui::edit(r, "Text4", QStringLiteral("限定后缀："), QStringLiteral("txt"));
    ui::edit(r, "Text24", QStringLiteral("数字位数："), QStringLiteral("4"), 40);
    ui::check(r, "Check2", QStringLiteral("包括子目录"), true);
    auto *o1 = new QRadioButton(QStringLiteral("前部分"), SSTab1->widget(1));
    o1->setObjectName(QStringLiteral("Option1"));
    auto *o2 = new QRadioButton(QStringLiteral("后部分"), SSTab1->widget(1));
    o2->setObjectName(QStringLiteral("Option2"));
    o2->setChecked(true);
    r->addWidget(o1);
    r->addWidget(o2);
    r->addStretch();
    connect(ui::button(r, "Command45", QStringLiteral("搜索文件"), QStringLiteral("搜索指定后缀文件")),
            &QPushButton::clicked, this, [this] {
                const QString folder = sourceFolder();
                if (!folder.isEmpty())
                    searchRows(0, folder, trimmedText(this, "Text4"), true, ticked(this, "Check2"));
            });
    connect(
        ui::button(r, "Command3", QStringLiteral("表中改名"), QStringLiteral("更改文件名称的数字(格式化为相同位数)")),
        &QPushButton::clicked, this, [this] { previewNumberChange(); });
    connect(ui::button(r, "Command21", QStringLiteral("执行更改文件")), &QPushButton::clicked, this,
            [this] { executeRename(0, 2, QStringLiteral("共更改 "), kFiles); });

    // 去掉前部分
    r = ui::addRow(SSTab1, 2);
    ui::edit(r, "Text5", QStringLiteral("指定标志符："), QStringLiteral("_"));
    ui::edit(r, "Text8", QStringLiteral("限定后缀："), QStringLiteral("txt"));
    ui::check(r, "Check1", QStringLiteral("包括子目录"), true);
    ui::check(r, "Check17", QStringLiteral("包括标志符"), true)->setToolTip(QStringLiteral("删除时包括标志符"));
    r->addStretch();
    r = ui::addRow(SSTab1, 2);
    r->addStretch();
    connect(ui::button(r, "Command44", QStringLiteral("搜索文件"), QStringLiteral("搜索指定后缀文件")),
            &QPushButton::clicked, this, [this] {
                const QString folder = sourceFolder();
                if (!folder.isEmpty())
                    searchRows(3, folder, trimmedText(this, "Text8"), true, ticked(this, "Check1"));
            });
    connect(ui::button(r, "Command12", QStringLiteral("去掉前部分"), QStringLiteral("表中去掉文件名指定字符前部分")),
            &QPushButton::clicked, this, [this] { previewCut(true); });
    connect(ui::button(r, "Command11", QStringLiteral("搜索后部分"), QStringLiteral("表中去掉文件名指定字符后部分")),
            &QPushButton::clicked, this, [this] { previewCut(false); });
    connect(ui::button(r, "Command24", QStringLiteral("执行更名")), &QPushButton::clicked, this,
            [this] { executeRename(3, 2, QStringLiteral("共更改 "), kFiles); });

    // 文件名替换
    r = ui::addRow(SSTab1, 3);
    ui::edit(r, "Text7", QStringLiteral("源串:"), QStringLiteral("index"));
    ui::edit(r, "Text6", QStringLiteral("替换串:"), QStringLiteral("0000"));
    ui::edit(r, "Text9", QStringLiteral("限定后缀："), QStringLiteral("txt"));
    ui::check(r, "Check4", QStringLiteral("包括子目录"), true);
    r = ui::addRow(SSTab1, 3);
    r->addStretch();
    connect(ui::button(r, "Command43", QStringLiteral("搜索文件"), QStringLiteral("搜索指定后缀文件")),
            &QPushButton::clicked, this, [this] {
                const QString folder = sourceFolder();
                if (!folder.isEmpty())
                    searchRows(2, folder, trimmedText(this, "Text9"), true, ticked(this, "Check4"));
            });
    connect(ui::button(r, "Command4", QStringLiteral("表中改名"), QStringLiteral("替换文件名称中字符")),
            &QPushButton::clicked, this, [this] { previewNameReplace(); });
    connect(ui::button(r, "Command23", QStringLiteral("执行改名"), QStringLiteral("(用于替换文件名称中字符)")),
            &QPushButton::clicked, this, [this] { executeRename(2, 2, QStringLiteral("共更改 "), kFiles); });

    // 目录名替换
    r = ui::addRow(SSTab1, 5);
    ui::edit(r, "Text14", QStringLiteral("源串:"), QStringLiteral("index"));
    ui::edit(r, "Text13", QStringLiteral("替换串:"), QStringLiteral("0000"));
    ui::check(r, "Check7", QStringLiteral("包括子目录"), true);
    r->addStretch();
    connect(ui::button(r, "Command42", QStringLiteral("搜索目录"), QStringLiteral("搜索目录")), &QPushButton::clicked,
            this, [this] {
                const QString folder = sourceFolder();
                if (!folder.isEmpty())
                    searchRows(12, folder, QString(), false, ticked(this, "Check7"));
            });
    connect(ui::button(r, "Command10", QStringLiteral("表中改名"), QStringLiteral("替换目录名称中字符")),
            &QPushButton::clicked, this, [this] { previewFolderReplace(); });
    connect(ui::button(r, "Command33", QStringLiteral("执行更改")), &QPushButton::clicked, this,
            [this] { executeRename(12, 9, QStringLiteral("共更改 "), QStringLiteral(" 个目录。")); });

    // 改中文数字
    r = ui::addRow(SSTab1, 10);
    ui::edit(r, "Text21", QStringLiteral("限定后缀："), QStringLiteral("txt"));
    ui::edit(r, "Text22", QStringLiteral("数字前限定符："), QStringLiteral("第"), 50);
    ui::edit(r, "Text23", QStringLiteral("数字后限定符："), QStringLiteral("章"), 50);
    ui::edit(r, "Text25", QStringLiteral("数字位数："), QStringLiteral("3"), 40);
    ui::check(r, "Check11", QStringLiteral("包括子目录"), true);
    r = ui::addRow(SSTab1, 10);
    r->addStretch();
    const QString numeralTip = QStringLiteral("将文件名称中中文数字改成阿拉伯数字");
    connect(ui::button(r, "Command47", QStringLiteral("搜索文件"), QStringLiteral("搜索指定后缀文件")),
            &QPushButton::clicked, this, [this] {
                const QString folder = sourceFolder();
                if (!folder.isEmpty())
                    searchRows(9, folder, trimmedText(this, "Text21"), true, ticked(this, "Check11"));
            });
    connect(ui::button(r, "Command14", QStringLiteral("表中更名"), numeralTip), &QPushButton::clicked, this,
            [this] { previewNumerals(); });
    connect(ui::button(r, "Command30", QStringLiteral("执行更改"),
                       QStringLiteral("说明: 将文件名称中中文数字改成格式化阿拉伯数字")),
            &QPushButton::clicked, this, [this] { executeRename(9, 2, QStringLiteral("共更改 "), kFiles); });

    // HTM到TXT
    r = ui::addRow(SSTab1, 11);
    ui::edit(r, "Text27", QStringLiteral("限定后缀："), QStringLiteral("htm"));
    ui::check(r, "Check13", QStringLiteral("包括子目录"), true);
    ui::edit(r, "Text28", QStringLiteral("目标路径："), QString(), 16777215);
    connect(ui::button(r, "Command20", QStringLiteral("...")), &QPushButton::clicked, this,
            [this] { chooseHtmTarget(); });
    r = ui::addRow(SSTab1, 11);
    ui::check(r, "Check14", QStringLiteral("删除原文件"), false);
    r->addStretch();
    connect(ui::button(r, "Command15", QStringLiteral("搜索文件"), QStringLiteral("搜索指定后缀文件")),
            &QPushButton::clicked, this, [this] { searchHtm(); });
    connect(ui::button(r, "Command31", QStringLiteral("执行转换HTM到TXT")), &QPushButton::clicked, this, [this] {
        if (busy())
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto *target = findChild<QLineEdit *>(QStringLiteral("Text28"));
        const int n = doBatchOp(lvws[10], 3, ticked(this, "Check14"), target->text().trimmed());
        QApplication::restoreOverrideCursor();
        showStatus(runResult(QStringLiteral("共转换 ") + QString::number(n) + kFiles));
    });
}

void Form批量处理文件::executeRename(int list, int code, const QString &verb, const QString &unit)
{
    if (busy())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int n = doBatchOp(lvws[static_cast<size_t>(list)], code);
    QApplication::restoreOverrideCursor();
    showStatus(runResult(verb + QString::number(n) + unit));
}

int Form批量处理文件::addRenameRow(int list, const QString &oldPath, const QString &newName, bool listSame)
{
    // A new name with a "/" would move the file, one with an empty title would hide it.
    if (!isPlainNewName(newName))
        return 0;
    clsFilePath fp;
    const QString newPath = fp.getFilePathName(oldPath) + newName;
    if (!listSame && newPath == oldPath)
        return 0;
    addRow(list, oldPath, newPath, QString());
    return 1;
}

int Form批量处理文件::walkFiles(const QString &folder, const QString &filter, bool recurse,
                                const std::function<int(const QString &)> &fn)
{
    clsFilePath fp;
    int added = 0;
    vb::Array1<QString> names;
    const int n = fp.getAllFnameInPath(folder, filter, names, true);
    try {
        for (int i = 1; i <= n; ++i) {
            added += fn(names[static_cast<size_t>(i)]);
            pumpMessages();
        }
    } catch (const RuleError &e) {
        showStatus(QStringLiteral("出错：") + QString::fromStdString(e.what()));
    }
    if (!recurse)
        return added;
    vb::Array1<QString> subs;
    QString current = folder;
    const int m = fp.getAllPathInPath(current, subs, false);
    const QString base = folder == QStringLiteral("/") ? QString() : folder;
    for (int i = 1; i <= m; ++i) {
        const QString &name = subs[static_cast<size_t>(i)];
        if (name.startsWith(QLatin1Char('.')))
            continue;
        added += walkFiles(base + QLatin1Char('/') + name, filter, recurse, fn);
        pumpMessages();
    }
    return added;
}

void Form批量处理文件::previewSuffixChange()
{
    const QString folder = sourceFolder();
    const QString oldSuffix = trimmedText(this, "Text2");
    QString newSuffix = trimmedText(this, "Text3");
    if (folder.isEmpty() || oldSuffix.isEmpty() || newSuffix.isEmpty() || busy())
        return;
    if (newSuffix.startsWith(QLatin1Char('.')))
        newSuffix.remove(0, 1);
    int n = 0;
    {
        BusyScope scope(*this);
        clearRows(1);
        n = walkFiles(folder, normalizeTypeFilter(oldSuffix), ticked(this, "Check3"), [&](const QString &path) {
            const FileName f = splitFileName(clsFilePath().GetFileName(path));
            return addRenameRow(1, path, f.title + QLatin1Char('.') + newSuffix, true);
        });
        setupListColumns(1, 2);
    }
    fillRowList(1, 2);
    showStatus(QStringLiteral("共搜索到 ") + QString::number(n) + kFiles);
}

void Form批量处理文件::previewNumberChange()
{
    const QString folder = sourceFolder();
    const QString filter = trimmedText(this, "Text4");
    if (folder.isEmpty() || filter.isEmpty() || busy())
        return;
    const auto *box = findChild<QLineEdit *>(QStringLiteral("Text24"));
    const bool last = findChild<QRadioButton *>(QStringLiteral("Option2"))->isChecked();
    int n = 0;
    try {
        const int width = numberWidth(box->text());
        BusyScope scope(*this);
        clearRows(0);
        try {
            const int w = usableWidth(width);
            n = walkFiles(folder, normalizeTypeFilter(filter), ticked(this, "Check2"), [&](const QString &path) {
                const FileName f = splitFileName(clsFilePath().GetFileName(path));
                const QString title = last ? formatLastNumber(f.title, w) : formatFirstNumber(f.title, w);
                return addRenameRow(0, path, composeFileName(title, f.ext), false);
            });
        } catch (const RuleError &e) {
            showStatus(QStringLiteral("出错：") + QString::fromStdString(e.what()));
        }
        setupListColumns(0, 2);
    } catch (const RuleError &e) {
        showStatus(QStringLiteral("更改数字名称: ") + QString::fromStdString(e.what()));
        return;
    }
    fillRowList(0, 2);
    showStatus(QStringLiteral("共收集到 ") + QString::number(n) + kFiles);
}

void Form批量处理文件::previewCut(bool front)
{
    const QString marker = trimmedText(this, "Text5");
    const QString filter = normalizeTypeFilter(trimmedText(this, "Text8"));
    const QString folder = sourceFolder();
    if (folder.isEmpty() || busy())
        return;
    const bool withMarker = ticked(this, "Check17");
    int n = 0;
    {
        BusyScope scope(*this);
        clearRows(3);
        n = walkFiles(folder, filter, ticked(this, "Check1"), [&](const QString &path) {
            const FileName f = splitFileName(clsFilePath().GetFileName(path));
            const QString cut = cutAtMarker(f.title, marker, front, withMarker);
            return cut.isEmpty() ? 0 : addRenameRow(3, path, composeFileName(cut, f.ext), true);
        });
        setupListColumns(3, 2);
    }
    fillRowList(3, 2);
    showStatus(QStringLiteral("共收集到 ") + QString::number(n) + kFiles);
}

void Form批量处理文件::previewNameReplace()
{
    const QString find = trimmedText(this, "Text7");
    const QString replacement = trimmedText(this, "Text6");
    const QString filter = normalizeTypeFilter(trimmedText(this, "Text9"));
    const QString folder = sourceFolder();
    if (folder.isEmpty() || busy())
        return;
    int n = 0;
    {
        BusyScope scope(*this);
        clearRows(2);
        n = walkFiles(folder, filter, ticked(this, "Check4"), [&](const QString &path) {
            const FileName f = splitFileName(clsFilePath().GetFileName(path));
            return addRenameRow(2, path, composeFileName(replaceAll(f.title, find, replacement), f.ext), false);
        });
        setupListColumns(2, 2);
    }
    fillRowList(2, 2);
    showStatus(QStringLiteral("共搜索到文件 ") + QString::number(n) + QStringLiteral(" 个."));
}

int Form批量处理文件::walkFolders(int list, const QString &folder, const QString &find, const QString &replacement,
                                  bool recurse)
{
    clsFilePath fp;
    vb::Array1<QString> subs;
    QString current = folder;
    const int m = fp.getAllPathInPath(current, subs, false);
    const QString base = folder == QStringLiteral("/") ? QString() : folder;
    std::vector<QString> children;
    int added = 0;
    for (int i = 1; i <= m; ++i) {
        const QString &name = subs[static_cast<size_t>(i)];
        if (name.startsWith(QLatin1Char('.')))
            continue;
        children.push_back(base + QLatin1Char('/') + name);
        added += addRenameRow(list, children.back(), replaceAll(name, find, replacement), false);
    }
    if (recurse) {
        for (const QString &child : children) {
            added += walkFolders(list, child, find, replacement, recurse);
            pumpMessages();
        }
    }
    return added;
}

void Form批量处理文件::previewFolderReplace()
{
    const QString find = trimmedText(this, "Text14");
    const QString replacement = trimmedText(this, "Text13");
    const QString folder = sourceFolder();
    if (folder.isEmpty() || busy())
        return;
    int n = 0;
    {
        BusyScope scope(*this);
        clearRows(12);
        // Every folder is listed before those below it: run from the last row, the deeper ones go first and
        // the old paths of the rows stay valid.
        n = walkFolders(12, folder, find, replacement, ticked(this, "Check7"));
        setupListColumns(12, 2);
    }
    fillRowList(12, 2);
    showStatus(QStringLiteral("共搜索到 ") + QString::number(n) + QStringLiteral(" 个目录。"));
}

void Form批量处理文件::previewNumerals()
{
    const QString folder = sourceFolder();
    const QString filterText = trimmedText(this, "Text21");
    if (folder.isEmpty() || filterText.isEmpty() || busy())
        return;
    const double d = roundHalfEven(leadingNumber(findChild<QLineEdit *>(QStringLiteral("Text25"))->text()));
    const int digits = d < 1 || d > 10 ? 3 : static_cast<int>(d);
    const QString prefix = trimmedText(this, "Text22");
    const QString suffix = trimmedText(this, "Text23");
    int n = 0;
    {
        BusyScope scope(*this);
        clearRows(9);
        n = walkFiles(folder, normalizeTypeFilter(filterText), ticked(this, "Check11"), [&](const QString &path) {
            const FileName f = splitFileName(clsFilePath().GetFileName(path));
            const NumberSplit s = convertMarkedNumerals(f.title, prefix, suffix);
            if (s.digits.isEmpty())
                return 0;
            // Each file keeps its own extension (in lower case), whatever the filter, "*" included.
            const QString title = s.head + padNumber(s.digits.toLongLong(), digits) + s.tail;
            return addRenameRow(9, path, composeFileName(title, f.ext), false);
        });
        setupListColumns(9, 2);
    }
    fillRowList(9, 2);
    showStatus(QStringLiteral("共收集到 ") + QString::number(n) + kFiles);
}

void Form批量处理文件::searchHtm()
{
    const QString folder = sourceFolder();
    if (folder.isEmpty() || busy())
        return;
    QString filter = trimmedText(this, "Text27");
    if (filter.isEmpty())
        filter = QStringLiteral("htm");
    // A folder that is not there (or not readable) is a failed search, not one that found nothing.
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable()) {
        showStatus(QStringLiteral("搜索出错: ") + QStringLiteral("文件夹<") + folder +
                   QStringLiteral(">不存在或不能读取"));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int n = searchRows(10, folder, filter, true, ticked(this, "Check13"));
    QApplication::restoreOverrideCursor();
    showStatus(QStringLiteral("共搜索到文件 ") + QString::number(n) + QStringLiteral(" 个."));
}

void Form批量处理文件::chooseHtmTarget()
{
    clsFilePath fp;
    auto *box = findChild<QLineEdit *>(QStringLiteral("Text28"));
    QString start = box->text().trimmed();
    if (start.isEmpty() || !fp.pathExist(start))
        start = text1->currentText();
    const QString chosen = Modtree3::browseFolder(this, QStringLiteral("请选择结果文件保存目录"), start);
    if (chosen.isEmpty())
        return;
    box->setText(chosen);
    lastFolder = chosen;
    if (!fp.pathExist(chosen))
        showStatus(QStringLiteral(" 目录不存在。"));
}
