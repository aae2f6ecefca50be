#include "manager/batch/BatchFrame.h"

#include "common/gui/WindowPlace.h"
#include "platform/db/OpenElsewhere.h"
#include "platform/pump.h"
#include "store/writeOutcome.h"
#include "ui/ModPublicLists.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/mListviewDefs.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaMethod>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <ctime>
#include <functional>
#include <vector>

namespace {
// One tab: its captions in the two windows, the list it shows (-1: the merge list), its "全选" button and
// its sample box (-1: none; -2: Text32).
struct TabDef
{
    const char *libraryCaption;
    const char *fileCaption;
    int list;
    int selectAll;
    int librarySample;
    int fileSample;
};
constexpr TabDef kTabs[BatchFrame::tabCount] = {
    {"更改类型", "更改后缀", 1, 14, 4, 4},
    {"更改数字", "更改数字", 0, 13, 3, 3},
    {"去掉前部分", "去掉前部分", 3, 12, 2, 2},
    {"文档名替换", "文件名替换", 2, 11, 1, 1},
    {"移动子目录文档", "移动子目录文件", 4, 10, -1, -1},
    {"书类名替换", "目录名替换", 12, 9, 0, 0},
    {"删除同类型文档", "删除同后缀文件", 5, 8, -1, -1},
    {"删除同名文档", "删除同名文件", 6, 7, -1, -1},
    {"批量改名", "解压文件", 7, 6, -1, -1},
    {"移到相应子书类", "移到相应子目录", 8, 5, 6, 6},
    {"改中文数字", "改中文数字", 9, 4, 5, 5},
    {"HTM到TXT", "HTM到TXT", 10, 3, -1, -1},
    {"文本内容替换", "文本内容替换", 11, 1, 7, -1},
    {"内容合并", "文件合并", -1, 0, -1, -1},
    {"提取标题", "提取标题", 13, 2, -2, -1},
    {"删除起始空行", "chm转htm", 14, 15, -1, -1},
};

// Twips to pixels and back (15 twips to the pixel).
int px(double twips)
{
    return qMax(1, static_cast<int>(twips / 15.0));
}

// A list's width in twips; a list not laid out yet (its tab never shown) takes the window's width less the
// tab frame's margins.
double listWidthTwips(const QTreeWidget *list, const QWidget *window)
{
    const int pixels = list->isVisible() ? list->width() : window->width() - 40;
    return qMax(pixels, 200) * 15.0;
}

// The lists whose first column the user may edit in place: the batch-rename and title-extraction tabs read
// the list's own text; every other tab acts on its rows, so an edit there would show what is not applied.
bool editableList(int index)
{
    return index == 7 || index == 13;
}
} // namespace

BatchFrame::BatchFrame(bool library, QWidget *parent) : QWidget(parent, Qt::Window), m_library(library)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    // It keeps no place: where the platform puts it, it is kept whole on its screen.
    WindowPlace::keepOnScreenWhenShown(this);
    buildControls();
    setupListColumns(-1, 0);
    fillMethodCombos(0);
    fillMethodCombos(1);
}

BatchFrame::~BatchFrame() = default;

void BatchFrame::buildControls()
{
    resize(760, 560);
    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    Label1 = new QLabel(m_library ? QStringLiteral("源书类(公用)：") : QStringLiteral("源目录(公用)："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    text1 = new QComboBox(this);
    text1->setObjectName(QStringLiteral("text1"));
    text1->setEditable(true);
    text1->setInsertPolicy(QComboBox::NoInsert);
    text1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    text1->lineEdit()->installEventFilter(this);
    Command7 = new QPushButton(QStringLiteral("..."), this);
    Command7->setObjectName(QStringLiteral("Command7"));
    Command7->setFixedWidth(32);
    Command49 = new QPushButton(QStringLiteral("中止"), this);
    Command49->setObjectName(QStringLiteral("Command49"));
    top->addWidget(Label1);
    top->addWidget(text1, 1);
    top->addWidget(Command7);
    top->addWidget(Command49);
    outer->addLayout(top);

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    outer->addWidget(SSTab1, 1);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // One text at a time, as the bar's own message: changing it redraws the bar and lays nothing out again.
    StatusBar1->setMinimumHeight(StatusBar1->fontMetrics().height() + 8);
    outer->addWidget(StatusBar1);

    Text35.resize(m_library ? 8 : 7, nullptr);
    for (size_t i = 0; i < Text35.size(); ++i) {
        Text35[i] = new QLineEdit(this);
        Text35[i]->setObjectName(QStringLiteral("Text35_%1").arg(i));
        Text35[i]->installEventFilter(this);
    }
    if (m_library) {
        Text32 = new QLineEdit(this);
        Text32->setObjectName(QStringLiteral("Text32"));
        Text32->installEventFilter(this);
    }
    for (int i = 0; i < 2; ++i) {
        Combo1[i] = new QComboBox(this);
        Combo1[i]->setObjectName(QStringLiteral("Combo1_%1").arg(i));
    }

    for (int t = 0; t < tabCount; ++t) {
        const TabDef &def = kTabs[t];
        auto *page = new QWidget(SSTab1);
        page->setObjectName(QStringLiteral("tab%1").arg(t));
        auto *v = new QVBoxLayout(page);
        if (def.list >= 0) {
            auto *list = new QTreeWidget(page);
            list->setObjectName(QStringLiteral("lvws_%1").arg(def.list));
            lvws[def.list] = list;
            v->addWidget(list, 1);
            connect(list, &QTreeWidget::itemClicked, this, [this, l = def.list] { listClicked(l); });
            connect(list, &QTreeWidget::itemDoubleClicked, this, [this, l = def.list] { listDoubleClicked(l); });
        } else {
            List1_0 = new QListWidget(page);
            List1_0->setObjectName(QStringLiteral("List1_0"));
            List1_0->setSelectionMode(QAbstractItemView::ExtendedSelection);
            v->addWidget(List1_0, 1);
        }
        auto *bottom = new QHBoxLayout;
        const int sample = m_library ? def.librarySample : def.fileSample;
        if (sample == -2 && Text32)
            bottom->addWidget(Text32, 1);
        else if (sample >= 0)
            bottom->addWidget(Text35[static_cast<size_t>(sample)], 1);
        if (t == 13)
            bottom->addWidget(Combo1[0]);
        if (t == 14)
            bottom->addWidget(Combo1[1]);
        bottom->addStretch();
        auto *all = new QPushButton(QStringLiteral("全选"), page);
        all->setObjectName(QStringLiteral("Command36_%1").arg(def.selectAll));
        if (m_library && def.selectAll == 14)
            all->setToolTip(QStringLiteral("选中全部（用于更改类型）"));
        Command36[static_cast<size_t>(def.selectAll)] = all;
        bottom->addWidget(all);
        v->addLayout(bottom);
        SSTab1->addTab(page, QString::fromUtf8(m_library ? def.libraryCaption : def.fileCaption));
        connect(all, &QPushButton::clicked, this, [this, l = def.list] {
            if (l < 0)
                ModPublic::selectAllListBox(List1_0, true);
            else
                ModPublic::selectAllListItems(lvws[static_cast<size_t>(l)], true);
        });
    }
    // The sample boxes no tab shows still exist, out of sight, for the tabs that fill them.
    for (QLineEdit *box : Text35)
        if (!box->parentWidget() || box->parentWidget() == this)
            box->hide();

    connect(Command49, &QPushButton::clicked, this, [this] { abortFlag = true; });
    connect(Command7, &QPushButton::clicked, this, [this] { chooseSource(); });
}

QString BatchFrame::normalizeTypeFilter(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("*");
    const int dot = t.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        t = t.mid(dot + 1);
    return t.toLower();
}

void BatchFrame::showStatus(const QString &text)
{
    StatusBar1->showMessage(text);
    emit statusShown(text);
    // A status line paints, never pumps. In a run it is painted at the run's paced pumps: a paint for every row
    // cost a run of small rows several times the library's own work on them.
    if (m_busy == 0)
        StatusBar1->repaint();
}

QString BatchFrame::statusText() const
{
    return StatusBar1->currentMessage();
}

void BatchFrame::setupListColumns(int index, int layout)
{
    if (index < 0) {
        for (int i = 0; i < listCount; ++i) {
            QTreeWidget *list = lvws[static_cast<size_t>(i)];
            list->setProperty("Tag", QString::number(i));
            list->setRootIsDecorated(false);
            list->setUniformRowHeights(true);
            list->setSelectionMode(QAbstractItemView::ExtendedSelection);
            list->setSelectionBehavior(QAbstractItemView::SelectRows);
            list->setMouseTracking(false);
            list->setEditTriggers(m_library && editableList(i)
                                      ? QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                                      : QAbstractItemView::NoEditTriggers);
            const double w = listWidthTwips(list, this);
            if (m_library) {
                if (list->columnCount() < 4)
                    list->setColumnCount(4);
                list->setHeaderLabels({QStringLiteral("新名称"), QStringLiteral("原名称"), QStringLiteral("原大小"),
                                       QStringLiteral("原格式")});
                list->setColumnWidth(0, px(w / 3));
                list->setColumnWidth(1, px(w / 3));
                list->setColumnWidth(2, px(w / 6));
                list->setColumnWidth(3, px(w / 12));
            } else {
                if (list->columnCount() < 2)
                    list->setColumnCount(2);
                list->headerItem()->setText(0, QStringLiteral("新名称"));
                list->headerItem()->setText(1, QStringLiteral("原名称"));
                list->setColumnWidth(0, px(w / 3));
                list->setColumnWidth(1, px(2 * w / 3));
            }
        }
        return;
    }
    if (index >= listCount)
        return;
    QTreeWidget *list = lvws[static_cast<size_t>(index)];
    const double w = listWidthTwips(list, this);
    if (m_library) {
        const double b = w - 100;
        list->clear();
        switch (layout) {
        case 1:
            list->setColumnCount(3);
            list->setHeaderLabels({QStringLiteral("原名称"), QStringLiteral("原大小"), QStringLiteral("原格式")});
            list->setColumnWidth(0, px(b / 2));
            list->setColumnWidth(1, px(b / 5));
            list->setColumnWidth(2, px(b / 10));
            break;
        case 2:
            list->setColumnCount(4);
            list->setHeaderLabels({QStringLiteral("新名称"), QStringLiteral("原名称"), QStringLiteral("原大小"),
                                   QStringLiteral("原格式")});
            list->setColumnWidth(0, px(b / 3));
            list->setColumnWidth(1, px(b / 3));
            list->setColumnWidth(2, px(b / 6));
            list->setColumnWidth(3, px(b / 12));
            break;
        case 3:
            list->setColumnCount(4);
            list->setHeaderLabels(
                {QStringLiteral("新名称"), QStringLiteral("原名称"), QStringLiteral("子项目"), QString()});
            list->setColumnWidth(0, px(b / 3));
            list->setColumnWidth(1, px(b / 3));
            list->setColumnWidth(2, px(b / 3));
            break;
        default:
            break;
        }
        return;
    }
    const double b = w - 200;
    switch (layout) {
    case 1:
        if (list->columnCount() < 2)
            list->setColumnCount(2);
        list->headerItem()->setText(0, QStringLiteral("原名称"));
        list->headerItem()->setText(1, QString());
        list->setColumnWidth(0, px(b));
        list->setColumnWidth(1, px(10));
        break;
    case 2:
        if (list->columnCount() < 2)
            list->setColumnCount(2);
        list->headerItem()->setText(0, QStringLiteral("新名称"));
        list->headerItem()->setText(1, QStringLiteral("原名称"));
        list->setColumnWidth(0, px(b / 3));
        list->setColumnWidth(1, px(2 * b / 3));
        break;
    case 3:
        if (list->columnCount() < 3)
            list->setColumnCount(3);
        list->headerItem()->setText(0, QStringLiteral("新名称"));
        list->headerItem()->setText(1, QStringLiteral("原名称"));
        list->headerItem()->setText(2, QStringLiteral("子目录"));
        list->setColumnWidth(0, px(b / 5));
        list->setColumnWidth(1, px(3 * b / 5));
        list->setColumnWidth(2, px(b / 5));
        break;
    default:
        break;
    }
}

void BatchFrame::fillRowList(int index, int layout)
{
    if (busy() || index < 0 || index >= listCount)
        return;
    BusyScope scope(*this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    abortFlag = false;
    QTreeWidget *list = lvws[static_cast<size_t>(index)];
    list->clear();
    const bool wasHidden = list->isHidden();
    list->setHidden(true);
    const int n = rowCount(index);
    const bool editable = m_library && editableList(index);
    // Rows join the list together, before each pump that runs messages and at the end: one by one, the list's
    // model and view work through every row.
    QList<QTreeWidgetItem *> pending;
    for (int i = 0; i < n; ++i) {
        auto *item = new QTreeWidgetItem(rowTexts(index, i, layout));
        item->setData(0, mListviewDefs::TagRole, i);
        if (editable)
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        pending.append(item);
        if (pumpDue()) {
            list->addTopLevelItems(pending);
            pending.clear();
        }
        pumpMessages();
        if (abortFlag)
            break;
    }
    list->addTopLevelItems(pending);
    list->setHidden(wasHidden);
    QApplication::restoreOverrideCursor();
}

void BatchFrame::fillMethodCombos(int index)
{
    if (index == 0) {
        QComboBox *c = Combo1[0];
        c->clear();
        c->addItems({QStringLiteral("数字顺序"), QStringLiteral("字符串顺序"), QStringLiteral("汉字顺序")});
        if (!m_library)
            c->addItems({QStringLiteral("创建时间顺序"), QStringLiteral("修改时间顺序")});
        c->setCurrentIndex(0);
    } else if (index == 1) {
        QComboBox *c = Combo1[1];
        c->clear();
        c->addItems({QStringLiteral("第一行"), QStringLiteral("第二行"), QStringLiteral("第三行"),
                     QStringLiteral("前两行"), QStringLiteral("前三行"), QStringLiteral("某字符串之前"),
                     QStringLiteral("某字符串之后")});
        c->setCurrentIndex(0);
    }
}

int BatchFrame::doBatchOp(QTreeWidget *list, int code, bool delSrc, const QString &targetFolder)
{
    const int index = listIndexOf(list);
    if (busy() || index < 0)
        return 0;
    BusyScope scope(*this);
    // The door asks whether another program has a file of the run open: one look at the other processes'
    // descriptors serves the run (looked at again by a long one).
    const dao::OpenElsewhere::Scope oneLook;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    abortFlag = false;
    clearRunFailure();
    runStarted();
    RunCount count(*this);
    compactSelection(list);
    // The rows of the batches committed, with where they were worked on, to leave the list together.
    std::vector<RunCount::ListRow> &leaving = count.leaving();
    // Whether each row's status line is made as the row starts; otherwise only for the bar at the pump after
    // the row, the only place where it is painted during the run.
    const bool announceEachRow =
        !rowStatusMayWait() || isSignalConnected(QMetaMethod::fromSignal(&BatchFrame::statusShown));
    int selected = 0;
    int unannounced = -1; // the last row worked on, while its status line is not made yet
    try {
        for (int k = list->topLevelItemCount() - 1; k >= 0; --k) {
            if (runMustStop())
                break;
            // A change of the window under the run (its library closed) may have emptied the list.
            if (k >= list->topLevelItemCount())
                continue;
            QTreeWidgetItem *item = list->topLevelItem(k);
            const int row = rowOf(item);
            if (item->isSelected() && row >= 0 && row < rowCount(index)) {
                ++selected;
                if (announceEachRow)
                    showStatus(workingText(index, row));
                else
                    unannounced = row;
                if (!runMustStop() && runOperation(index, row, code, delSrc, targetFolder)) {
                    // A row leaves the list once its batch has committed; a batch rolled back leaves its rows
                    // there. The text-replacement list keeps its rows, so rules and blank-line removal can
                    // follow each other on the same rows.
                    if (index == 11)
                        count.rowDone();
                    else
                        count.rowDone(k, item);
                }
                if (m_runFailure.isEmpty())
                    count.settle();
                takeOutRows(list, leaving);
                if (unannounced >= 0 && pumpDue() && row < rowCount(index)) {
                    showStatus(workingText(index, row));
                    unannounced = -1;
                }
            }
            pumpMessages();
            if (abortFlag && m_runFailure.isEmpty() && k > 0)
                m_runStopped = true;
            if (abortFlag || !m_runFailure.isEmpty())
                break;
        }
        // Only a run with nothing selected asks for a selection: rows that were tried and refused have said
        // why (a file that could not be converted), and that must stay in view.
        if (list->topLevelItemCount() > 0 && selected == 0 && m_runFailure.isEmpty())
            showStatus(m_library ? QStringLiteral("请先选中要处理的文档.") : QStringLiteral("请先选中要处理的文件."));
    } catch (const std::exception &e) {
        // The batches committed stand and are counted; the open batch is rolled back, its rows stay.
        runFailed(QString::fromUtf8(e.what()));
    }
    // The run ends naming its last row, as when every row is named.
    if (unannounced >= 0 && unannounced < rowCount(index))
        showStatus(workingText(index, unannounced));
    int done = count.finish();
    takeOutRows(list, leaving);
    if (!runFlushed())
        done = 0;
    runEnded();
    QApplication::restoreOverrideCursor();
    return done;
}

void BatchFrame::takeOutRows(QTreeWidget *list, std::vector<std::pair<int, QTreeWidgetItem *>> &rows)
{
    if (rows.empty())
        return;
    // Each row is still where it was worked on unless the list changed under the run.
    std::vector<int> at;
    at.reserve(rows.size());
    for (const auto &[k, item] : rows) {
        const int i = list->topLevelItem(k) == item ? k : list->indexOfTopLevelItem(item);
        if (i >= 0)
            at.push_back(i);
    }
    rows.clear();
    std::sort(at.begin(), at.end(), std::greater<>());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    // Neighbouring rows leave in one removal: one by one, the list's model and view work through every row
    // (its selection, its layout), which cost a run of small rows about a third of the library's own work.
    // Bottom first, so that a removal moves none of the rows still to go.
    {
        // The selection drops the rows that leave without telling the list and the view cell by cell: they
        // would mark as unselected every cell of rows about to be deleted, which cost about a fifth of the
        // library's own work on small rows. The removal lays out and repaints the view as a whole anyway.
        const QSignalBlocker quiet(list->selectionModel());
        for (size_t first = 0; first < at.size();) {
            size_t last = first;
            while (last + 1 < at.size() && at[last + 1] == at[last] - 1)
                ++last;
            list->model()->removeRows(at[last], static_cast<int>(last - first + 1));
            first = last + 1;
        }
    }
    compactSelection(list);
}

void BatchFrame::compactSelection(QTreeWidget *list)
{
    // A removal inside a selected range splits it in two, even where nothing lies between them: a long run
    // piles up ranges that every removal, and every paint of the header, goes through. Neighbouring ranges are
    // joined again from the ranges alone (the rows are not read); the selection model then finds nothing
    // selected or cleared, so no row is touched.
    QItemSelectionModel *model = list->selectionModel();
    const QItemSelection ranges = model->selection();
    if (ranges.size() <= 1)
        return;
    std::vector<std::pair<int, int>> spans;
    spans.reserve(static_cast<size_t>(ranges.size()));
    for (const QItemSelectionRange &r : ranges)
        if (!r.parent().isValid())
            spans.emplace_back(r.top(), r.bottom());
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int, int>> joined;
    for (const auto &[top, bottom] : spans) {
        if (!joined.empty() && top <= joined.back().second + 1)
            joined.back().second = std::max(joined.back().second, bottom);
        else
            joined.emplace_back(top, bottom);
    }
    if (joined.size() == spans.size())
        return;
    const QAbstractItemModel *items = list->model();
    const int lastColumn = std::max(0, items->columnCount() - 1);
    QItemSelection compact;
    for (const auto &[top, bottom] : joined)
        compact.append(QItemSelectionRange(items->index(top, 0), items->index(bottom, lastColumn)));
    model->select(compact, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool BatchFrame::RunCount::settle(bool now)
{
    if (m_pending == 0 || (!now && !m_w.runBatchDue()))
        return true;
    m_w.m_commitInDoubt = false;
    if (!m_w.commitRunBatch()) {
        (m_w.m_commitInDoubt ? m_w.m_runInDoubt : m_w.m_runRolledBack) += m_pending;
        m_pending = 0;
        m_pendingRows.clear();
        return false;
    }
    m_committed += m_pending;
    m_pending = 0;
    m_leaving.insert(m_leaving.end(), m_pendingRows.begin(), m_pendingRows.end());
    m_pendingRows.clear();
    return true;
}

int BatchFrame::RunCount::finish()
{
    if (m_finished)
        return m_committed;
    m_finished = true;
    if (m_w.m_runFailure.isEmpty() || m_w.rowsStandAlone()) {
        settle(true);
    } else {
        // The row that failed may have left the open batch half written: none of it stands.
        m_w.m_runRolledBack += m_pending;
        m_pending = 0;
        m_pendingRows.clear();
    }
    // No batch stays open after the run: a later write of anyone else must not land in it.
    m_w.dropRunBatch();
    return m_committed;
}

int BatchFrame::searchInto(int list, const std::function<int()> &collect)
{
    if (busy() || list < 0 || list >= listCount)
        return 0;
    int n = 0;
    {
        BusyScope scope(*this);
        clearRows(list);
        n = collect();
        setupListColumns(list, 1);
    }
    fillRowList(list, 1);
    // A collection that was stopped or could not read a folder has said so, and listed nothing.
    if (n >= 0)
        showStatus(QStringLiteral("共搜索到 ") + QString::number(n) + QStringLiteral(" 个") + itemNoun() +
                   QStringLiteral("。") + leftOutNote());
    return n;
}

QString BatchFrame::workingText(int list, int row) const
{
    return QStringLiteral("正在处理<") + rowName(list, row) + QStringLiteral("> ...");
}

void BatchFrame::runFailed(const QString &reason)
{
    if (m_runFailure.isEmpty())
        m_runFailure = reason.isEmpty() ? QStringLiteral("写入失败") : reason;
}

QString BatchFrame::rolledBackNote(int rows) const
{
    return QStringLiteral("最后一批未提交的 ") + QString::number(rows) + QStringLiteral(" 项已撤销，仍在列表中。");
}

QString BatchFrame::inDoubtRowsNote(int rows) const
{
    return writeOutcome::inDoubtNote(rows, QStringLiteral("项"));
}

QString BatchFrame::runResult(const QString &countText) const
{
    const QString refused = m_runRefused.isEmpty()
                                ? QString()
                                : QStringLiteral("%1 个文件被拒绝，未处理：").arg(m_runRefused.size()) +
                                      m_runRefused.join(QStringLiteral("；")) + QStringLiteral("。");
    if (m_runFailure.isEmpty())
        return (m_runStopped ? QStringLiteral("已中止。") + countText : countText) + refused;
    const QString rolledBack = m_runRolledBack > 0 ? rolledBackNote(m_runRolledBack) : QString();
    return QStringLiteral("出错中止: ") + m_runFailure + QStringLiteral("。") + rolledBack +
           inDoubtRowsNote(m_runInDoubt) + countText + refused;
}

int BatchFrame::listIndexOf(const QTreeWidget *list) const
{
    for (int i = 0; i < listCount; ++i)
        if (list && lvws[static_cast<size_t>(i)] == list)
            return i;
    return -1;
}

int BatchFrame::rowOf(const QTreeWidgetItem *item)
{
    if (!item)
        return -1;
    bool ok = false;
    const int row = item->data(0, mListviewDefs::TagRole).toInt(&ok);
    return ok ? row : -1;
}

void BatchFrame::clearAllLists()
{
    for (int i = 0; i < listCount; ++i) {
        lvws[static_cast<size_t>(i)]->clear();
        clearRows(i);
    }
    List1_0->clear();
    clearRows(mergeList);
}

QLineEdit *BatchFrame::sampleBoxOf(int list) const
{
    for (const TabDef &def : kTabs) {
        if (def.list != list)
            continue;
        const int sample = m_library ? def.librarySample : def.fileSample;
        if (sample == -2)
            return Text32;
        if (sample >= 0)
            return Text35[static_cast<size_t>(sample)];
    }
    return nullptr;
}

void BatchFrame::listClicked(int list)
{
    try {
        QTreeWidget *view = lvws[static_cast<size_t>(list)];
        const QTreeWidgetItem *item = view->currentItem();
        if (!item || !item->isSelected())
            return;
        QLineEdit *box = sampleBoxOf(list);
        if (box)
            box->setText(sampleText(list, item));
    } catch (const std::exception &e) {
        showStatus(QStringLiteral("出错：") + QString::fromUtf8(e.what()));
    }
}

void BatchFrame::listDoubleClicked(int list)
{
    try {
        const QTreeWidgetItem *item = lvws[static_cast<size_t>(list)]->currentItem();
        if (item)
            openRow(list, item);
    } catch (const std::exception &e) {
        showStatus(QStringLiteral("出错：") + QString::fromUtf8(e.what()));
    }
}

bool BatchFrame::pumpDue() const
{
    if (m_busy == 0 || !m_pumped.isValid())
        return true;
    const qint64 wall = m_pumped.elapsed();
    if (wall < pumpIntervalMs)
        return false;
    if (wall >= pumpLongestMs)
        return true;
    // Paced by the clock alone, a run that shares its processor with other work would pump (and paint) several
    // times as often for the same rows.
    if (m_cpuDue || wall < m_cpuReadAtMs)
        return m_cpuDue;
    m_cpuReadAtMs = wall + pumpCpuReadMs;
    m_cpuDue = threadCpuMs() - m_pumpedCpuMs >= pumpIntervalMs;
    return m_cpuDue;
}

void BatchFrame::pumpMessages()
{
    // A pump per row cost a run of small rows more than the library's own work on them; a click on 中止 waits
    // at most pumpLongestMs and the row in hand. The first pump of a run is never skipped. Each pump paints
    // only what changed since the last (the status line, the rows that left).
    if (!pumpDue())
        return;
    if (m_busy > 0)
        m_pumped.start(); // a handler that pumps again meanwhile finds no pump due
    platform::pumpMessages();
    if (m_busy > 0) {
        // Paced from the pump's end: the pump's own time is not the run's.
        m_pumped.start();
        m_pumpedCpuMs = threadCpuMs();
        m_cpuReadAtMs = 0;
        m_cpuDue = false;
    }
}

qint64 BatchFrame::threadCpuMs()
{
    timespec t{};
    // Without the thread's clock every read is 0 and the pumps are paced by pumpLongestMs alone.
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0)
        return 0;
    return static_cast<qint64>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

BatchFrame::BusyScope::BusyScope(BatchFrame &w) : m_w(w), m_command(&w, [&w] { w.abortFlag = true; })
{
    m_command.addStopControl(w.Command49);
    m_w.setBusy(true);
}

BatchFrame::BusyScope::~BusyScope()
{
    m_w.setBusy(false);
}

void BatchFrame::setBusy(bool on)
{
    if (on) {
        if (m_busy++ > 0)
            return;
        for (QPushButton *b : SSTab1->findChildren<QPushButton *>()) {
            if (std::find(Command36.begin(), Command36.end(), b) != Command36.end() || !b->isEnabled())
                continue;
            b->setEnabled(false);
            m_disabledByRun.push_back(b);
        }
        // The disabled buttons are drawn so before the pacing starts.
        platform::pumpMessages();
        m_pumped.invalidate();
        return;
    }
    if (--m_busy > 0)
        return;
    for (QPushButton *b : m_disabledByRun)
        b->setEnabled(true);
    m_disabledByRun.clear();
}

bool BatchFrame::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate) {
        m_wallpaperId = ModPublic::randomWallpaperId();
        ModPublic::setFormWallpaper(this, m_wallpaperId);
    } else if (e->type() == QEvent::Resize && m_wallpaperId != 0) {
        // The same tile again over a window grown past its picture; a smaller window keeps the picture it has.
        const QPixmap shown = ModPublic::picture(this);
        if (shown.width() < width() || shown.height() < height())
            ModPublic::setFormWallpaper(this, m_wallpaperId);
    }
    return QWidget::event(e);
}

bool BatchFrame::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::MouseButtonDblClick) {
        if (auto *edit = qobject_cast<QLineEdit *>(watched)) {
            edit->selectAll();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}
