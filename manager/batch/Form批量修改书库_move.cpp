// The moving and deleting tabs of the library batch editor: gathering the documents of small categories into
// one target category, deleting the documents of one type or of one name, and filing documents into
// sub-categories named after their titles. Searches only list; the execute buttons change the library,
// without asking, as the rest of the batch tabs do.
#include "manager/batch/Form批量修改书库.h"
#include "manager/batch/RenameRules.h"
#include "manager/batch/RenameTabControls.h"

#include "common/clsFilePath.h"
#include "store/ctreebook.h"
#include "ui/ModPublic_passwords.h"
#include "ui/Modtree3_dialogs.h"

#include <QApplication>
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

// The hourglass for the lifetime of the scope: every way out puts the normal pointer back.
// The move limit: a whole number; 0, and text that is no number, stand for 3.
int moveLimit(const QString &text)
{
    const double v = RenameRules::roundHalfEven(RenameRules::leadingNumber(text.trimmed()));
    if (v == 0)
        return 3;
    return static_cast<int>(qBound(-2147483647.0, v, 2147483647.0));
}

const QString kSearchTip = QStringLiteral("按限定类型搜索文档");
} // namespace

void Form批量修改书库::buildMoveAndTextTabs()
{
    // 移动子目录文档
    QHBoxLayout *r = ui::addRow(SSTab1, 4);
    QLineEdit *target = ui::edit(r, "Text10", QStringLiteral("目标路径："), QString(), 16777215);
    target->setReadOnly(true);
    connect(ui::button(r, "Command2", QStringLiteral("...")), &QPushButton::clicked, this,
            [this] { chooseMoveTarget(); });
    r = ui::addRow(SSTab1, 4);
    ui::edit(r, "Text11", QStringLiteral("限定类型："), QStringLiteral("txt"));
    ui::check(r, "Check5", QStringLiteral("包括子书类"), true);
    ui::check(r, "Check6", QStringLiteral("删除空目录"), true);
    ui::edit(r, "Text12", QStringLiteral("超过"), QStringLiteral("3"), 40);
    r->addWidget(new QLabel(QStringLiteral("个文件的目录不移动"), SSTab1->widget(4)));
    r->addStretch();
    r = ui::addRow(SSTab1, 4);
    r->addStretch();
    connect(ui::button(r, "Command5", QStringLiteral("搜索文档"), kSearchTip), &QPushButton::clicked, this,
            [this] { searchMoveUp(); });
    connect(ui::button(r, "Command25", QStringLiteral("将原目录子目录下文件移动到目标路径")), &QPushButton::clicked,
            this, [this] { executeMoveUp(); });

    // 删除同类型文档
    r = ui::addRow(SSTab1, 6);
    ui::edit(r, "Text15", QStringLiteral("限定类型："), QStringLiteral("htm"));
    ui::check(r, "Check8", QStringLiteral("包括子书类"), true);
    r->addStretch();
    connect(ui::button(r, "Command8", QStringLiteral("搜索文档"), kSearchTip), &QPushButton::clicked, this,
            [this] { searchSameType(); });
    connect(ui::button(r, "Command26", QStringLiteral("删除选定文档"), QStringLiteral("在书库中删除选定文档")),
            &QPushButton::clicked, this, [this] { executeDelete(5); });

    // 删除同名文档
    r = ui::addRow(SSTab1, 7);
    ui::edit(r, "Text16", QStringLiteral("限定文件名："), QStringLiteral("说明.htm"), 160);
    r->addStretch();
    connect(ui::button(r, "Command16", QStringLiteral("搜索文档"), QStringLiteral("搜索指定文档")),
            &QPushButton::clicked, this, [this] { searchSameName(); });
    connect(ui::button(r, "Command27", QStringLiteral("删除选定文件"), QStringLiteral("在书库中删除选定文档")),
            &QPushButton::clicked, this, [this] { executeDelete(6); });

    // 移到相应子书类
    r = ui::addRow(SSTab1, 9);
    ui::edit(r, "Text20", QStringLiteral("限定类型："), QStringLiteral("txt"));
    auto *hint =
        new QLabel(QStringLiteral("说明: 以文档名数字前部分建立子书类并将该文档移到此子书类"), SSTab1->widget(9));
    hint->setObjectName(QStringLiteral("Label22"));
    r->addWidget(hint);
    r->addStretch();
    // The row preview sits in the tab's bottom line; its caption goes in front of it.
    ui::captionBefore(SSTab1, 9, Text35[6], QStringLiteral("目标书类："));
    r = ui::addRow(SSTab1, 9);
    r->addStretch();
    connect(ui::button(r, "Command48", QStringLiteral("搜索文档"), kSearchTip), &QPushButton::clicked, this, [this] {
        const int32_t source = getSourceLxid();
        if (!source)
            return;
        WaitCursor wait;
        searchRows(8, source, box(this, "Text20")->text(), true, false);
    });
    connect(ui::button(r, "Command13", QStringLiteral("列表移动"), QStringLiteral("在表中列出移动方案")),
            &QPushButton::clicked, this, [this] { planSubCategories(); });
    connect(
        ui::button(r, "Command29", QStringLiteral("执行移动"), QStringLiteral("将表中方案把选定文档移到相应子书类")),
        &QPushButton::clicked, this, [this] { executeSubCategories(); });

    buildTextTabs();
}

std::vector<int32_t> Form批量修改书库::enterableSubCategories(int32_t category)
{
    std::vector<int32_t> cats;
    const int m = m_cbook->getLXSubID(category, cats);
    std::vector<int32_t> out;
    for (int i = 1; i <= m; ++i) {
        const int32_t child = cats[static_cast<size_t>(i)];
        if (mayEnter(child))
            out.push_back(child);
    }
    return out;
}

void Form批量修改书库::chooseMoveTarget()
{
    if (!m_cbook || !m_cbook->openOK())
        return;
    QLineEdit *target = box(this, "Text10");
    const int32_t start =
        m_moveTargetMemory > 0 && m_cbook->isPath(m_moveTargetMemory) ? m_moveTargetMemory : quietSourceLxid();
    // The picker shows this window's library, which need not be the one open in the main window.
    int32_t id = Modtree3::pickCategory(start, m_cbook.data());
    if (id > 0 && !m_cbook->isPath(id))
        id = m_cbook->pidByID(id);
    if (id <= 0) {
        target->setProperty("Tag", QString());
        showStatus(QStringLiteral("书类不存在。"));
        return;
    }
    // A target inside a protected category is opened as a click in the tree would open it.
    if (!ModPublic::unlockPathTo(*m_cbook, id)) {
        showStatus(QStringLiteral("口令不正确或操作取消!"));
        return;
    }
    target->setText(m_cbook->getPPathName(id, true));
    target->setProperty("Tag", QString::number(id));
    m_moveTargetMemory = id;
}

int Form批量修改书库::collectMoveUpItems(int32_t category, const QString &targetText, int32_t targetId,
                                         const QString &type, int limit, bool descend)
{
    if (category == 0 || !m_cbook)
        return 0;
    const QString filter = normalizeTypeFilter(type);
    const QString gs = filter == QStringLiteral("*") ? QString() : filter;
    const QString target = QString::number(targetId);
    int added = 0;
    std::vector<int32_t> stack{category};
    QSet<int32_t> visited;
    while (!stack.empty()) {
        const int32_t cat = stack.back();
        stack.pop_back();
        // Parent links come from the file: each category is visited once.
        if (visited.contains(cat))
            continue;
        visited.insert(cat);
        std::vector<int32_t> ids;
        const int n = m_cbook->getNRSubID(cat, ids, gs);
        if (n <= limit) {
            for (int i = 1; i <= n; ++i) {
                const int32_t id = ids[static_cast<size_t>(i)];
                addRow(4, id, targetText + QLatin1Char('/') + m_cbook->BTByID(id), target, QString());
                ++added;
            }
        }
        if (!descend)
            break;
        const std::vector<int32_t> children = enterableSubCategories(cat);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
        pumpMessages();
    }
    return added;
}

void Form批量修改书库::searchMoveUp()
{
    if (busy())
        return;
    WaitCursor wait;
    const int32_t source = getSourceLxid();
    if (!source) {
        showStatus(QStringLiteral("移动文档出错: "));
        return;
    }
    const QLineEdit *targetBox = box(this, "Text10");
    const QString targetText = targetBox->text().trimmed();
    const int32_t targetId = targetBox->property("Tag").toString().toInt();
    if (targetText.isEmpty() || targetId == 0) {
        showStatus(QStringLiteral("请选择正确的目标书类。"));
        return;
    }
    const int limit = moveLimit(box(this, "Text12")->text());
    int n = 0;
    try {
        BusyScope scope(*this);
        clearRows(4);
        m_moveSource = source;
        m_moveSourceGeneration = m_libraryGeneration;
        n = collectMoveUpItems(source, targetText, targetId, box(this, "Text11")->text(), limit,
                               ticked(this, "Check5"));
        setupListColumns(4, 3);
    } catch (const std::exception &e) {
        showStatus(QStringLiteral("移动文档出错: ") + QString::fromStdString(e.what()));
        return;
    }
    fillRowList(4, 3);
    showStatus(QStringLiteral("共搜索到文档 ") + QString::number(n) + QStringLiteral(" 个.") +
               ModPublic::leftOutNote(m_closedLeftOut));
}

void Form批量修改书库::executeMoveUp()
{
    if (busy() || !m_cbook)
        return;
    WaitCursor wait;
    const int n = doBatchOp(lvws[4], 6);
    // Only the source this list was searched from is emptied, and only in the library it came from.
    const bool sourceKnown = m_moveSource > 0 && m_moveSourceGeneration == m_libraryGeneration && m_cbook->openOK() &&
                             m_cbook->isPath(m_moveSource);
    const QString moved = QStringLiteral("共移动 ") + QString::number(n) + QStringLiteral(" 个文档.");
    if (!runFailure().isEmpty()) {
        showStatus(runResult(moved));
        return;
    }
    if (ticked(this, "Check6") && sourceKnown)
        m_cbook->delNullPath(m_moveSource);
    showStatus(QStringLiteral("移动完成！") + moved);
}

void Form批量修改书库::searchSameType()
{
    if (busy())
        return;
    const int32_t source = getSourceLxid();
    if (!source)
        return;
    WaitCursor wait;
    int n = 0;
    try {
        BusyScope scope(*this);
        clearRows(5);
        n = collectDocuments(5, source, box(this, "Text15")->text(), ticked(this, "Check8"));
        setupListColumns(5, 1);
    } catch (const std::exception &e) {
        showStatus(QStringLiteral("出错：") + QString::fromStdString(e.what()));
        return;
    }
    fillRowList(5, 1);
    showStatus(QStringLiteral("共搜索到文档 ") + QString::number(n) + QStringLiteral(" 个.") +
               ModPublic::leftOutNote(m_closedLeftOut));
}

int Form批量修改书库::findSameNameItems(int32_t category, const QString &name)
{
    if (category == 0 || !m_cbook)
        return 0;
    clsFilePath fp;
    const QString gs = fp.getFileExtName(name);
    const QString title = fp.getFileTitleName(name, false);
    if (title.isEmpty())
        return 0;
    int added = 0;
    std::vector<int32_t> stack{category};
    QSet<int32_t> visited;
    while (!stack.empty()) {
        const int32_t cat = stack.back();
        stack.pop_back();
        if (visited.contains(cat))
            continue;
        visited.insert(cat);
        const int32_t id = m_cbook->findNrBT(cat, title, gs);
        if (id > 0) {
            addRow(6, id, title, QString(), gs);
            ++added;
        }
        const std::vector<int32_t> children = enterableSubCategories(cat);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
        pumpMessages();
    }
    return added;
}

void Form批量修改书库::searchSameName()
{
    if (busy())
        return;
    const int32_t source = getSourceLxid();
    if (!source)
        return;
    WaitCursor wait;
    int n = 0;
    try {
        BusyScope scope(*this);
        clearRows(6);
        n = findSameNameItems(source, box(this, "Text16")->text().trimmed());
        setupListColumns(6, 1);
    } catch (const std::exception &e) {
        showStatus(QStringLiteral("出错：") + QString::fromStdString(e.what()));
        return;
    }
    fillRowList(6, 1);
    showStatus(QStringLiteral("共搜索到文档 ") + QString::number(n) + QStringLiteral(" 个.") +
               ModPublic::leftOutNote(m_closedLeftOut));
}

void Form批量修改书库::executeDelete(int list)
{
    if (busy())
        return;
    WaitCursor wait;
    const int n = doBatchOp(lvws[static_cast<size_t>(list)], 1);
    showStatus(runResult(QStringLiteral("共删除 ") + QString::number(n) + QStringLiteral(" 个文档。")));
}

void Form批量修改书库::planSubCategories()
{
    if (busy())
        return;
    const int32_t source = getSourceLxid();
    const QString type = box(this, "Text20")->text().trimmed();
    if (!source || type.isEmpty())
        return;
    WaitCursor wait;
    const QString filter = normalizeTypeFilter(type);
    int n = 0;
    {
        BusyScope scope(*this);
        std::vector<int32_t> ids;
        n = m_cbook->getNRSubID(source, ids, filter == QStringLiteral("*") ? QString() : filter);
        clearRows(8);
        for (int i = 1; i <= n; ++i) {
            const int32_t id = ids[static_cast<size_t>(i)];
            const QString title = m_cbook->BTByID(id);
            const QString name = RenameRules::stripTrailingDigits(title).toLower();
            // Index pages are left where they are; a title of digits only is listed with no sub-category and
            // never moved.
            if (name == QStringLiteral("index"))
                continue;
            addRow(8, id, title, name, name);
        }
        setupListColumns(8, 3);
    }
    fillRowList(8, 3);
    lvws[8]->headerItem()->setText(2, QStringLiteral("新子书类"));
    showStatus(QStringLiteral("共搜索到 ") + QString::number(n) + QStringLiteral(" 个文档."));
}

void Form批量修改书库::executeSubCategories()
{
    if (busy())
        return;
    WaitCursor wait;
    const int n = doBatchOp(lvws[8], 5);
    showStatus(runResult(QStringLiteral("共更改 ") + QString::number(n) + QStringLiteral(" 个文档.")));
}
