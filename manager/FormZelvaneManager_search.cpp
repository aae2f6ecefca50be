// The search pane: a key typed into Text1, a kind picked in Combo4, the hits in ListView2, and a double click
// on a hit that finds its record in the library tree.
#include "manager/FormZelvaneManager.h"

#include "common/vbnum.h"
#include "display/CMediaShow.h"
#include "store/libraryIcons.h"
#include "store/libraryProperties.h"
#include "store/librarySearch.h"
#include "store/readResult.h"
#include "ui/LibraryPlaces.h"
#include "ui/LibraryTreeSink.h"
#include "ui/LongCommand.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/ModPublic_passwords.h"
#include "ui/ReportListSink.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QStatusBar>
#include <QTreeWidget>

namespace {
const QString kTitles = QStringLiteral("查找标题");
const QString kCategories = QStringLiteral("查找书类");
const QString kPinyin = QStringLiteral("查找拼音码");
const QString kTexts = QStringLiteral("查找文本内容");
const QString kContents = QStringLiteral("查找所有内容");

} // namespace

void FormZelvaneManager::connectSearchPane()
{
    // activated, not a change of index: picking the kind shown already searches again.
    connect(Combo4, qOverload<int>(&QComboBox::activated), this, [this] { searchByKind(); });
    connect(ListView2, &QTreeWidget::itemDoubleClicked, this, [this] { gotoSearchHit(); });
}

void FormZelvaneManager::fillSearchKinds()
{
    Combo4->clear();
    Combo4->addItem(kTitles);
    Combo4->addItem(kCategories);
    if (libraryProperties(*m_cbook).openOK()) {
        // A type that cannot be read offers no pinyin search, and says why.
        const readResult<bool> dictionary = libraryProperties(*m_cbook).isDictionaryLibraryResult();
        if (dictionary.isFailed())
            showmsg(ModPublic::readFailureText(dictionary.reason()), 0);
        if (dictionary.partialValue())
            Combo4->addItem(kPinyin);
    }
    Combo4->addItem(kTexts);
    Combo4->addItem(kContents);
    Combo4->setCurrentIndex(0);
}

void FormZelvaneManager::searchByKind()
{
    try {
        // A long command: the hourglass and the hold over the application while it runs.
        LongCommand command(this);
        const QString key = Text1->text().trimmed();
        if (key.isEmpty()) {
            commandProgress(QStringLiteral("请在左边输入要查找的关键字."), 0);
            return;
        }
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(key);

        const QString kind = Combo4->currentText().trimmed();
        qint32 below = 0;
        if (kind == kTexts || kind == kContents) {
            // The content searches look below the selected node; without one there is nothing to search.
            QTreeWidgetItem *node = tvw1->currentItem();
            if (!node)
                return;
            below = static_cast<qint32>(vb::Val(node->data(0, LibraryTreeSink::KeyRole).toString()));
        }
        if (m_cmedia) {
            m_cmedia->stopVoice();
            m_cmedia->visiable(false);
        }
        hideListPanes();
        // The columns share the list's width: the list is laid out over the content area before it is filled.
        ListView2->setGeometry(QRect(contentArea->mapTo(client, QPoint(0, 0)), contentArea->size()));
        ListView2->show();
        ListView2->raise();
        StatusBar1->raise();
        ReportListSink sink(ListView2, libraryIcons(*m_cbook).getImgList(libraryIcons(*m_cbook).imgSmallSize()));
        qint32 n = 0;
        QString unread; // what the content search could not read
        // A search that could not read all it had to look at says so after the rows it listed.
        const auto take = [&n, &unread](const readResult<qint32> &found) {
            n = found.partialValue();
            if (found.isFailed())
                unread = QStringLiteral("查找没有完成: ") + found.reason();
        };
        if (kind == kTitles || kind == kCategories) {
            take(librarySearch(*m_cbook).searchKeyToLVW(key, sink, kind == kCategories));
        } else if (kind == kPinyin) {
            take(librarySearch(*m_cbook).searchPYCodeToLVW(key, sink));
        } else if (kind == kTexts || kind == kContents) {
            const contentSearchOutcome found = librarySearch(*m_cbook).searchKeyToLVWNROutcome(
                key, sink, below, kind == kTexts ? QStringLiteral("txt") : QString());
            n = found.hits;
            unread = found.note();
        }
        const ModPublic::WallpaperSlot *slot = ModPublic::wallpaperSlots(5);
        if (slot && slot->useWallpaper != 0)
            ModPublic::setListViewWallpaper(ListView2, 3, slot->wallpaperId);
        // The searches skip what lies in protected categories not opened in this run, and say so.
        const qint32 scope = kind == kTexts || kind == kContents ? below : 1;
        commandProgress(QStringLiteral("共找到 ") + QString::number(n) + QStringLiteral(" 条记录。") +
                            ModPublic::leftOutNote(ModPublic::closedCategoriesIn(*m_cbook, scope)) + unread,
                        0);
    } catch (const std::exception &e) {
        commandProgress(QStringLiteral("查找出错：") + QString::fromUtf8(e.what()), 0);
    }
}

void FormZelvaneManager::gotoSearchHit()
{
    try {
        QTreeWidgetItem *row = ListView2->currentItem();
        if (!row)
            return;
        const auto id = static_cast<int32_t>(vb::Val(row->data(0, ReportListSink::KeyRole).toString()));
        showmsg(row->text(0), 0);
        // A refused password leaves the tree where it was; a hit no walk from the root reaches says why.
        if (const ModPublic::PasswordStep step = ModPublic::unlockPathTo(*m_cbook, id); !step) {
            showmsg(step.statusText(), 0);
            return;
        }
        if (!gotoBookID(id, false)) {
            showmsg(ModPublic::unreachableText(*m_cbook, id, row->text(0)), 0);
            return;
        }
        ListView2->setFocus();
        QTreeWidgetItem *node = tvw1->currentItem();
        if (!node)
            return;
        const auto selected = static_cast<qint32>(vb::Val(node->data(0, LibraryTreeSink::KeyRole).toString()));
        showmsg(ModPublic::pathLine(*m_cbook, selected), 0);
    } catch (const std::exception &e) {
        showmsg(QStringLiteral("定位出错：") + QString::fromUtf8(e.what()), 0);
    }
}
