// The main window's look: pane wallpapers, the text colour, the 字体 and 颜色 buttons, the settings dialog, and
// the picture behind the reading text with its rotation.
#include "browser/FormBroserParam.h"
#include "browser/FormZelvaneBrowser.h"
#include "browser/Modtree2_backpic.h"
#include "common/SettingKeys.h"

#include "common/clsFilePath.h"
#include "display/CMediaShow.h"
#include "ui/LongCommand.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/Modtree3_dialogs.h"
#include "ui/SettingsSections.h"

#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>

#include <utility>

namespace {
bool lookIsBuiltInSource(const QString &source)
{
    const QString word = source.trimmed().toLower();
    return word == QLatin1String("rand") || word == QLatin1String("any");
}
} // namespace

void FormZelvaneBrowser::initLook()
{
    Command2->setEnabled(true);
    Command3->setEnabled(true);
    connect(Command2, &QPushButton::clicked, this, &FormZelvaneBrowser::fontButton);
    connect(Command3, &QPushButton::clicked, this, &FormZelvaneBrowser::colourButton);
    for (QAction *a : pmenu->actions()) {
        if (a->text() == QStringLiteral("设置参数")) {
            a->setObjectName(QStringLiteral("menu_设置参数"));
            a->setEnabled(true);
            connect(a, &QAction::triggered, this, &FormZelvaneBrowser::showSettingsDialog);
        }
    }
    // The display object redraws the background at every resize: never ask a password from there. A resize
    // during a command or a wait (the window manager's) draws it once after: the picture may come from a library.
    QPointer<FormZelvaneBrowser> self(this);
    CMediaShow::setBackPicHandler([self](QTextEdit *, QWidget *) {
        if (!self)
            return;
        if (!LongCommand::running()) {
            self->setBackPic(false);
            return;
        }
        if (std::exchange(self->m_backPicHeld, true))
            return;
        LongCommand::afterCommand(self, [self] {
            self->m_backPicHeld = false;
            self->setBackPic(false);
        });
    });
}

void FormZelvaneBrowser::unloadLook()
{
    Modtree2::dropBackPicLibrary();
}

void FormZelvaneBrowser::setAllBackWallPaper()
{
    const std::pair<QTreeWidget *, int> lists[] = {{ListView1, 4}, {ListView2, 5}, {ListView3, 6}};
    for (const auto &[list, slotNo] : lists) {
        if (list && list->isVisible())
            drawListWallpaper(list, slotNo);
    }
    const ModPublic::WallpaperSlot *text = ModPublic::wallpaperSlots(1);
    if (rt1 && Picture3 && rt1->isVisible() && text && text->useWallpaper != 0) {
        ModPublic::setWallpaperKeepAspect(m_backPicStretch ? 1 : 0);
        ModPublic::drawResourcePicture(rt1, Picture3, text->wallpaperId);
    }
}

void FormZelvaneBrowser::setfc(int32_t colour)
{
    // The display object colours the text and what is typed next without putting any text into the pane.
    if (m_cmedia)
        m_cmedia->setfc(static_cast<uint32_t>(colour));
}

void FormZelvaneBrowser::fontButton()
{
    int32_t colour = -999;
    if (ModPublic::chooseReadingFont(this, rt1, settings::keys::textFont, colour) && colour != -999 && rt1->isVisible())
        setfc(colour);
}

void FormZelvaneBrowser::colourButton()
{
    ModPublic::chooseReadingBackground(this, rt1, settings::keys::textBack);
}

void FormZelvaneBrowser::showSettingsDialog()
{
    FormBroserParam dialog(this);
    dialog.exec();
    tvw1->setCurrentItem(nullptr, 0, QItemSelectionModel::NoUpdate);
}

void FormZelvaneBrowser::setBackPic(bool mayAsk)
{
    if (m_backPicShowTime <= 0 || !rt1 || !Picture3)
        return;
    if (!lookIsBuiltInSource(m_backPicFile) && !QFileInfo::exists(m_backPicFile))
        return;
    rt1->hide();
    Modtree2::showBackWallpaper(rt1, Picture3, m_backPicFile, 0, mayAsk, m_backPicStretch);
    rt1->show();
    // The picture's library was asked for and refused: the plain background stays, and the user is told why.
    if (QString &refused = Modtree2::backPicState().passwordRefusal; !refused.isEmpty())
        statusMsg(std::exchange(refused, QString()), 1);
}

void FormZelvaneBrowser::backPicActivated()
{
    if (lookIsBuiltInSource(m_backPicFile))
        Modtree2::backPicState().backPicRotates = true;
}

void FormZelvaneBrowser::backPicTick(qint64 nowSeconds)
{
    Modtree2::BackPicState &st = Modtree2::backPicState();
    // A library password left waiting by a resize is asked now, once.
    if (st.passwordWaiting) {
        st.passwordWaiting = false;
        m_backPicChangedAt = nowSeconds;
        setBackPic(true);
        return;
    }
    // The reader shows the same source behind its own text, with its own timer.
    if (readerVisible())
        return;
    if (m_backPicChangedAt < 0)
        m_backPicChangedAt = nowSeconds;
    if (m_backPicShowTime != 0 && st.backPicRotates && nowSeconds - m_backPicChangedAt > m_backPicShowTime) {
        m_backPicChangedAt = nowSeconds;
        setBackPic(true);
        if (rt1->isVisible())
            rt1->setFocus();
    }
}
