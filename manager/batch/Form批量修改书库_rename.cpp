// The renaming tabs of the library batch editor: type, numbers, cuts, document and category replaces, the
// batch rename with prefix, number and suffix, Chinese numerals and web pages to text. Every new title is
// previewed in the tab's list as the library would store it (cut to its title width); nothing in the library
// changes before an execute button.
#include "manager/batch/Form批量修改书库.h"
#include "manager/batch/RenameRules.h"
#include "manager/batch/RenameTabControls.h"
#include "ui/ModPublic_passwords.h"

#include "store/ctreebook.h"
#include "ui/mListviewDefs.h"

#include <QApplication>
#include <QComboBox>
#include <QSet>
#include <QTreeWidget>

#include <cmath>

using namespace RenameRules;
namespace ui = RenameTabControls;
using ui::ticked;

namespace {
QString trimmedText(const QWidget *w, const char *name)
{
    const auto *box = w->findChild<QLineEdit *>(QString::fromLatin1(name));
    return box ? box->text().trimmed() : QString();
}

QString rawText(const QWidget *w, const char *name)
{
    const auto *box = w->findChild<QLineEdit *>(QString::fromLatin1(name));
    return box ? box->text() : QString();
}

int numberWidth(const QString &text)
{
    const double v = roundHalfEven(leadingNumber(text));
    if (v < -32768 || v > 32767)
        throw RuleError("数字位数“" + text.toStdString() + "”溢出");
    return static_cast<int>(v);
}

int usableWidth(int width)
{
    if (width < 0)
        throw RuleError("数字位数不能为负数");
    return width == 0 || width > 6 ? 4 : width;
}

const QString kDocs = QStringLiteral(" 个文档.");
const QString kSearch = QStringLiteral("按限定类型搜索文档");
const QString kRenameTip = QStringLiteral("在书库中更改选定文档名称");
} // namespace

void Form批量修改书库::buildRenameTabs()
{
    const auto searchInto = [this](int list, const char *filterBox, const char *check) {
        return [this, list, filterBox, check] {
            const int32_t source = getSourceLxid();
            if (source)
                searchRows(list, source, rawText(this, filterBox), true, ticked(this, check));
        };
    };

    // 更改类型
    QHBoxLayout *r = ui::addRow(SSTab1, 0);
    ui::edit(r, "Text2", QStringLiteral("原类型："), QStringLiteral("txt"));
    ui::edit(r, "Text3", QStringLiteral("新类型："), QStringLiteral("htm"));
    ui::check(r, "Check3", QStringLiteral("包括子书类"), true);
    r->addStretch();
    connect(ui::button(r, "Command46", QStringLiteral("搜索文档"), kSearch), &QPushButton::clicked, this,
            searchInto(1, "Text2", "Check3"));
    connect(ui::button(r, "Command1", QStringLiteral("表中更改"), QStringLiteral("预改文档类型（还在表中，没有实施）")),
            &QPushButton::clicked, this, [this] { previewTypeChange(); });
    connect(
        ui::button(r, "Command22", QStringLiteral("执行更改文档类型"), QStringLiteral("实施更改类型（在书库中更改）")),
        &QPushButton::clicked, this, [this] { executeRename(1, 10, kDocs); });

    // 更改数字
    r = ui::addRow(SSTab1, 1);
    ui::edit(r, "Text4", QStringLiteral("限定类型："), QStringLiteral("txt"));
    ui::edit(r, "Text24", QStringLiteral("数字位数："), QStringLiteral("4"), 40);
    ui::check(r, "Check2", QStringLiteral("包括子书类"), true);
    r->addStretch();
    connect(ui::button(r, "Command45", QStringLiteral("搜索文档"), kSearch), &QPushButton::clicked, this,
            searchInto(0, "Text4", "Check2"));
    connect(
        ui::button(r, "Command3", QStringLiteral("表中更改"), QStringLiteral("更改文件名称的数字(格式化为相同位数)")),
        &QPushButton::clicked, this, [this] { previewNumberChange(); });
    connect(ui::button(r, "Command21", QStringLiteral("实施改名"), kRenameTip), &QPushButton::clicked, this,
            [this] { executeRename(0, 2, kDocs); });

    // 去掉前部分
    r = ui::addRow(SSTab1, 2);
    ui::edit(r, "Text5", QStringLiteral("指定标志符："), QStringLiteral("_"));
    ui::edit(r, "Text8", QStringLiteral("限定类型："), QStringLiteral("txt"));
    ui::check(r, "Check1", QStringLiteral("包括子书类"), true);
    ui::check(r, "Check17", QStringLiteral("包括标志符"), true)->setToolTip(QStringLiteral("删除时包括标志符"));
    r->addStretch();
    r = ui::addRow(SSTab1, 2);
    r->addStretch();
    connect(ui::button(r, "Command44", QStringLiteral("搜索文档"), kSearch), &QPushButton::clicked, this,
            searchInto(3, "Text8", "Check1"));
    connect(ui::button(r, "Command12", QStringLiteral("去掉前部分"), QStringLiteral("去掉文件名指定字符前部分")),
            &QPushButton::clicked, this, [this] { previewCut(true); });
    connect(ui::button(r, "Command11", QStringLiteral("去掉后部分"), QStringLiteral("去掉文件名指定字符后部分")),
            &QPushButton::clicked, this, [this] { previewCut(false); });
    connect(ui::button(r, "Command24", QStringLiteral("执行更名"), kRenameTip), &QPushButton::clicked, this,
            [this] { executeRename(3, 2, kDocs); });

    // 文档名替换
    r = ui::addRow(SSTab1, 3);
    ui::edit(r, "Text7", QStringLiteral("源串:"), QStringLiteral("index"));
    ui::edit(r, "Text6", QStringLiteral("替换串:"), QStringLiteral("0000"));
    ui::edit(r, "Text9", QStringLiteral("限定类型："), QStringLiteral("txt"));
    ui::check(r, "Check4", QStringLiteral("包括子书类"), true);
    r = ui::addRow(SSTab1, 3);
    r->addStretch();
    connect(ui::button(r, "Command43", QStringLiteral("搜索文档"), kSearch), &QPushButton::clicked, this,
            searchInto(2, "Text9", "Check4"));
    connect(ui::button(r, "Command4", QStringLiteral("表中替换"), QStringLiteral("预替换文件名称中字符")),
            &QPushButton::clicked, this, [this] { previewNameReplace(); });
    connect(ui::button(r, "Command23", QStringLiteral("执行替换"), kRenameTip), &QPushButton::clicked, this,
            [this] { executeRename(2, 2, kDocs); });

    // 书类名替换
    r = ui::addRow(SSTab1, 5);
    ui::edit(r, "Text14", QStringLiteral("源串:"), QStringLiteral("index"));
    ui::edit(r, "Text13", QStringLiteral("替换串:"), QStringLiteral("0000"));
    ui::check(r, "Check7", QStringLiteral("包括子书类"), true);
    r->addStretch();
    connect(ui::button(r, "Command42", QStringLiteral("搜索书类")), &QPushButton::clicked, this, [this] {
        const int32_t source = getSourceLxid();
        if (source)
            searchRows(12, source, QString(), false, ticked(this, "Check7"));
    });
    connect(ui::button(r, "Command10", QStringLiteral("表中替换"), QStringLiteral("预替换目录名称中字符")),
            &QPushButton::clicked, this, [this] { previewCategoryReplace(); });
    connect(ui::button(r, "Command33", QStringLiteral("执行替换"), QStringLiteral("在书库中替换选中书类名称")),
            &QPushButton::clicked, this, [this] { executeRename(12, 9, QStringLiteral(" 个书类。")); });

    // 批量改名
    r = ui::addRow(SSTab1, 8);
    ui::edit(r, "Text17", QStringLiteral("限定类型："), QStringLiteral("txt"));
    ui::edit(r, "Text18", QStringLiteral("前缀："), QStringLiteral("a"));
    ui::edit(r, "Text19", QStringLiteral("中间数字起始："), QStringLiteral("1"), 50);
    ui::edit(r, "Text28", QStringLiteral("中间数字位数："), QStringLiteral("4"), 40);
    ui::edit(r, "Text36", QStringLiteral("后缀："), QString());
    r = ui::addRow(SSTab1, 8);
    r->addStretch();
    connect(ui::button(r, "Command6", QStringLiteral("搜索文档"), QStringLiteral("按现定类型搜索文档")),
            &QPushButton::clicked, this, [this] { searchBatchRename(); });
    connect(ui::button(r, "Command20", QStringLiteral("表中改名"), QStringLiteral("按设定参数预改文档名称")),
            &QPushButton::clicked, this, [this] { numberBatchRows(); });
    connect(ui::button(r, "Command9", QStringLiteral("执行改名"), kRenameTip), &QPushButton::clicked, this,
            [this] { applyBatchRename(); });

    // 改中文数字
    r = ui::addRow(SSTab1, 10);
    ui::edit(r, "Text21", QStringLiteral("限定类型："), QStringLiteral("txt"));
    ui::edit(r, "Text22", QStringLiteral("数字前限定符："), QStringLiteral("第"), 50);
    ui::edit(r, "Text23", QStringLiteral("数字后限定符："), QStringLiteral("章"), 50);
    ui::edit(r, "Text25", QStringLiteral("数字位数："), QStringLiteral("3"), 40);
    ui::check(r, "Check11", QStringLiteral("包括子书类"), true);
    r = ui::addRow(SSTab1, 10);
    r->addStretch();
    connect(ui::button(r, "Command47", QStringLiteral("搜索文档"), kSearch), &QPushButton::clicked, this,
            searchInto(9, "Text21", "Check11"));
    connect(
        ui::button(r, "Command14", QStringLiteral("表中预改"), QStringLiteral("将文件名称中中文数字改成阿拉伯数字")),
        &QPushButton::clicked, this, [this] { previewNumerals(); });
    connect(ui::button(r, "Command30", QStringLiteral("执行更改"),
                       QStringLiteral("说明: 将文件名称中中文数字改成格式化阿拉伯数字")),
            &QPushButton::clicked, this, [this] { executeRename(9, 2, kDocs); });

    // HTM到TXT
    r = ui::addRow(SSTab1, 11);
    ui::edit(r, "Text27", QStringLiteral("限定类型："), QStringLiteral("htm"));
    ui::check(r, "Check13", QStringLiteral("包括子书类"), true);
    r->addStretch();
    connect(ui::button(r, "Command15", QStringLiteral("搜索文档"), kSearch), &QPushButton::clicked, this,
            [this] { searchHtm(); });
    connect(ui::button(r, "Command31", QStringLiteral("转换HTM到TXT"), QStringLiteral("在书库中转换选定文档")),
            &QPushButton::clicked, this, [this] { executeRename(10, 3, kDocs); });
}

QString Form批量修改书库::storedTitle(const QString &title) const
{
    return m_cbook ? title.left(m_cbook->btSize()) : title;
}

int32_t Form批量修改书库::quietSourceLxid()
{
    const int index = text1->findText(text1->currentText().trimmed(), Qt::MatchExactly);
    const int32_t id = index >= 0 ? text1->itemData(index).toInt() : 0;
    if (id == 0 || !m_cbook || !m_cbook->openOK() || !m_cbook->isPath(id))
        return 0;
    return getSourceLxid();
}

void Form批量修改书库::executeRename(int list, int code, const QString &unit)
{
    if (busy())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int n = doBatchOp(lvws[static_cast<size_t>(list)], code);
    QApplication::restoreOverrideCursor();
    showStatus(runResult(QStringLiteral("共更改 ") + QString::number(n) + unit));
}

int Form批量修改书库::walkDocuments(int32_t category, const QString &filter, bool recurse,
                                    const std::function<int(int32_t)> &fn)
{
    const QString gs = filter == QStringLiteral("*") ? QString() : filter;
    int added = 0;
    std::vector<int32_t> ids;
    const int n = m_cbook->getNRSubID(category, ids, gs);
    try {
        for (int i = 1; i <= n; ++i) {
            added += fn(ids[static_cast<size_t>(i)]);
            pumpMessages();
        }
    } catch (const RuleError &e) {
        showStatus(QStringLiteral("出错：") + QString::fromStdString(e.what()));
    }
    if (!recurse)
        return added;
    std::vector<int32_t> cats;
    const int m = m_cbook->getLXSubID(category, cats);
    for (int i = 1; i <= m; ++i) {
        const int32_t child = cats[static_cast<size_t>(i)];
        if (!mayEnter(child) || child == category)
            continue;
        added += walkDocuments(child, filter, recurse, fn);
        pumpMessages();
    }
    return added;
}

void Form批量修改书库::previewTypeChange()
{
    const int32_t source = getSourceLxid();
    const QString oldType = trimmedText(this, "Text2");
    QString newType = trimmedText(this, "Text3");
    if (!source || oldType.isEmpty() || newType.isEmpty() || busy())
        return;
    if (newType.startsWith(QLatin1Char('.')))
        newType.remove(0, 1);
    int n = 0;
    {
        BusyScope scope(*this);
        clearRows(1);
        m_closedLeftOut = 0;
        n = walkDocuments(source, normalizeTypeFilter(oldType), ticked(this, "Check3"), [&](int32_t id) {
            addRow(1, id, m_cbook->BTByID(id) + QLatin1Char('.') + newType, QString(), newType);
            return 1;
        });
        setupListColumns(1, 2);
    }
    fillRowList(1, 2);
    lvws[1]->headerItem()->setText(3, QStringLiteral("新格式"));
    showStatus(QStringLiteral("共搜索到 ") + QString::number(n) + kDocs + ModPublic::leftOutNote(m_closedLeftOut));
}

void Form批量修改书库::previewNumberChange()
{
    const int32_t source = quietSourceLxid();
    const QString filter = trimmedText(this, "Text4");
    if (!source || filter.isEmpty() || busy())
        return;
    int n = 0;
    try {
        const int width = numberWidth(rawText(this, "Text24"));
        BusyScope scope(*this);
        clearRows(0);
        m_closedLeftOut = 0;
        try {
            const int w = usableWidth(width);
            n = walkDocuments(source, normalizeTypeFilter(filter), ticked(this, "Check2"), [&](int32_t id) {
                const QString title = m_cbook->BTByID(id);
                const QString newTitle = storedTitle(formatLastNumber(title, w));
                if (newTitle == title)
                    return 0;
                addRow(0, id, newTitle, QString(), QString());
                return 1;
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
    showStatus(QStringLiteral("共收集到 ") + QString::number(n) + kDocs + ModPublic::leftOutNote(m_closedLeftOut));
}

void Form批量修改书库::previewCut(bool front)
{
    const QString marker = trimmedText(this, "Text5");
    const QString filter = normalizeTypeFilter(trimmedText(this, "Text8"));
    const int32_t source = getSourceLxid();
    if (!source || busy())
        return;
    const bool withMarker = ticked(this, "Check17");
    int n = 0;
    {
        BusyScope scope(*this);
        clearRows(3);
        m_closedLeftOut = 0;
        n = walkDocuments(source, filter, ticked(this, "Check1"), [&](int32_t id) {
            const QString cut = cutAtMarker(m_cbook->BTByID(id), marker, front, withMarker);
            if (cut.isEmpty())
                return 0;
            addRow(3, id, storedTitle(cut), QString(), QString());
            return 1;
        });
        setupListColumns(3, 2);
    }
    fillRowList(3, 2);
    showStatus(QStringLiteral("共收集到 ") + QString::number(n) + kDocs + ModPublic::leftOutNote(m_closedLeftOut));
}

void Form批量修改书库::previewNameReplace()
{
    const QString find = trimmedText(this, "Text7");
    const QString replacement = trimmedText(this, "Text6");
    const QString filter = normalizeTypeFilter(trimmedText(this, "Text9"));
    const int32_t source = getSourceLxid();
    if (!source || busy())
        return;
    int n = 0;
    {
        BusyScope scope(*this);
        clearRows(2);
        m_closedLeftOut = 0;
        n = walkDocuments(source, filter, ticked(this, "Check4"), [&](int32_t id) {
            const QString title = m_cbook->BTByID(id);
            const QString newTitle = storedTitle(replaceAll(title, find, replacement));
            if (newTitle == title || newTitle.isEmpty())
                return 0;
            addRow(2, id, newTitle, QString(), QString());
            return 1;
        });
        setupListColumns(2, 2);
    }
    fillRowList(2, 2);
    showStatus(QStringLiteral("共搜索到文档 ") + QString::number(n) + QStringLiteral(" 个.") +
               ModPublic::leftOutNote(m_closedLeftOut));
}

int Form批量修改书库::walkCategories(int list, int32_t category, const QString &find, const QString &replacement,
                                     bool recurse)
{
    std::vector<int32_t> cats;
    const int m = m_cbook->getLXSubID(category, cats);
    std::vector<int32_t> children;
    int added = 0;
    for (int i = 1; i <= m; ++i) {
        const int32_t child = cats[static_cast<size_t>(i)];
        if (child == category || !mayEnter(child))
            continue;
        children.push_back(child);
        const QString title = m_cbook->BTByID(child);
        const QString newTitle = storedTitle(replaceAll(title, find, replacement));
        // An empty new title would blank the category: it is not offered.
        if (newTitle != title && !newTitle.isEmpty()) {
            addRow(list, child, newTitle, QString(), QString());
            ++added;
        }
    }
    if (recurse) {
        for (const int32_t child : children) {
            added += walkCategories(list, child, find, replacement, recurse);
            pumpMessages();
        }
    }
    return added;
}

void Form批量修改书库::previewCategoryReplace()
{
    const QString find = trimmedText(this, "Text14");
    const QString replacement = trimmedText(this, "Text13");
    const int32_t source = getSourceLxid();
    if (!source || busy())
        return;
    int n = 0;
    {
        BusyScope scope(*this);
        clearRows(12);
        m_closedLeftOut = 0;
        n = walkCategories(12, source, find, replacement, ticked(this, "Check7"));
        setupListColumns(12, 2);
    }
    fillRowList(12, 2);
    showStatus(QStringLiteral("共搜索到 ") + QString::number(n) + QStringLiteral(" 个书类。") +
               ModPublic::leftOutNote(m_closedLeftOut));
}

void Form批量修改书库::previewNumerals()
{
    const QString filterText = trimmedText(this, "Text21");
    if (filterText.isEmpty() || busy())
        return;
    const int32_t source = getSourceLxid();
    if (!source)
        return;
    const double d = roundHalfEven(leadingNumber(rawText(this, "Text25")));
    const int digits = d < 1 || d > 10 ? 3 : static_cast<int>(d);
    const QString prefix = trimmedText(this, "Text22");
    const QString suffix = trimmedText(this, "Text23");
    int n = 0;
    {
        BusyScope scope(*this);
        clearRows(9);
        m_closedLeftOut = 0;
        n = walkDocuments(source, normalizeTypeFilter(filterText), ticked(this, "Check11"), [&](int32_t id) {
            const QString title = m_cbook->BTByID(id);
            const NumberSplit s = convertMarkedNumerals(title, prefix, suffix);
            if (s.digits.isEmpty())
                return 0;
            const QString newTitle = storedTitle(s.head + padNumber(s.digits.toLongLong(), digits) + s.tail);
            if (newTitle == title)
                return 0;
            addRow(9, id, newTitle, QString(), QString());
            return 1;
        });
        setupListColumns(9, 2);
    }
    fillRowList(9, 2);
    showStatus(QStringLiteral("共收集到 ") + QString::number(n) + kDocs + ModPublic::leftOutNote(m_closedLeftOut));
}

void Form批量修改书库::searchHtm()
{
    const int32_t source = getSourceLxid();
    if (!source || busy())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int n = 0;
    {
        BusyScope scope(*this);
        clearRows(10);
        m_closedLeftOut = 0;
        n = walkDocuments(source, normalizeTypeFilter(trimmedText(this, "Text27")), ticked(this, "Check13"),
                          [&](int32_t id) {
                              // Shown for information: the conversion keeps the title.
                              addRow(10, id, m_cbook->BTByID(id) + QStringLiteral(".txt"), QString(), QString());
                              return 1;
                          });
    }
    fillRowList(10, 2);
    QApplication::restoreOverrideCursor();
    showStatus(QStringLiteral("共搜索到文档 ") + QString::number(n) + QStringLiteral(" 个.") +
               ModPublic::leftOutNote(m_closedLeftOut));
}

void Form批量修改书库::searchBatchRename()
{
    const int32_t source = quietSourceLxid();
    if (!source || busy())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int n = 0;
    {
        BusyScope scope(*this);
        clearRows(7);
        n = collectDocuments(7, source, rawText(this, "Text17"), false);
        // The list shows each title in both columns; the first is where the new title is written or typed.
        for (BatchRow &row : m_rows[7])
            row.newTitle = row.title;
        setupListColumns(7, 2);
    }
    fillRowList(7, 2);
    QTreeWidget *list = lvws[7];
    list->headerItem()->setText(0, QStringLiteral("新标题"));
    list->headerItem()->setText(1, QStringLiteral("原标题"));
    list->headerItem()->setText(2, QString());
    list->headerItem()->setText(3, QString());
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        list->topLevelItem(i)->setText(2, QString());
        list->topLevelItem(i)->setText(3, QString());
    }
    QApplication::restoreOverrideCursor();
    showStatus(QStringLiteral("共搜索到 ") + QString::number(n) + QStringLiteral(" 个标题。"));
}

void Form批量修改书库::numberBatchRows()
{
    const double w = roundHalfEven(leadingNumber(rawText(this, "Text28")));
    const double start = roundHalfEven(leadingNumber(rawText(this, "Text19")));
    // A negative or unreasonable width leaves the list as it is.
    if (w < 0 || w > 1000 || std::fabs(start) > 2147483647.0)
        return;
    const QString prefix = rawText(this, "Text18");
    const QString suffix = rawText(this, "Text36");
    QTreeWidget *list = lvws[7];
    qint64 number = static_cast<qint64>(start);
    for (int i = 0; i < list->topLevelItemCount(); ++i, ++number)
        list->topLevelItem(i)->setText(0, storedTitle(prefix + padNumber(number, static_cast<int>(w)) + suffix));
}

void Form批量修改书库::applyBatchRename()
{
    if (busy() || !m_cbook)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QTreeWidget *list = lvws[7];
    int renamed = 0;
    {
        BusyScope scope(*this);
        clearRunFailure();
        runStarted();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (runMustStop())
                break;
            QTreeWidgetItem *item = list->topLevelItem(i);
            const int row = rowOf(item);
            if (!item->isSelected() || row < 0 || row >= rowCount(7))
                continue;
            const QString newTitle = item->text(0);
            const QString listed = item->text(1);
            // An emptied first column is no title; a title the library would cut back to the listed one is
            // no change.
            if (newTitle.isEmpty() || storedTitle(newTitle) == listed)
                continue;
            m_cbook->clearLastError();
            if (m_cbook->changeBT(m_rows[7][static_cast<size_t>(row)].id, newTitle)) {
                ++renamed;
            } else if (!m_cbook->lastError().isEmpty()) {
                runFailed(m_cbook->lastError());
                break;
            }
            pumpMessages();
        }
    }
    QApplication::restoreOverrideCursor();
    showStatus(runResult(QStringLiteral("共改名 ") + QString::number(renamed) + QStringLiteral(" 个标题，") +
                         QString::number(list->topLevelItemCount() - renamed) + QStringLiteral(" 个未改名。")));
    if (renamed > 0)
        libraryEdited();
}
