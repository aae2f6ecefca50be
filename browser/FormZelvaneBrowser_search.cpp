// Search from the mode list Combo4 into the search list ListView2, and locating a hit in the tree.
#include "browser/FormZelvaneBrowser.h"

#include "common/vbnum.h"
#include "store/librarySearch.h"
#include "ui/ImageList.h"
#include "ui/LibraryPlaces.h"
#include "ui/LibraryTreeSink.h"
#include "ui/LongCommand.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublic_passwords.h"
#include "ui/ReportListSink.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

void FormZelvaneBrowser::searchByMode()
{
    try {
        LongCommand command(this);
        commandProgress(QString(), 1);
        const QString key = Text1->text().trimmed();
        if (key.isEmpty()) {
            commandProgress(QStringLiteral("请先在左边输入要查找的关键字。"), 1);
            return;
        }
        QClipboard *clipboard = QApplication::clipboard();
        clipboard->clear();
        clipboard->setText(key);
        ListView2->clear();
        if (!m_libOpen)
            return;
        const QString mode = Combo4->currentText().trimmed();
        ReportListSink sink(ListView2, ImageList16.get());
        qint32 n = 0;
        qint32 scope = 1; // the searches skip what lies in protected categories not opened in this run
        QString unread;   // what the content search could not read
        // A search that could not read all it had to look at says so after the rows it listed.
        const auto take = [&n, &unread](const readResult<qint32> &found) {
            n = found.partialValue();
            if (found.isFailed())
                unread = QStringLiteral("查找没有完成: ") + found.reason();
        };
        if (mode == QStringLiteral("查找标题") || mode == QStringLiteral("查找书类")) {
            take(librarySearch(*m_cbook).searchKeyToLVW(key, sink, mode == QStringLiteral("查找书类")));
        } else if (mode == QStringLiteral("查找拼音首码")) {
            take(librarySearch(*m_cbook).searchPYCodeToLVW(key, sink));
        } else if (mode == QStringLiteral("查找文本内容") || mode == QStringLiteral("查找所有内容")) {
            QTreeWidgetItem *node = tvw1->currentItem();
            if (!node)
                return;
            const auto id = static_cast<qint32>(vb::Val(node->data(0, LibraryTreeSink::KeyRole).toString()));
            scope = id;
            const contentSearchOutcome found = librarySearch(*m_cbook).searchKeyToLVWNROutcome(
                key, sink, id, mode == QStringLiteral("查找文本内容") ? QStringLiteral("txt") : QString());
            n = found.hits;
            unread = found.note();
        }
        // Said in the few words panel 1 holds whole at the window's first size, beside a count of three digits.
        const readResult<int> closed = ModPublic::closedCategoriesIn(*m_cbook, scope);
        const QString leftOut = closed.ok() && closed.value() > 0
                                    ? QStringLiteral("（%1个带口令的类型未列入）").arg(closed.value())
                                    : ModPublic::leftOutNote(closed);
        showFoundList(ListView2, 5, n, leftOut + unread);
    } catch (const std::exception &e) {
        reportFailure(QStringLiteral("查找"), e);
    }
}

void FormZelvaneBrowser::locateSearchHit()
{
    try {
        QTreeWidgetItem *row = ListView2->currentItem();
        if (!row)
            return;
        const auto id = static_cast<qint32>(vb::Val(row->data(0, ReportListSink::KeyRole).toString()));
        // A refused password leaves the tree where it was; a hit no walk from the root reaches says why.
        if (const ModPublic::PasswordStep step = ModPublic::unlockPathTo(*m_cbook, id); !step) {
            statusMsg(step.statusText(), 1);
            return;
        }
        if (!gotoBookID(id, false, true)) {
            statusMsg(ModPublic::unreachableText(*m_cbook, id, row->text(0)), 1);
            return;
        }
        ListView2->setFocus();
        statusMsg(ModPublic::pathLine(*m_cbook, id), 1);
    } catch (const std::exception &e) {
        reportFailure(QStringLiteral("查找定位"), e);
    }
}
