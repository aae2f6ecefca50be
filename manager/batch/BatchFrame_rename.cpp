// The renaming tabs both windows have: type or suffix, numbers, cuts, name and group replaces, Chinese
// numerals and web pages to text. Every new name is previewed in the tab's list, as the window's source would
// store it; nothing changes before an execute button.
#include "manager/batch/BatchFrame.h"
#include "manager/batch/RenameRules.h"
#include "manager/batch/RenameTabControls.h"

#include <QApplication>
#include <QComboBox>
#include <QRadioButton>
#include <QTreeWidget>

using namespace RenameRules;
namespace ui = RenameTabControls;
using ui::ticked;

namespace {
// The width of the number boxes: a 16-bit whole number, halves to even; beyond that range the handler ends.
int numberWidth(const QString &text)
{
    // The leading number is rounded first, then range-checked: 40000 exceeds 32767 and throws
    // RuleError naming the text, which previewNumberChange's outer catch reports before any row is
    // cleared.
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
    // Examples: 8 and 0 both give 4, 5 stays 5, and -1 has already thrown.
    return width == 0 || width > 6 ? 4 : width;
}

// A button with the library window's caption and tip, or the file window's.
QPushButton *twinButton(bool library, QHBoxLayout *row, const char *name, const char *libraryCaption,
                        const char *libraryTip, const char *fileCaption, const char *fileTip)
{
    // Only the chosen pair is decoded from UTF-8, so the literals may hold Chinese text.
    return library ? ui::button(row, name, QString::fromUtf8(libraryCaption), QString::fromUtf8(libraryTip))
                   : ui::button(row, name, QString::fromUtf8(fileCaption), QString::fromUtf8(fileTip));
}
} // namespace

// Group noun for status lines: 书类 (category) in the library, 目录 (folder) for files; the
// group-replace tab counts in it.
QString BatchFrame::groupNoun() const
{
    return m_library ? QStringLiteral("书类") : QStringLiteral("目录");
}

// Unit appended to counts, such as " 个文档." in the library window.
QString BatchFrame::itemUnit() const
{
    return QStringLiteral(" 个") + itemNoun() + QLatin1Char('.');
}

// countOf(3) gives "3 个文件." in the file window; the preview and conversion messages end with it.
QString BatchFrame::countOf(int n) const
{
    return QString::number(n) + itemUnit();
}

// Builds renaming tabs 0, 1, 2, 3, 5, 10 and 11 of SSTab1, rows in call order. Each tab's search,
// preview and execute share one list index that differs from the tab index: tab 0 uses list 1, tab
// 1 list 0, tab 2 list 3, tab 3 list 2, tab 5 list 12, tab 10 list 9, tab 11 list 10. Handlers
// find the boxes again by object name.
void BatchFrame::buildRenameTabs()
{
    const bool lib = m_library;
    const QString search = QStringLiteral("搜索") + itemNoun();
    const QString typeLabel = QStringLiteral("限定") + typeNoun() + QStringLiteral("：");
    const QString withSubs = QStringLiteral("包括") + subGroupNoun();
    // Tip shared by three library execute buttons.
    const char *renameTip = "在书库中更改选定文档名称";
    // searchInto builds a click handler: the filter box's trimmed text and the checkbox's state
    // are read at click time, not when the tab is built, and the search runs only if takeSource
    // succeeds. The names are string literals with static storage, so the captured pointers stay
    // valid.
    const auto searchInto = [this](int list, const char *filterBox, const char *check) {
        return [this, list, filterBox, check] {
            if (takeSource())
                searchSource(list, ui::boxText(this, filterBox).trimmed(), true, ticked(this, check));
        };
    };
    // execute binds a list index and a batch code to executeRename with the item unit; e.g.
    // execute(1, 10) runs code 10 on list 1.
    const auto execute = [this](int list, int code) {
        return [this, list, code] { executeRename(list, code, QStringLiteral("共更改 "), itemUnit()); };
    };

    // 更改类型 / 更改后缀
    QHBoxLayout *r = ui::addRow(SSTab1, 0);
    ui::edit(r, "Text2", QStringLiteral("原") + typeNoun() + QStringLiteral("："), QStringLiteral("txt"));
    ui::edit(r, "Text3", QStringLiteral("新") + typeNoun() + QStringLiteral("："), QStringLiteral("htm"));
    ui::check(r, "Check3", withSubs, true);
    r->addStretch();
    connect(ui::button(r, "Command46", search, searchTip()), &QPushButton::clicked, this,
            searchInto(1, "Text2", "Check3"));
    connect(twinButton(lib, r, "Command1", "表中更改", "预改文档类型（还在表中，没有实施）", "表中更改",
                       "批量更改文件名后缀"),
            &QPushButton::clicked, this, [this] { previewTypeChange(); });
    // The library stores a document's format apart from its title (code 10); a file's suffix is in its name.
    connect(
        twinButton(lib, r, "Command22", "执行更改文档类型", "实施更改类型（在书库中更改）", "执行更改文件名后缀", ""),
        &QPushButton::clicked, this, execute(1, lib ? 10 : 2));

    // 更改数字
    r = ui::addRow(SSTab1, 1);
    ui::edit(r, "Text4", typeLabel, QStringLiteral("txt"));
    ui::edit(r, "Text24", QStringLiteral("数字位数："), QStringLiteral("4"), 40);
    ui::check(r, "Check2", withSubs, true);
    // Only the file window gets these; previewNumberChange looks up Option2 by name and, finding
    // none in the library window, formats the last number.
    if (!lib) {
        // A file name's first number may be rewritten too; a title's is always its last.
        auto *o1 = new QRadioButton(QStringLiteral("前部分"), SSTab1->widget(1));
        o1->setObjectName(QStringLiteral("Option1"));
        auto *o2 = new QRadioButton(QStringLiteral("后部分"), SSTab1->widget(1));
        o2->setObjectName(QStringLiteral("Option2"));
        // Both radio buttons have the tab's page as parent, so Qt's auto-exclusivity makes them
        // one group; the last number is the default.
        o2->setChecked(true);
        r->addWidget(o1);
        r->addWidget(o2);
    }
    r->addStretch();
    connect(ui::button(r, "Command45", search, searchTip()), &QPushButton::clicked, this,
            searchInto(0, "Text4", "Check2"));
    connect(twinButton(lib, r, "Command3", "表中更改", "更改文件名称的数字(格式化为相同位数)", "表中改名",
                       "更改文件名称的数字(格式化为相同位数)"),
            &QPushButton::clicked, this, [this] { previewNumberChange(); });
    connect(twinButton(lib, r, "Command21", "实施改名", renameTip, "执行更改文件", ""), &QPushButton::clicked, this,
            execute(0, 2));

    // 去掉前部分
    r = ui::addRow(SSTab1, 2);
    ui::edit(r, "Text5", QStringLiteral("指定标志符："), QStringLiteral("_"));
    ui::edit(r, "Text8", typeLabel, QStringLiteral("txt"));
    ui::check(r, "Check1", withSubs, true);
    // Check17 decides whether the marker itself is cut with the part; previewCut reads it as
    // withMarker.
    ui::check(r, "Check17", QStringLiteral("包括标志符"), true)->setToolTip(QStringLiteral("删除时包括标志符"));
    r->addStretch();
    r = ui::addRow(SSTab1, 2);
    r->addStretch();
    connect(ui::button(r, "Command44", search, searchTip()), &QPushButton::clicked, this,
            searchInto(3, "Text8", "Check1"));
    // The two cut buttons differ only in previewCut's front flag; both fill list 3.
    connect(twinButton(lib, r, "Command12", "去掉前部分", "去掉文件名指定字符前部分", "去掉前部分",
                       "表中去掉文件名指定字符前部分"),
            &QPushButton::clicked, this, [this] { previewCut(true); });
    connect(twinButton(lib, r, "Command11", "去掉后部分", "去掉文件名指定字符后部分", "搜索后部分",
                       "表中去掉文件名指定字符后部分"),
            &QPushButton::clicked, this, [this] { previewCut(false); });
    connect(twinButton(lib, r, "Command24", "执行更名", renameTip, "执行更名", ""), &QPushButton::clicked, this,
            execute(3, 2));

    // 文档名替换 / 文件名替换
    r = ui::addRow(SSTab1, 3);
    ui::edit(r, "Text7", QStringLiteral("源串:"), QStringLiteral("index"));
    ui::edit(r, "Text6", QStringLiteral("替换串:"), QStringLiteral("0000"));
    ui::edit(r, "Text9", typeLabel, QStringLiteral("txt"));
    ui::check(r, "Check4", withSubs, true);
    r = ui::addRow(SSTab1, 3);
    r->addStretch();
    connect(ui::button(r, "Command43", search, searchTip()), &QPushButton::clicked, this,
            searchInto(2, "Text9", "Check4"));
    connect(twinButton(lib, r, "Command4", "表中替换", "预替换文件名称中字符", "表中改名", "替换文件名称中字符"),
            &QPushButton::clicked, this, [this] { previewNameReplace(); });
    connect(twinButton(lib, r, "Command23", "执行替换", renameTip, "执行改名", "(用于替换文件名称中字符)"),
            &QPushButton::clicked, this, execute(2, 2));

    // 书类名替换 / 目录名替换
    r = ui::addRow(SSTab1, 5);
    ui::edit(r, "Text14", QStringLiteral("源串:"), QStringLiteral("index"));
    ui::edit(r, "Text13", QStringLiteral("替换串:"), QStringLiteral("0000"));
    ui::check(r, "Check7", withSubs, true);
    r->addStretch();
    // Groups are listed into list 12 with no filter text and the third flag false, where every
    // item search here passes true.
    connect(twinButton(lib, r, "Command42", "搜索书类", "", "搜索目录", "搜索目录"), &QPushButton::clicked, this,
            [this] {
                if (takeSource())
                    searchSource(12, QString(), false, ticked(this, "Check7"));
            });
    connect(twinButton(lib, r, "Command10", "表中替换", "预替换目录名称中字符", "表中改名", "替换目录名称中字符"),
            &QPushButton::clicked, this, [this] { previewGroupReplace(); });
    // Code 9 on list 12; the count is worded in groups, not items.
    connect(twinButton(lib, r, "Command33", "执行替换", "在书库中替换选中书类名称", "执行更改", ""),
            &QPushButton::clicked, this, [this] {
                executeRename(12, 9, QStringLiteral("共更改 "),
                              QStringLiteral(" 个") + groupNoun() + QStringLiteral("。"));
            });

    // 改中文数字
    r = ui::addRow(SSTab1, 10);
    ui::edit(r, "Text21", typeLabel, QStringLiteral("txt"));
    ui::edit(r, "Text22", QStringLiteral("数字前限定符："), QStringLiteral("第"), 50);
    ui::edit(r, "Text23", QStringLiteral("数字后限定符："), QStringLiteral("章"), 50);
    ui::edit(r, "Text25", QStringLiteral("数字位数："), QStringLiteral("3"), 40);
    ui::check(r, "Check11", withSubs, true);
    r = ui::addRow(SSTab1, 10);
    r->addStretch();
    connect(ui::button(r, "Command47", search, searchTip()), &QPushButton::clicked, this,
            searchInto(9, "Text21", "Check11"));
    connect(twinButton(lib, r, "Command14", "表中预改", "将文件名称中中文数字改成阿拉伯数字", "表中更名",
                       "将文件名称中中文数字改成阿拉伯数字"),
            &QPushButton::clicked, this, [this] { previewNumerals(); });
    // Not a twin button: both windows show the same caption and tip.
    connect(ui::button(r, "Command30", QStringLiteral("执行更改"),
                       QStringLiteral("说明: 将文件名称中中文数字改成格式化阿拉伯数字")),
            &QPushButton::clicked, this, execute(9, 2));

    // HTM到TXT
    r = ui::addRow(SSTab1, 11);
    ui::edit(r, "Text27", typeLabel, QStringLiteral("htm"));
    ui::check(r, "Check13", withSubs, true);
    // The library window stops here with search and in-library conversion (code 3 on list 10); the
    // return skips the target folder, Check14 and the file-window conversion below.
    if (lib) {
        r->addStretch();
        connect(ui::button(r, "Command15", search, searchTip()), &QPushButton::clicked, this, [this] { searchHtm(); });
        connect(ui::button(r, "Command31", QStringLiteral("转换HTM到TXT"), QStringLiteral("在书库中转换选定文档")),
                &QPushButton::clicked, this, execute(10, 3));
        return;
    }
    // A converted file goes into a folder of the user's choice, its source deleted or kept.
    ui::edit(r, "Text28", QStringLiteral("目标路径："), QString(), 16777215);
    connect(ui::button(r, "Command20", QStringLiteral("...")), &QPushButton::clicked, this,
            [this] { chooseHtmTarget(); });
    r = ui::addRow(SSTab1, 11);
    ui::check(r, "Check14", QStringLiteral("删除原文件"), false);
    r->addStretch();
    connect(ui::button(r, "Command15", search, searchTip()), &QPushButton::clicked, this, [this] { searchHtm(); });
    // The file-window conversion passes doBatchOp two more arguments, the Check14 flag and the
    // trimmed Text28 folder, both read at click time.
    connect(ui::button(r, "Command31", QStringLiteral("执行转换HTM到TXT")), &QPushButton::clicked, this, [this] {
        if (busy())
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const int n = doBatchOp(lvws[10], 3, ticked(this, "Check14"), ui::boxText(this, "Text28").trimmed());
        QApplication::restoreOverrideCursor();
        showStatus(runResult(QStringLiteral("共转换 ") + countOf(n)));
    });
}

// Shared by the execute buttons of these tabs: busy guard, wait cursor around doBatchOp, then the
// count framed by verb and unit, e.g. "共更改 " + 12 + " 个文档." in the library.
void BatchFrame::executeRename(int list, int code, const QString &verb, const QString &unit)
{
    if (busy())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int n = doBatchOp(lvws[static_cast<size_t>(list)], code);
    QApplication::restoreOverrideCursor();
    showStatus(runResult(verb + QString::number(n) + unit));
}

// Previews type or suffix changes into list 1 with layout 2. Empty old or new text ends the call
// silently, as does a failed takeSource or a busy window.
void BatchFrame::previewTypeChange()
{
    const QString oldType = ui::boxText(this, "Text2").trimmed();
    QString newType = ui::boxText(this, "Text3").trimmed();
    if (!takeSource() || oldType.isEmpty() || newType.isEmpty() || busy())
        return;
    // One leading dot is dropped, so ".htm" and "htm" give the same new type; "..htm" keeps one
    // dot.
    if (newType.startsWith(QLatin1Char('.')))
        newType.remove(0, 1);
    int n = 0;
    {
        BusyScope scope(*this);
        clearRows(1);
        n = listTypeChanges(1, normalizeTypeFilter(oldType), ticked(this, "Check3"), newType);
        setupListColumns(1, 2);
    }
    fillRowList(1, 2);
    // The library window captions the fourth column 新格式 after filling.
    if (m_library)
        lvws[1]->headerItem()->setText(3, QStringLiteral("新格式"));
    // A walk stopped or failed has said so.
    if (n >= 0)
        showStatus(QStringLiteral("共搜索到 ") + countOf(n) + leftOutNote());
}

void BatchFrame::previewNumberChange()
{
    const QString filter = ui::boxText(this, "Text4").trimmed();
    // The filter must be non-empty here, unlike the cut and replace previews.
    if (!takeSource(true) || filter.isEmpty() || busy())
        return;
    const auto *lastNumber = findChild<QRadioButton *>(QStringLiteral("Option2"));
    const bool last = !lastNumber || lastNumber->isChecked();
    int n = 0;
    try {
        // Parsed before BusyScope and clearRows, so an overflowing width reaches the outer catch
        // with the list untouched and returns before fillRowList.
        const int width = numberWidth(ui::boxText(this, "Text24"));
        BusyScope scope(*this);
        clearRows(0);
        // Errors inside the walk, such as a negative width from usableWidth, go to the inner
        // catch: the status shows them, n stays 0, the columns are still set and the list filled,
        // and the final status then reports 0 collected.
        try {
            const int w = usableWidth(width);
            n = listRenames(0, normalizeTypeFilter(filter), ticked(this, "Check2"), false, [&](const QString &title) {
                // The lambda reads w and last by reference for every title; a negative width has
                // thrown before the walk begins.
                return last ? formatLastNumber(title, w) : formatFirstNumber(title, w);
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
    if (n >= 0)
        showStatus(QStringLiteral("共收集到 ") + countOf(n) + leftOutNote());
}

void BatchFrame::previewCut(bool front)
{
    const QString marker = ui::boxText(this, "Text5").trimmed();
    const QString filter = normalizeTypeFilter(ui::boxText(this, "Text8").trimmed());
    if (!takeSource() || busy())
        return;
    // Read once before the walk so every title is cut the same way.
    const bool withMarker = ticked(this, "Check17");
    int n = 0;
    {
        BusyScope scope(*this);
        clearRows(3);
        // The fourth argument is true here and false in the other previews; the marker is not
        // checked for emptiness, only passed on.
        n = listRenames(3, filter, ticked(this, "Check1"), true,
                        [&](const QString &title) { return cutAtMarker(title, marker, front, withMarker); });
        setupListColumns(3, 2);
    }
    fillRowList(3, 2);
    if (n >= 0)
        showStatus(QStringLiteral("共收集到 ") + countOf(n) + leftOutNote());
}

void BatchFrame::previewNameReplace()
{
    // Source and replacement are trimmed, so leading or trailing spaces can be neither searched
    // for nor inserted.
    const QString find = ui::boxText(this, "Text7").trimmed();
    const QString replacement = ui::boxText(this, "Text6").trimmed();
    const QString filter = normalizeTypeFilter(ui::boxText(this, "Text9").trimmed());
    if (!takeSource() || busy())
        return;
    int n = 0;
    {
        BusyScope scope(*this);
        clearRows(2);
        n = listRenames(2, filter, ticked(this, "Check4"), false,
                        [&](const QString &title) { return replaceAll(title, find, replacement); });
        setupListColumns(2, 2);
    }
    fillRowList(2, 2);
    if (n >= 0)
        showStatus(QStringLiteral("共搜索到") + itemNoun() + QLatin1Char(' ') + QString::number(n) +
                   QStringLiteral(" 个.") + leftOutNote());
}

// Same shape for group names: list 12, layout 2, with the Check7 flag.
void BatchFrame::previewGroupReplace()
{
    const QString find = ui::boxText(this, "Text14").trimmed();
    const QString replacement = ui::boxText(this, "Text13").trimmed();
    if (!takeSource() || busy())
        return;
    int n = 0;
    {
        BusyScope scope(*this);
        clearRows(12);
        n = listGroupRenames(12, find, replacement, ticked(this, "Check7"));
        setupListColumns(12, 2);
    }
    fillRowList(12, 2);
    if (n >= 0)
        showStatus(QStringLiteral("共搜索到 ") + QString::number(n) + QStringLiteral(" 个") + groupNoun() +
                   QStringLiteral("。") + leftOutNote());
}

void BatchFrame::previewNumerals()
{
    const QString filterText = ui::boxText(this, "Text21").trimmed();
    if (filterText.isEmpty() || busy() || !takeSource())
        return;
    // The digit count is rounded and kept only between 1 and 10: a value rounding to 5 gives 5,
    // while 12 or 0 falls back to 3.
    const double d = roundHalfEven(leadingNumber(ui::boxText(this, "Text25")));
    const int digits = d < 1 || d > 10 ? 3 : static_cast<int>(d);
    const QString prefix = ui::boxText(this, "Text22").trimmed();
    const QString suffix = ui::boxText(this, "Text23").trimmed();
    int n = 0;
    {
        BusyScope scope(*this);
        clearRows(9);
        n = listRenames(9, normalizeTypeFilter(filterText), ticked(this, "Check11"), false, [&](const QString &title) {
            const NumberSplit s = convertMarkedNumerals(title, prefix, suffix);
            // Titles whose marked numerals yield no digits map to an empty name. Otherwise the
            // digits are read with QString::toLongLong, which returns 0 on failure or overflow,
            // and padded to the digit count between head and tail.
            return s.digits.isEmpty() ? QString() : s.head + padNumber(s.digits.toLongLong(), digits) + s.tail;
        });
        setupListColumns(9, 2);
    }
    fillRowList(9, 2);
    if (n >= 0)
        showStatus(QStringLiteral("共收集到 ") + countOf(n) + leftOutNote());
}
