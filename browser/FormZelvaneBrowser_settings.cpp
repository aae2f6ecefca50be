// The settings file ZelvaneBrowser.ini: what the main window reads at its load and after opening a library,
// and writes, in one replacement of the file, when it leaves a library and when it closes.
#include "browser/FormZelvaneBrowser.h"
#include "browser/ModRestTime.h"
#include "browser/Modtree2_backpic.h"

#include "common/ModUI.h"
#include "common/SettingForms.h"
#include "common/Settings.h"
#include "common/vbnum.h"
#include "platform/apppath.h"
#include "store/libraryViews.h"
#include "ui/LibraryPlaces.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ModPublicLists.h"
#include "ui/ModPublicMain.h"
#include "ui/ModPublicSettings.h"
#include "ui/RecentLibraries.h"
#include "ui/SettingsSections.h"

#include <QFileInfo>
#include <QTextEdit>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
using SettingForms::floatText;
using SettingForms::wholeNumber;
namespace keys = settings::keys;
// The narrowest library tree a settings file may ask for, in pixels.
constexpr int kNarrowestTree = 20;

uint32_t baseColour(const QWidget *w)
{
    return ModPublic::colourRefOf(w->palette().color(QPalette::Base));
}

Settings &ini()
{
    return Settings::program();
}

// The stored text of a setting, "" when the key is missing (the caller's fallback then applies).
QString stored(const settings::Entry &entry, const QString &section = QString())
{
    return ini().has(entry, section) ? ini().text(entry, section) : QString();
}

const settings::Entry *const kFonts[] = {&keys::libraryFont,    &keys::listFont,   &keys::textFont,
                                         &keys::fullScreenFont, &keys::searchFont, &keys::bookmarkFont,
                                         &keys::statusFont};
} // namespace

QString FormZelvaneBrowser::iniPath() const
{
    return platform::appPath() + QStringLiteral("ZelvaneBrowser.ini");
}

int32_t FormZelvaneBrowser::colourKey(const settings::Entry &entry, bool zeroIsMissing)
{
    const int32_t fallback = wholeNumber(entry.defaultText());
    const QString value = stored(entry).trimmed();
    if (value.isEmpty())
        return fallback;
    const int32_t v = wholeNumber(value);
    return zeroIsMissing && v == 0 ? fallback : v;
}

void FormZelvaneBrowser::getIni(bool onlyLibrary)
{
    QStringList failures;
    // A number that does not convert keeps its default and is reported; the keys after it still load.
    auto number = [&failures](const settings::Entry &entry, bool zeroIsMissing) {
        const double fallback = vb::Val(entry.defaultText());
        const QString value = stored(entry).trimmed();
        if (value.isEmpty())
            return fallback;
        if (!SettingForms::isWholeNumberText(value) && vb::Val(value) != 0) {
            failures << entry.keyName() + QStringLiteral("=") + value;
            return fallback;
        }
        const double v = vb::Val(value);
        return zeroIsMissing && v == 0 ? fallback : v;
    };
    if (!onlyLibrary) {
        // As stored: found (in the program folder too) by the start's look on a worker, since its mount may
        // not answer.
        m_myDBName = stored(keys::browserLibrary).trimmed();
        const QString tab = stored(keys::treeTable).trimmed();
        m_treeTableName = tab.isEmpty() ? keys::treeTable.defaultText() : tab;
        const QString nrTab = stored(keys::contentTable).trimmed();
        m_nrTableName = nrTab.isEmpty() ? keys::contentTable.defaultText() : nrTab;
        m_currWorkPath = stored(keys::workPath);
        m_readerScale = static_cast<float>(keys::readerScale.nearest(number(keys::readerScale, true)));
        m_ddScale = m_readerScale;
        m_wSleep = keys::sleepSeconds.nearestWhole(number(keys::sleepSeconds, false));
        m_explainMode = static_cast<int32_t>(std::nearbyint(number(keys::explainMode, true)));
        m_explainPath = stored(keys::explainPath);
        if (m_explainPath.trimmed().isEmpty())
            m_explainPath = platform::appPath() + QStringLiteral("data");
        const int32_t iconType = wholeNumber(stored(keys::iconType));
        if (iconType > 0)
            m_currIconType = iconType;
        const int32_t iconSize = wholeNumber(stored(keys::iconSize));
        if (iconSize > 0)
            m_currIconSize = SettingForms::iconSize(iconSize);
        m_backPicFile = Modtree2::normalizedSource(stored(keys::backPicFile));
        m_backPicStretch = vb::Val(stored(keys::backPicStretch)) != 0;
        // Seconds between background pictures; 0 is none.
        m_backPicShowTime = keys::backPicShowTime.nearestWhole(vb::Val(stored(keys::backPicShowTime)));
        m_comResizeMinWidth = static_cast<float>(keys::resizeMinWidth.nearest(number(keys::resizeMinWidth, true)));
        // Black is a colour the user may choose: only an empty key gives the default.
        libraryViews(*m_cbook).setClzlxCOLOR(colourKey(keys::categoryColour, false));
        libraryViews(*m_cbook).setCllxCOLOR(colourKey(keys::itemTypeColour, false));
        libraryViews(*m_cbook).setClnrCOLOR(colourKey(keys::itemColour, false));
        libraryViews(*m_cbook).setReadedCOLOR(colourKey(keys::readColour, false));
    }

    const QString section = ModPublic::librarySection(m_myDBName);
    ModPublic::loadWindowPlace(keys::libraryWindow, this, 3000, 3000, section);
    const int32_t width = wholeNumber(stored(keys::treePaneWidth, section));
    // A width of none, below none or over half the window is the default; the default, too, leaves the lists
    // beside the tree half of a small window.
    const int half = std::max(kNarrowestTree, client->width() / 2);
    m_treeWidth = std::min(width > 0 && width <= half ? width : wholeNumber(keys::treePaneWidth.defaultText()), half);

    loadDisplaySettings();
    // Kept until shown: opening the library reads its keys again and must not drop the message.
    if (!failures.isEmpty())
        m_iniMessage = QStringLiteral("getIni: 类型不匹配 ") + failures.join(QStringLiteral(", "));
    arrangeControls();
}

void FormZelvaneBrowser::showIniMessage()
{
    if (!m_iniMessage.isEmpty())
        statusMsg(std::exchange(m_iniMessage, QString()), 2);
}

void FormZelvaneBrowser::loadDisplaySettings()
{
    ModPublic::loadFileTypeKeys();
    ModPublic::loadWallpaperKeys();
    // A pane colour never stored is the pane's own colour; the other colours read as their entry's default.
    const uint32_t textBack = baseColour(rt1);
    const struct
    {
        const settings::Entry &entry;
        uint32_t fallback;
    } colours[] = {
        {keys::libraryBack, static_cast<uint32_t>(ModPublic::getTreeBackColor(tvw1))},
        {keys::listBack, baseColour(ListView1)},
        {keys::searchBack, baseColour(ListView2)},
        {keys::bookmarkBack, baseColour(ListView3)},
        {keys::textBack, textBack},
        {keys::fullScreenBack, textBack},
    };
    for (const auto &c : colours) {
        if (stored(c.entry).trimmed().isEmpty())
            ini().setColour(c.entry, ModPublic::colourFromRef(static_cast<int32_t>(c.fallback)));
    }
    const QString thumb = stored(keys::thumbWidth).trimmed();
    const int32_t thumbDefault = wholeNumber(keys::thumbWidth.defaultText());
    m_thumbWidth = thumb.isEmpty() ? thumbDefault : wholeNumber(thumb);
    if (!keys::thumbWidth.inRange(m_thumbWidth))
        m_thumbWidth = thumbDefault;
    const auto textColour = static_cast<int32_t>(ModPublic::colourRefOf(rt1->palette().color(QPalette::Text)));
    // The text pane's and the reader's fonts without a colour of their own take the pane's text colour.
    for (const settings::Entry *font : {&keys::textFont, &keys::fullScreenFont}) {
        ModPublic::FontRecord record = ini().font(*font);
        if (record.Color == -999) {
            record.Color = textColour;
            ini().setFont(*font, record);
        }
    }
}

bool FormZelvaneBrowser::saveSettings()
{
    try {
        writeAllSettings();
    } catch (const std::exception &e) {
        // Half a save is no save: the file keeps what it had; the values gathered go with the next save.
        const QString why = QStringLiteral("设置未保存：") + QString::fromLocal8Bit(e.what());
        ModUI::writeLog(why);
        statusMsg(why, 2);
        return false;
    }
    // One replacement of the file; a failure is in the log and on the status bar, and the file stays whole.
    return ModPublic::saveProgramSettings([this](const QString &why) { statusMsg(why, 2); });
}

void FormZelvaneBrowser::writeAllSettings()
{
    Settings &s = ini();
    // The rest reminder's section comes first.
    ModRestTime::saveRestSettings();
    s.setText(keys::browserLibrary, m_myDBName);
    s.setText(keys::treeTable, m_treeTableName);
    s.setText(keys::contentTable, m_nrTableName);
    s.setText(keys::workPath, m_currWorkPath);
    s.setText(keys::readerScale, floatText(m_ddScale));
    s.setNumber(keys::sleepSeconds, m_wSleep);
    s.setNumber(keys::explainMode, m_explainMode);
    s.setText(keys::explainPath, m_explainPath);
    s.setNumber(keys::iconType, m_currIconType);
    s.setNumber(keys::iconSize, m_currIconSize);
    s.setText(keys::backPicFile, m_backPicFile);
    s.setNumber(keys::backPicStretch, m_backPicStretch ? 1 : 0);
    s.setNumber(keys::backPicShowTime, m_backPicShowTime);
    s.setText(keys::resizeMinWidth, floatText(m_comResizeMinWidth));
    s.setNumber(keys::categoryColour, libraryViews(*m_cbook).clzlxCOLOR());
    s.setNumber(keys::itemTypeColour, libraryViews(*m_cbook).cllxCOLOR());
    s.setNumber(keys::itemColour, libraryViews(*m_cbook).clnrCOLOR());
    s.setNumber(keys::readColour, libraryViews(*m_cbook).readedCOLOR());

    const QString section = ModPublic::librarySection(m_myDBName);
    if (!section.isEmpty()) {
        ModPublic::saveWindowPlace(keys::libraryWindow, this, section);
        s.setNumber(keys::treePaneWidth, Pictvw1->width(), section);
        // The last item read in this library and the place in it, whatever the tree's selection is now.
        if (m_libOpen && m_lastShownID > 0) {
            ModPublic::saveReadingPlace(m_myDBName, nodeKeyOfId(m_lastShownID), lastShownReadPos());
        }
    }
    saveDisplaySettings();
    saveHistory();
}

void FormZelvaneBrowser::saveDisplaySettings()
{
    Settings &s = ini();
    ModPublic::saveFileTypeKeys();
    ModPublic::saveWallpaperKeys();
    // Written as read: a colour missing or unreadable in the file is written as its default.
    for (const settings::Entry *colour : {&keys::libraryBack, &keys::listBack, &keys::textBack, &keys::fullScreenBack,
                                          &keys::searchBack, &keys::bookmarkBack, &keys::pictureBrowserBack})
        s.setColour(*colour, s.colour(*colour));
    s.setNumber(keys::thumbWidth, m_thumbWidth);
    for (const settings::Entry *colour : {&keys::menuBack, &keys::statusBack})
        s.setColour(*colour, s.colour(*colour));
    for (const settings::Entry *font : kFonts)
        s.setFont(*font, s.font(*font));
}
