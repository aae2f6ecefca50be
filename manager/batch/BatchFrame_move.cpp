// The moving and deleting tabs of both windows: gathering the items of small groups (categories or folders)
// into one target group, deleting the items of one type or of one name, and filing items into sub-groups named
// after their titles. Searches only list; the execute buttons change the library or the disk without asking,
// as the rest of the batch tabs do. What a group is, and where the items go, the window's source says.
#include "manager/batch/BatchFrame.h"
#include "manager/batch/RenameRules.h"
#include "manager/batch/RenameTabControls.h"

#include <QApplication>
#include <QSet>
#include <QTreeWidget>

#include <exception>

namespace ui = RenameTabControls;
using ui::ticked;

namespace {
// The move limit: a whole number; 0, and text that is no number, stand for 3.
int moveLimit(const QString &text)
{
    // The text is trimmed, its leading number taken and rounded; a zero result takes the default
    // below, and any other value is kept, negatives included.
    const double v = RenameRules::roundHalfEven(RenameRules::leadingNumber(text.trimmed()));
    if (v == 0)
        return 3;
    // Clamping before the cast keeps the double inside int's range, so a value above 2147483647
    // becomes 2147483647 instead of an out-of-range conversion; the lower bound stops one short of
    // INT_MIN.
    return static_cast<int>(qBound(-2147483647.0, v, 2147483647.0));
}
} // namespace

// Captions and status lines of these tabs are built from this noun, so one builder serves both
// windows: 文档 (document) when m_library is set, 文件 (file) otherwise.
QString BatchFrame::itemNoun() const
{
    return m_library ? QStringLiteral("文档") : QStringLiteral("文件");
}

// The filter label's noun, put between 限定 and the colon: 类型 in the library window, 后缀 (suffix) for
// files.
QString BatchFrame::typeNoun() const
{
    return m_library ? QStringLiteral("类型") : QStringLiteral("后缀");
}

// Used in the 包括… checkbox captions and the sub-group hint: 子书类 in the library window, 子目录 for
// files.
QString BatchFrame::subGroupNoun() const
{
    return m_library ? QStringLiteral("子书类") : QStringLiteral("子目录");
}

QString BatchFrame::searchTip() const
{
    return m_library ? QStringLiteral("按限定类型搜索文档") : QStringLiteral("搜索指定后缀文件");
}

// Builds tabs 4, 6, 7 and 9 of SSTab1, one row per ui::addRow call in the order written. Most
// widgets are kept only by object name and found again by ui::lineEdit and ticked, so a name
// changed here must change in the handlers too. A tab's list index is not its tab index: tab 6
// uses list 5, tab 7 list 6, tab 9 list 8.
void BatchFrame::buildMoveTabs()
{
    const bool lib = m_library;
    const QString search = QStringLiteral("搜索") + itemNoun();
    const QString typeLabel = QStringLiteral("限定") + typeNoun() + QStringLiteral("：");
    const QString withSubs = QStringLiteral("包括") + subGroupNoun();

    // 移动子目录文档 / 移动子目录文件
    QHBoxLayout *r = ui::addRow(SSTab1, 4);
    // The last argument is 16777215 here, where the limit box passes 40 and the name box 160.
    QLineEdit *target = ui::edit(r, "Text10", QStringLiteral("目标路径："), QString(), 16777215);
    // A category is only ever picked; a folder may be typed.
    target->setReadOnly(lib);
    connect(ui::button(r, "Command2", QStringLiteral("...")), &QPushButton::clicked, this,
            [this] { chooseMoveTarget(); });
    r = ui::addRow(SSTab1, 4);
    ui::edit(r, "Text11", typeLabel, QStringLiteral("txt"));
    ui::check(r, "Check5", withSubs, true);
    ui::check(r, "Check6", QStringLiteral("删除空目录"), true);
    // The limit defaults to 3 in the library and 2 for files; searchMoveUp reads it through
    // moveLimit, so a typed 0 gives 3.
    ui::edit(r, "Text12", QStringLiteral("超过"), lib ? QStringLiteral("3") : QStringLiteral("2"), 40);
    r->addWidget(new QLabel(QStringLiteral("个文件的目录不移动"), SSTab1->widget(4)));
    r->addStretch();
    r = ui::addRow(SSTab1, 4);
    r->addStretch();
    connect(ui::button(r, "Command5", search, searchTip()), &QPushButton::clicked, this, [this] { searchMoveUp(); });
    connect(ui::button(r, "Command25", QStringLiteral("将原目录子目录下文件移动到目标路径")), &QPushButton::clicked,
            this, [this] { executeMoveUp(); });

    // 删除同类型文档 / 删除同后缀文件
    r = ui::addRow(SSTab1, 6);
    ui::edit(r, "Text15", typeLabel, QStringLiteral("htm"));
    ui::check(r, "Check8", withSubs, true);
    r->addStretch();
    // Tab 6 searches and deletes through list 5; executeDelete takes the list index, not a batch
    // code.
    connect(ui::button(r, "Command8", search, searchTip()), &QPushButton::clicked, this, [this] { searchSameType(); });
    connect(lib ? ui::button(r, "Command26", QStringLiteral("删除选定文档"), QStringLiteral("在书库中删除选定文档"))
                : ui::button(r, "Command26", QStringLiteral("删除同后缀文件")),
            &QPushButton::clicked, this, [this] { executeDelete(5); });

    // 删除同名文档 / 删除同名文件
    r = ui::addRow(SSTab1, 7);
    ui::edit(r, "Text16", QStringLiteral("限定文件名："), QStringLiteral("说明.htm"), 160);
    r->addStretch();
    connect(ui::button(r, "Command16", search, QStringLiteral("搜索指定") + itemNoun()), &QPushButton::clicked, this,
            [this] { searchSameName(); });
    connect(lib ? ui::button(r, "Command27", QStringLiteral("删除选定文件"), QStringLiteral("在书库中删除选定文档"))
                : ui::button(r, "Command27", QStringLiteral("删除同名文件")),
            &QPushButton::clicked, this, [this] { executeDelete(6); });

    // 移到相应子书类 / 移到相应子目录
    r = ui::addRow(SSTab1, 9);
    ui::edit(r, "Text20", typeLabel, QStringLiteral("txt"));
    auto *hint =
        new QLabel(QStringLiteral("说明: 以") + itemNoun() + QStringLiteral("名数字前部分建立") + subGroupNoun() +
                       QStringLiteral("并将该") + itemNoun() + QStringLiteral("移到此") + subGroupNoun(),
                   SSTab1->widget(9));
    hint->setObjectName(QStringLiteral("Label22"));
    r->addWidget(hint);
    r->addStretch();
    // The row preview sits in the tab's bottom line; its caption goes in front of it.
    ui::captionBefore(SSTab1, 9, Text35[6], lib ? QStringLiteral("目标书类：") : QStringLiteral("目标目录："));
    r = ui::addRow(SSTab1, 9);
    r->addStretch();
    // Fills list 8 with items of the Text20 type; unlike planSubGroupMoves, the filter goes in
    // untrimmed and unnormalized, and the last flag is fixed to false where other tabs pass their
    // 包括 checkbox.
    connect(ui::button(r, "Command48", search, searchTip()), &QPushButton::clicked, this, [this] {
        if (!takeSource())
            return;
        WaitCursor wait;
        searchSource(8, ui::lineEdit(this, "Text20")->text(), true, false);
    });
    connect(lib ? ui::button(r, "Command13", QStringLiteral("列表移动"), QStringLiteral("在表中列出移动方案"))
                : ui::button(r, "Command13", QStringLiteral("表中移动"),
                             QStringLiteral("以文件名建立子目录并将该文件移到次子目录")),
            &QPushButton::clicked, this, [this] { planSubGroupMoves(); });
    connect(lib ? ui::button(r, "Command29", QStringLiteral("执行移动"),
                             QStringLiteral("将表中方案把选定文档移到相应子书类"))
                : ui::button(r, "Command29", QStringLiteral("执行移动")),
            &QPushButton::clicked, this, [this] { executeSubGroupMoves(); });
}

// The busy check comes before takeMoveTarget. The layout number, 3 in the library and 2 for files,
// goes to both setupListColumns and fillRowList so the two agree.
void BatchFrame::searchMoveUp()
{
    if (busy())
        return;
    WaitCursor wait;
    if (!takeMoveTarget())
        return;
    const int limit = moveLimit(ui::lineEdit(this, "Text12")->text());
    const int layout = m_library ? 3 : 2;
    int n = 0;
    try {
        // The BusyScope lives inside the try block, so the busy state ends whether listMoveUp
        // returns or throws, before fillRowList or the early return.
        BusyScope scope(*this);
        clearRows(4);
        n = listMoveUp(ui::lineEdit(this, "Text11")->text(), limit, ticked(this, "Check5"));
        setupListColumns(4, layout);
    } catch (const std::exception &e) {
        showStatus(QStringLiteral("移动") + itemNoun() + QStringLiteral("出错: ") + QString::fromStdString(e.what()));
        return;
    }
    fillRowList(4, layout);
    // A walk stopped or failed has said so.
    if (n >= 0)
        showStatus(QStringLiteral("共搜索到") + itemNoun() + QLatin1Char(' ') + QString::number(n) +
                   QStringLiteral(" 个.") + leftOutNote());
}

// Moves the listed items with batch code 6, then finds the rows done by difference: if rows
// {0,1,2} are listed before and only row 1 remains after, rows 0 and 2 go to removeEmptiedGroups
// when Check6 is ticked.
void BatchFrame::executeMoveUp()
{
    if (busy() || !sourceOpen())
        return;
    WaitCursor wait;
    QTreeWidget *list = lvws[4];
    // A QSet, since only membership matters; the vector built from it has no set order.
    QSet<int> before;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        before.insert(rowOf(list->topLevelItem(i)));
    const int n = doBatchOp(list, 6);
    // The rows the run did are the ones it took out of the list.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        before.remove(rowOf(list->topLevelItem(i)));
    if (ticked(this, "Check6"))
        removeEmptiedGroups(std::vector<int>(before.begin(), before.end()));
    const QString moved =
        QStringLiteral("共移动 ") + QString::number(n) + QStringLiteral(" 个") + itemNoun() + QLatin1Char('.');
    // The short success text needs all three: no failure message, no stop and nothing refused;
    // otherwise runResult frames the count.
    showStatus(runFailure().isEmpty() && !runStopped() && runRefused().isEmpty() ? QStringLiteral("移动完成！") + moved
                                                                                 : runResult(moved));
}

// List 5, filtered by the Text15 type, with the Check8 flag.
void BatchFrame::searchSameType()
{
    searchDeleteList(5, [this] { return listItems(5, ui::lineEdit(this, "Text15")->text(), ticked(this, "Check8")); });
}

// List 6, filtered by the trimmed Text16 name; this search takes no sub-group checkbox.
void BatchFrame::searchSameName()
{
    searchDeleteList(6, [this] { return listSameName(6, ui::lineEdit(this, "Text16")->text().trimmed()); });
}

// Shared body of both delete searches: listRows runs inside BusyScope after clearRows, its count
// becomes n, and both lists use layout 1.
void BatchFrame::searchDeleteList(int list, const std::function<int()> &listRows)
{
    if (busy() || !takeSource())
        return;
    WaitCursor wait;
    int n = 0;
    try {
        BusyScope scope(*this);
        clearRows(list);
        n = listRows();
        setupListColumns(list, 1);
    } catch (const std::exception &e) {
        showStatus(QStringLiteral("出错：") + QString::fromStdString(e.what()));
        return;
    }
    fillRowList(list, 1);
    // A walk stopped or failed has said so.
    if (n >= 0)
        showStatus(QStringLiteral("共搜索到") + itemNoun() + QLatin1Char(' ') + QString::number(n) +
                   QStringLiteral(" 个.") + leftOutNote());
}

// Runs batch code 1 on the given list and reports the count doBatchOp returns as deleted items.
void BatchFrame::executeDelete(int list)
{
    if (busy())
        return;
    WaitCursor wait;
    const int n = doBatchOp(lvws[static_cast<size_t>(list)], 1);
    showStatus(runResult(QStringLiteral("共删除 ") + QString::number(n) + QStringLiteral(" 个") + itemNoun() +
                         QStringLiteral("。")));
}

// An empty Text20 ends the call silently after the busy check; the type is normalized before
// listSubGroupMoves fills list 8 with layout 3.
void BatchFrame::planSubGroupMoves()
{
    if (busy())
        return;
    const QString type = ui::lineEdit(this, "Text20")->text().trimmed();
    if (!takeSource() || type.isEmpty())
        return;
    WaitCursor wait;
    int n = 0;
    {
        BusyScope scope(*this);
        clearRows(8);
        n = listSubGroupMoves(8, normalizeTypeFilter(type));
        setupListColumns(8, 3);
    }
    fillRowList(8, 3);
    // Set after fillRowList: the third column reads 新 plus the sub-group noun, e.g. 新子目录 in the
    // file window.
    lvws[8]->headerItem()->setText(2, QStringLiteral("新") + subGroupNoun());
    // A walk stopped or failed has said so.
    if (n >= 0)
        showStatus(QStringLiteral("共搜索到 ") + QString::number(n) + QStringLiteral(" 个") + itemNoun() +
                   QLatin1Char('.') + leftOutNote());
}

// Runs list 8's planned moves with batch code 5; the count is reported as changed items.
void BatchFrame::executeSubGroupMoves()
{
    if (busy())
        return;
    WaitCursor wait;
    const int n = doBatchOp(lvws[8], 5);
    showStatus(runResult(QStringLiteral("共更改 ") + QString::number(n) + QStringLiteral(" 个") + itemNoun() +
                         QLatin1Char('.')));
}
