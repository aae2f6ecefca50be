// The remaining commands of the main window: moving through the category tree by menu, reloading a category,
// its outline as text, the password commands, opening an item from the content list, the splitter button and
// the small handlers of the title box and the text pane.
#include "browser/FormZelvaneBrowser.h"
#include "common/SettingKeys.h"

#include "common/clsFilePath.h"
#include "common/vbnum.h"
#include "store/libraryViews.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ModPublicLists.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublic_passwords.h"
#include "ui/PasswordCommands.h"
#include "ui/ReportListSink.h"
#include "ui/WaitCursor.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>

namespace {
// Mouse handling the window's controls need without subclasses of their own.
class CommandsFilter : public QObject
{
public:
    CommandsFilter(FormZelvaneBrowser *w) : QObject(w), m_w(w) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        FormZelvaneBrowser *w = m_w;
        if (watched == w->CommResize) {
            switch (event->type()) {
            case QEvent::Enter:
            case QEvent::MouseMove: {
                w->CommResize->setCursor(Qt::SizeHorCursor);
                if (m_dragging) {
                    auto *me = static_cast<QMouseEvent *>(event);
                    // The button follows the mouse while it is held.
                    const int left =
                        w->CommResize->mapToParent(me->position().toPoint()).x() - static_cast<int>(w->splitterGrab());
                    w->CommResize->move(left, w->CommResize->y());
                    return true;
                }
                break;
            }
            case QEvent::MouseButtonPress: {
                auto *me = static_cast<QMouseEvent *>(event);
                if (me->button() == Qt::LeftButton) {
                    m_dragging = true;
                    m_startLeft = w->CommResize->x();
                    w->beginSplitterDrag(static_cast<float>(me->position().x()));
                    return true;
                }
                break;
            }
            case QEvent::MouseButtonRelease: {
                auto *me = static_cast<QMouseEvent *>(event);
                if (m_dragging && me->button() == Qt::LeftButton) {
                    m_dragging = false;
                    // Back where it was: an applied drop moves it by the drop rule's own measure.
                    w->CommResize->move(m_startLeft, w->CommResize->y());
                    const QPoint global = me->globalPosition().toPoint();
                    w->CommResize->hide();
                    QWidget *under = QApplication::widgetAt(global);
                    w->CommResize->show();
                    w->dropSplitterOn(under, global);
                    w->unsetCursor();
                    return true;
                }
                break;
            }
            default:
                break;
            }
        } else if (watched == w->Text1 && event->type() == QEvent::MouseButtonDblClick) {
            w->Text1->selectAll();
            return true;
        } else if (watched == w->client && event->type() == QEvent::MouseMove) {
            auto *me = static_cast<QMouseEvent *>(event);
            const QPoint p = me->position().toPoint();
            const int centre = w->CommResize->x() + w->CommResize->width() / 2;
            const bool near = qAbs(p.x() - centre) < 10 && p.y() > w->Pictvw1->y();
            if (near)
                w->setCursor(Qt::SizeHorCursor);
            else
                w->unsetCursor();
        } else if (event->type() == QEvent::MouseMove && watched == w->rt1->viewport()) {
            if (w->cursor().shape() == Qt::SizeHorCursor)
                w->unsetCursor();
        } else if (watched == w->ListView1->viewport() &&
                   (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
                    event->type() == QEvent::MouseButtonDblClick)) {
            // The first click of a double click on a category opens it and fills the list anew: the second press
            // finds another row under the pointer, which the double click neither opens nor clicks.
            // A press soon after a release at the same place is the second of a double click, whether or not the
            // toolkit made a double click of it.
            const auto *me = static_cast<QMouseEvent *>(event);
            const QPoint at = me->position().toPoint();
            const QString under = rowUnder(at);
            if (event->type() == QEvent::MouseButtonRelease) {
                m_releasedRow = under;
                m_releasedAt = me->timestamp();
                m_releasedWhere = at;
                m_released = true;
            } else {
                const bool second =
                    event->type() == QEvent::MouseButtonDblClick ||
                    (m_released && me->timestamp() - m_releasedAt <= quint64(QApplication::doubleClickInterval()) &&
                     (at - m_releasedWhere).manhattanLength() <= QApplication::startDragDistance());
                w->setListSecondPress(second);
                if (second && under != m_releasedRow)
                    return true;
            }
        } else if (event->type() == QEvent::MouseMove && watched == w->ListView1->viewport()) {
            w->ListView1->viewport()->unsetCursor();
            w->unsetCursor();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The row of the content list at a point, by its kind and key: a row of the list filled anew is another.
    QString rowUnder(const QPoint &at) const
    {
        const QTreeWidgetItem *row = m_w->ListView1->itemAt(at);
        return row ? row->data(0, ReportListSink::TagRole).toString() + QLatin1Char(':') +
                         row->data(0, ReportListSink::KeyRole).toString()
                   : QString();
    }

    FormZelvaneBrowser *m_w;
    QString m_releasedRow;
    quint64 m_releasedAt = 0;
    QPoint m_releasedWhere;
    bool m_released = false;
    bool m_dragging = false;
    int m_startLeft = 0;
};
} // namespace

void FormZelvaneBrowser::connectCommands()
{
    auto bind = [this](const char *name, auto slot) {
        if (auto *a = findChild<QAction *>(QString::fromUtf8(name))) {
            a->setEnabled(true);
            connect(a, &QAction::triggered, this, slot);
        }
    };
    bind("menu_去上级目录", [this] { gotoParentCategory(); });
    bind("menu_去下一目录", [this] { gotoNextCategory(); });
    bind("menu_刷新", [this] { reloadNode(tvw1->currentItem()); });
    bind("menu_列表选定类型tvw1", [this] { listSelectedCategory(); });
    bind("menu_更改书库口令", [this] { changeLibraryPassword(); });
    bind("menu_更改当前书类口令", [this] { changeCategoryPassword(); });

    // The icon sizes live in a submenu that stays hidden: the settings dialog chooses the size.
    auto *sizes = new QMenu(QStringLiteral("图标大小"), this);
    sizes->setObjectName(QStringLiteral("menu_图标大小zz"));
    sizes->menuAction()->setVisible(false);
    for (const auto &[caption, name, size] : {std::tuple{"小号", "menu_小号", 16}, std::tuple{"中号", "menu_中号", 32},
                                              std::tuple{"大号", "menu_大号", 48}}) {
        QAction *a = sizes->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromUtf8(name));
        const int s = size;
        connect(a, &QAction::triggered, this, [this, s] { setIconSize(s); });
    }
    pmenu->addAction(sizes->menuAction());

    connectItemSteps();
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { contentListDoubleClick(); });
    auto *filter = new CommandsFilter(this);
    m_commandsFilter = filter;
    CommResize->installEventFilter(filter);
    CommResize->setMouseTracking(true);
    Text1->installEventFilter(filter);
    client->installEventFilter(filter);
    client->setMouseTracking(true);
    rt1->viewport()->installEventFilter(filter);
    ListView1->viewport()->installEventFilter(filter);
    connect(rt1, &QTextEdit::cursorPositionChanged, this, [this] {
        // A click in the text closes the word explanation frame.
        if (Frame1 && Frame1->isVisible() && rt1->isVisible())
            Frame1->hide();
    });
}

void FormZelvaneBrowser::gotoParentCategory()
{
    try {
        if (!m_libOpen || !ModPublic::gotoParentNode(tvw1))
            return;
        tvw1->currentItem()->setExpanded(false);
        tvw1_click(true);
    } catch (const std::exception &e) {
        reportFailure(QStringLiteral("去上级目录"), e);
    }
}

void FormZelvaneBrowser::gotoNextCategory()
{
    try {
        QTreeWidgetItem *node = tvw1->currentItem();
        if (!m_libOpen || !node || !node->parent())
            return;
        QTreeWidgetItem *parent = node->parent();
        QTreeWidgetItem *grand = parent->parent();
        const int at = grand ? grand->indexOfChild(parent) : tvw1->indexOfTopLevelItem(parent);
        QTreeWidgetItem *next = grand ? grand->child(at + 1) : tvw1->topLevelItem(at + 1);
        // Under the last category there is no next one: nothing moves.
        if (!next)
            return;
        tvw1->setCurrentItem(next);
        next->setExpanded(true);
        tvw1->scrollToItem(next);
        tvw1_click(true);
    } catch (const std::exception &e) {
        reportFailure(QStringLiteral("去下一目录"), e);
    }
}

void FormZelvaneBrowser::removeNodeChildren(QTreeWidgetItem *node)
{
    ModPublic::removeChildNodes(tvw1, node);
}

void FormZelvaneBrowser::reloadNode(QTreeWidgetItem *node)
{
    try {
        if (!node || !m_libOpen)
            return;
        const QString tag = node->data(0, LibraryTreeSink::TagRole).toString();
        if (tag != QStringLiteral("zlx") && tag != QStringLiteral("lx"))
            return;
        const int32_t id = LibraryTreeSink::idOf(node);
        // A category selected by a right click was never opened: its password comes before its contents.
        if (const ModPublic::PasswordStep step = ModPublic::unlockPathTo(*m_cbook, id); !step) {
            statusMsg(step.statusText(), 1);
            return;
        }
        WaitCursor busy;
        const QString key = nodeKeyOfId(id);
        const QString title = node->text(0);
        removeNodeChildren(node);
        const auto back = static_cast<qint32>(ModPublic::colourRef(settings::keys::libraryBack));
        const readResult<qint32> filled =
            libraryViews(*m_cbook).book2TVWsub(*LibraryTreeSink::of(tvw1), key, true, back);
        if (filled.isFailed()) {
            // A category that could not be read must not look empty.
            statusMsg(ModPublic::unreadableText(title, filled.reason()), 1);
            return;
        }
        if (QTreeWidgetItem *again = nodeOf(id))
            again->setExpanded(true);
    } catch (const std::exception &e) {
        reportFailure(QStringLiteral("刷新"), e);
    }
}

void FormZelvaneBrowser::listSelectedCategory()
{
    try {
        QTreeWidgetItem *node = tvw1->currentItem();
        if (!node || !m_libOpen)
            return;
        const int32_t id = LibraryTreeSink::idOf(node);
        // The outline names every title below: each protected category in it is opened first, or nothing is.
        if (const ModPublic::PasswordStep step = ModPublic::unlockPathAndBelow(*m_cbook, id, true); !step) {
            statusMsg(step.statusText(), 1);
            return;
        }
        // An outline cut short by a failed read is not shown as the category's.
        const readResult<QString> outline = libraryViews(*m_cbook).listLX(id, 0);
        if (outline.isFailed()) {
            statusMsg(ModPublic::unreadableText(node->text(0), outline.reason()), 1);
            return;
        }
        clsFilePath().shellShowText(outline.value());
    } catch (const std::exception &e) {
        reportFailure(QStringLiteral("列表选定类型"), e);
    }
}

void FormZelvaneBrowser::changeCategoryPassword()
{
    statusMsg(ModPublic::changeSelectedCategoryPassword(*m_cbook, tvw1), 1);
}

void FormZelvaneBrowser::changeLibraryPassword()
{
    statusMsg(ModPublic::changeLibraryPasswordCommand(*m_cbook, tvw1, m_myDBName), 1);
}

void FormZelvaneBrowser::contentListDoubleClick()
{
    try {
        QTreeWidgetItem *row = ListView1->currentItem();
        if (!row || !m_libOpen || row->data(0, ReportListSink::TagRole).toString() != QStringLiteral("nr"))
            return;
        const auto id = static_cast<int32_t>(vb::Val(row->data(0, ReportListSink::KeyRole).toString()));
        showBookNRID(id);
        noteShown(id, QStringLiteral("nr"));
        if (QTreeWidgetItem *node = nodeOf(id)) {
            QSignalBlocker quiet(tvw1);
            tvw1->setCurrentItem(node);
        }
    } catch (const std::exception &e) {
        reportFailure(QStringLiteral("ListView1_DblClick"), e);
    }
}

void FormZelvaneBrowser::beginSplitterDrag(float grabX)
{
    m_splitterGrab = grabX;
    if (m_cmedia)
        m_cmedia->setOldxx(grabX);
}

bool FormZelvaneBrowser::dropSplitterOn(QWidget *target, const QPoint &global)
{
    // The list and the tree take the drops on their viewports and rows, the content area on any of its viewers
    // (the text pane, the picture, a page), the window on its free area.
    for (QWidget *w = target; w; w = w->parentWidget()) {
        if (w == ListView1 || w == tvw1 || (Picture1 && w == Picture1) || (Picture3 && w == Picture3) || w == client)
            return dropSplitter(w, w->mapFromGlobal(global).x());
        if (w == this)
            break;
    }
    return false;
}

bool FormZelvaneBrowser::dropSplitter(QWidget *target, int x)
{
    try {
        const float minWidth = m_comResizeMinWidth;
        const int treeLeft = Pictvw1->x();
        const int treeWidth = Pictvw1->width();
        auto listRule = [&](int delta) { return client->width() - treeLeft - minWidth > treeWidth + delta; };
        int dropX = 0;
        bool applied = false;
        if (target == ListView1) {
            dropX = ListView1->x() + x;
            applied = listRule(dropX - static_cast<int>(CommResize->x() + m_splitterGrab));
        } else if (target == tvw1) {
            dropX = treeLeft + x;
            applied = treeWidth + (dropX - static_cast<int>(CommResize->x() + m_splitterGrab)) > minWidth;
        } else if (Picture3 && (target == Picture3 || (Picture1 && target == Picture1))) {
            dropX = Picture3->x() + x;
            const int delta = dropX - static_cast<int>(CommResize->x() + m_splitterGrab);
            applied = listRule(delta + 100) || treeWidth + delta > 30;
        } else if (target == client) {
            // Measured as every other drop, from where the button was grabbed.
            dropX = x;
            applied = listRule(dropX - static_cast<int>(CommResize->x() + m_splitterGrab));
        } else {
            return false;
        }
        if (!applied)
            return false;
        const int delta = dropX - static_cast<int>(CommResize->x() + m_splitterGrab);
        m_treeWidth = qMax(1, m_treeWidth + delta);
        arrangeControls();
        return true;
    } catch (const std::exception &) {
        // A drop that cannot be measured leaves the layout as it was; the splitter button springs back.
        return false;
    }
}
