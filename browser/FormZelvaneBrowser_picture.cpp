// The picture pane: fitted or own-size pictures, the picture browser and the thumbnails of the current
// category, stepping through a category with the wheel, panning, the popup and drops.
#include "browser/FormZelvaneBrowser.h"
#include "common/SettingKeys.h"

#include "common/vbnum.h"
#include "display/FormThunmb.h"
#include "display/PicturePaneInput.h"
#include "store/libraryRecords.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublic_passwords.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>

void FormZelvaneBrowser::attachPicturePane()
{
    const auto bind = [this](const char *name, auto slot) {
        if (auto *a = findChild<QAction *>(QString::fromUtf8(name))) {
            a->setEnabled(true);
            connect(a, &QAction::triggered, this, slot);
        }
    };
    bind("menu_图像扩展", [this] { togglePictureFit(); });
    bind("menu_全屏浏览", [this] { openPictureBrowser(); });
    bind("menu_浏览缩略图jpg", [this] { openThumbnails(); });
    if (PictureBox *box = m_cmedia ? m_cmedia->Picture1() : nullptr)
        new PicturePaneInput(
            box, tmenu, [this] { openPictureBrowser(); }, [this](int delta, int keys) { mousewhell(delta, keys); });
}

void FormZelvaneBrowser::togglePictureFit()
{
    try {
        QTreeWidgetItem *node = tvw1->currentItem();
        // The item is read again: the categories above it open first, and a refusal changes nothing.
        if (!node || !m_libOpen)
            return;
        if (const ModPublic::PasswordStep step = ModPublic::unlockPathTo(*m_cbook, LibraryTreeSink::idOf(node));
            !step) {
            statusMsg(step.statusText(), 1);
            return;
        }
        m_pictureFit = !m_pictureFit;
        if (m_cmedia)
            m_cmedia->setPicStrechMode(m_pictureFit ? 1 : 0);
        // The same item again is no step of the reading history.
        tvw1_click(false);
    } catch (const std::exception &e) {
        reportFailure(QStringLiteral("图片适应窗口"), e);
    }
}

void FormZelvaneBrowser::openPictureBrowser()
{
    try {
        if (!m_libOpen)
            return;
        QTreeWidgetItem *node = tvw1->currentItem();
        // The browser pages through the pictures below the category: its password comes first.
        if (node) {
            if (const ModPublic::PasswordStep step = ModPublic::unlockPathTo(*m_cbook, LibraryTreeSink::idOf(node));
                !step) {
                statusMsg(step.statusText(), 1);
                return;
            }
        }
        PicturePaneInput::openPictureBrowser(m_pictureBrowser, this, m_cbook.get(), node,
                                             ModPublic::colourRef(settings::keys::pictureBrowserBack));
    } catch (const std::exception &e) {
        reportFailure(QStringLiteral("图片浏览"), e);
    }
}

void FormZelvaneBrowser::openThumbnails()
{
    try {
        if (!m_libOpen)
            return;
        PicturePaneInput::openThumbnails(
            this, *m_cbook, LibraryTreeSink::idOf(tvw1->currentItem()), [this](int32_t id) { showItemByID(id); },
            [this](const QString &text) { statusMsg(text, 1); }, &fmThumb);
    } catch (const std::exception &e) {
        fmThumb = nullptr;
        reportFailure(QStringLiteral("缩略图"), e);
    }
}

bool FormZelvaneBrowser::showItemByID(int32_t id)
{
    try {
        if (id <= 0 || !m_libOpen || !m_cmedia)
            return false;
        if (const ModPublic::PasswordStep step = ModPublic::unlockPathTo(*m_cbook, id); !step) {
            statusMsg(step.statusText(), 1);
            return false;
        }
        // The format picks the viewer: a content or a format that cannot be read shows nothing and says why.
        QByteArray bytes;
        const readResult<qint32> read = libraryRecords(*m_cbook).getNRResult(id, bytes);
        const readResult<QString> format =
            read.ok() ? libraryRecords(*m_cbook).gsByIDResult(id) : readResult<QString>::none();
        if (read.isFailed() || format.isFailed()) {
            statusMsg(ModPublic::unreadableText(ModPublic::shownTitle(*m_cbook, id),
                                                read.isFailed() ? read.reason() : format.reason()),
                      1);
            return false;
        }
        if (!read.ok() || read.value() <= 0 || bytes.isEmpty())
            return false;
        showPane(nullptr);
        const bool shown =
            m_cmedia->showData(bytes, static_cast<int32_t>(bytes.size()), format.partialValue(), QString(), id);
        // A new size of the window draws the picture shown again.
        m_shownPicture = Picture1 && Picture1->isVisible() ? bytes : QByteArray();
        return shown;
    } catch (const std::exception &e) {
        reportFailure(QStringLiteral("showItemByID"), e);
        return false;
    }
}

void FormZelvaneBrowser::mousewhell(int delta, int keys)
{
    Q_UNUSED(keys);
    try {
        if (m_libOpen)
            PicturePaneInput::wheelStep(tvw1, Picture1, *m_cbook, delta, [this] { tvw1_click(true); });
    } catch (const std::exception &e) {
        reportFailure(QStringLiteral("mousewhell"), e);
    }
}
