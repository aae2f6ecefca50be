// The main window's picture browser command.
#include "manager/FormZelvaneManager.h"

#include "display/Formtree图像浏览.h"
#include "store/ctreebook.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ModPublicSettings.h"

#include <QApplication>
#include <QTreeWidget>

namespace {
// The id a node key begins with ("12id" is 12).
int32_t idOfKey(const QString &key)
{
    int digits = 0;
    while (digits < key.size() && key.at(digits).isDigit())
        ++digits;
    return key.left(digits).toInt();
}
} // namespace

void FormZelvaneManager::openPictureBrowser()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto *browser = static_cast<Formtree图像浏览 *>(m_pictureBrowser.data());
    const bool fresh = !browser;
    if (fresh) {
        browser = new Formtree图像浏览(this);
        browser->setAttribute(Qt::WA_DeleteOnClose);
        browser->setPicBackColor(ModPublic::colourSetting(QStringLiteral("图片框背景颜色")));
        m_pictureBrowser = browser;
    }
    browser->setCbook(m_cbook.get());
    // A browser already open keeps what it shows: the new choice counts only when it loads anew.
    if (QTreeWidgetItem *node = tvw1->currentItem()) {
        const QString tag = node->data(0, LibraryTreeSink::TagRole).toString();
        const int32_t id = idOfKey(node->data(0, LibraryTreeSink::KeyRole).toString());
        if (tag == QLatin1String("nr")) {
            browser->setLxName(node->parent() ? node->parent()->text(0) : QString());
            browser->setBtId(id);
        } else {
            browser->setLxName(node->text(0));
            browser->setBtId(id);
        }
    }
    browser->show();
    browser->raise();
    browser->activateWindow();
    QApplication::restoreOverrideCursor();
}
