// The main window's picture browser command.
#include "common/SettingKeys.h"
#include "manager/FormZelvaneManager.h"

#include "display/PicturePaneInput.h"
#include "ui/ModPublicSettings.h"

#include <QTreeWidget>

void FormZelvaneManager::openPictureBrowser()
{
    // PicturePaneInput opens the browser, given the m_pictureBrowser member, the library, the
    // selected node and the configured picture background colour.
    PicturePaneInput::openPictureBrowser(m_pictureBrowser, this, m_cbook.get(), tvw1->currentItem(),
                                         ModPublic::colourRef(settings::keys::pictureBack));
}
