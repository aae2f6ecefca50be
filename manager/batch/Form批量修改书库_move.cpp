// The moving and deleting tabs of the library batch editor: gathering the documents of small categories into
// one target category, deleting the documents of one type or of one name, and filing documents into
// sub-categories named after their titles. Searches only list; the execute buttons change the library,
// without asking, as the rest of the batch tabs do.
#include "manager/batch/Form批量修改书库.h"
#include "manager/batch/RenameRules.h"
#include "manager/batch/RenameTabControls.h"

#include "common/clsFilePath.h"
#include "store/ctreebook.h"
#include "store/readResult.h"
#include "store/writeOutcome.h"
#include "ui/ModPublic_passwords.h"
#include "ui/Modtree3_dialogs.h"

#include <QApplication>
#include <QSet>
#include <QTreeWidget>

#include <exception>
#include <stdexcept>

namespace ui = RenameTabControls;
using ui::ticked;

std::vector<int32_t> Form批量修改书库::enterableSubCategories(int32_t category)
{
    std::vector<int32_t> cats;
    const int m = listedCount(m_cbook->getLXSubID(category, cats));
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
    QLineEdit *target = ui::lineEdit(this, "Text10");
    // Where the picker starts only shows: a remembered target that cannot be read starts it at the source.
    const readResult<bool> remembered =
        m_moveTargetMemory > 0 ? m_cbook->isPathResult(m_moveTargetMemory) : readResult<bool>::none(false);
    const int32_t start = remembered.ok() && remembered.value() ? m_moveTargetMemory : quietSourceLxid();
    // The picker shows this window's library, which need not be the one open in the main window.
    const int32_t picked = Modtree3::pickCategory(start, m_cbook.data());
    const int32_t id = picked > 0 ? pickedCategory(picked) : 0;
    if (id <= 0) {
        target->setProperty("Tag", QString());
        if (picked <= 0)
            showStatus(QStringLiteral("书类不存在。"));
        return;
    }
    // A target inside a protected category is opened as a click in the tree would open it.
    if (const ModPublic::PasswordStep step = ModPublic::unlockPathTo(*m_cbook, id); !step) {
        showStatus(step.statusText());
        return;
    }
    const readResult<QString> path = m_cbook->getPPathNameResult(id, true);
    if (path.isFailed()) {
        // A target whose path cannot be read is not taken: the move would go where the user cannot see.
        target->setProperty("Tag", QString());
        showStatus(QStringLiteral("获取数据错误: ") + path.reason());
        return;
    }
    target->setText(path.value());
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
        const int n = listedCount(m_cbook->getNRSubID(cat, ids, gs));
        if (n <= limit) {
            for (int i = 1; i <= n; ++i) {
                const int32_t id = ids[static_cast<size_t>(i)];
                QString title;
                if (listedTitle(id, title) && addRow(4, id, targetText + QLatin1Char('/') + title, target, QString()))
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
        const readResult<qint32> found = m_cbook->findNrBT(cat, title, gs);
        // A list that stops short must not pass for every item of that name: the search says why instead.
        if (found.isFailed())
            throw std::runtime_error((QStringLiteral("获取数据错误: ") + found.reason()).toStdString());
        const int32_t id = found.value();
        if (id > 0 && addRow(6, id, title, QString(), gs))
            ++added;
        const std::vector<int32_t> children = enterableSubCategories(cat);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
        pumpMessages();
    }
    return added;
}

bool Form批量修改书库::takeMoveTarget()
{
    // takeSource has said why it took no source: that reason follows.
    if (!takeSource()) {
        showStatus(QStringLiteral("移动文档出错: ") + statusText());
        return false;
    }
    const QLineEdit *targetBox = ui::lineEdit(this, "Text10");
    m_moveTargetText = targetBox->text().trimmed();
    m_moveTargetId = targetBox->property("Tag").toString().toInt();
    if (m_moveTargetText.isEmpty() || m_moveTargetId == 0) {
        showStatus(QStringLiteral("请选择正确的目标书类。"));
        return false;
    }
    return true;
}

int Form批量修改书库::listMoveUp(const QString &type, int limit, bool descend)
{
    m_moveSource = m_source;
    m_moveSourceGeneration = m_libraryGeneration;
    return collectMoveUpItems(m_source, m_moveTargetText, m_moveTargetId, type, limit, descend);
}

void Form批量修改书库::removeEmptiedGroups(const std::vector<int> &)
{
    // A run that failed leaves the categories as they are, so the user sees where it stopped.
    if (!runFailure().isEmpty())
        return;
    // Only the source this list was searched from is emptied, and only in the library it came from.
    if (m_moveSource <= 0 || m_moveSourceGeneration != m_libraryGeneration || !m_cbook || !m_cbook->openOK())
        return;
    const readResult<bool> source = m_cbook->isPathResult(m_moveSource);
    if (source.isFailed()) {
        runFailed(source.reason());
        return;
    }
    if (!source.ok() || !source.value())
        return;
    // Every move is stored by now: a removal that failed is said beside their count. The walk goes on past a
    // category it could not delete; a source it may not empty is refused, which is no failure.
    const writeOutcome emptied = m_cbook->delNullPathOutcome(m_moveSource);
    if (!emptied.complete() && emptied.interrupted())
        runFailed(emptied.reason());
}

int Form批量修改书库::listSameName(int, const QString &name)
{
    return findSameNameItems(m_source, name);
}

int Form批量修改书库::listSubGroupMoves(int list, const QString &filter)
{
    std::vector<int32_t> ids;
    const int n = listedCount(m_cbook->getNRSubID(m_source, ids, filter == QStringLiteral("*") ? QString() : filter));
    for (int i = 1; i <= n; ++i) {
        const int32_t id = ids[static_cast<size_t>(i)];
        // The title names the sub-category the item moves into: one that cannot be read moves nothing.
        QString title;
        if (!listedTitle(id, title))
            continue;
        const QString name = RenameRules::stripTrailingDigits(title).toLower();
        // Index pages are left where they are; a title of digits only is listed with no sub-category and
        // never moved.
        if (name == QStringLiteral("index"))
            continue;
        addRow(list, id, title, name, name);
    }
    return n;
}
