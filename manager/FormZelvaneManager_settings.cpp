// The settings file ZelvaneManager.INI: what the main window reads at its load and writes at its close.
#include "manager/FormZelvaneManager.h"

#include "common/ModPublic.h"
#include "common/SettingForms.h"
#include "common/Settings.h"
#include "common/vbnum.h"
#include "manager/FilePane.h"
#include "platform/apppath.h"
#include "store/Modtree3.h"
#include "store/libformat.h"
#include "store/libraryViews.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicLists.h"
#include "ui/ModPublicMain.h"
#include "ui/ModPublicSettings.h"
#include "ui/SettingsSections.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QTextEdit>
#include <QTreeWidget>

namespace {
using SettingForms::floatText;
using SettingForms::wholeNumber;
namespace keys = settings::keys;

uint32_t colourOf(const QColor &c)
{
    return ModPublic::colourRefOf(c);
}

uint32_t baseColour(const QWidget *w)
{
    return colourOf(w->palette().color(QPalette::Base));
}

const settings::Entry *const kFonts[] = {&keys::libraryFont, &keys::treeFont,   &keys::fileFont,
                                         &keys::textFont,    &keys::searchFont, &keys::statusFont};
const settings::Entry *const kColours[] = {&keys::textBack, &keys::fileBack,   &keys::libraryBack,
                                           &keys::treeBack, &keys::searchBack, &keys::pictureBack,
                                           &keys::menuBack, &keys::statusBack};

Settings &settingsFile()
{
    return Settings::program();
}
} // namespace

QString FormZelvaneManager::iniPath() const
{
    return platform::appPath() + QStringLiteral("ZelvaneManager.INI");
}

void FormZelvaneManager::openSettingsFile()
{
    settingsFile().load(iniPath());
}

void FormZelvaneManager::loadSettings()
{
    Settings &ini = settingsFile();
    ModPublic::loadWindowPlace(keys::mainWindow, this);

    ModPublic::loadFileTypeKeys();
    ModPublic::loadWallpaperKeys();
    m_currDB = ini.text(keys::currentLibrary);

    // A pane colour never stored is the pane's own colour; the other colours read as their entry's default.
    const struct
    {
        const settings::Entry &entry;
        uint32_t fallback;
    } colours[] = {
        {keys::libraryBack, static_cast<uint32_t>(ModPublic::getTreeBackColor(tvw1))},
        {keys::treeBack, static_cast<uint32_t>(ModPublic::getTreeBackColor(tvw2))},
        {keys::fileBack, baseColour(ListView1)},
        {keys::searchBack, baseColour(ListView2)},
        {keys::textBack, baseColour(rt1)},
    };
    for (const auto &c : colours) {
        if (ini.value(c.entry.sectionName(), c.entry.keyName()).trimmed().isEmpty())
            settingsFile().setColour(c.entry, ModPublic::colourFromRef(static_cast<int32_t>(c.fallback)));
    }
    const QString thumb = ini.value(keys::thumbWidth.sectionName(), keys::thumbWidth.keyName()).trimmed();
    if (!thumb.isEmpty())
        ModPublic::setThumbWidth(wholeNumber(thumb));

    // A library moved into the program folder is found there; with none named the window starts without one.
    // Looked for by the start's open, on its worker: the library may be on a mount that does not answer.
    m_currDB = m_currDB.trimmed();

    // The values the library format writes into its identification fields.
    const QString user = ini.text(keys::identUser);
    const QString password = ini.text(keys::identPassword);
    if (!user.isEmpty() || !password.isEmpty())
        libformat::setIdentity(user.isEmpty() ? libformat::identUser() : user,
                               password.isEmpty() ? libformat::identPassword() : password);

    const QString compress = keys::compressTypes.sectionName();
    Modtree3::loadTypeCompress(
        [&ini, &compress](const QString &type) { return QString::number(wholeNumber(ini.value(compress, type))); });

    // The text pane's font without a colour of its own takes the pane's text colour.
    ModPublic::FontRecord text = ini.font(keys::textFont);
    if (text.Color == -999) {
        text.Color = static_cast<int32_t>(colourOf(rt1->palette().color(QPalette::Text)));
        ini.setFont(keys::textFont, text);
    }
}

void FormZelvaneManager::saveSettings()
{
    Settings &ini = settingsFile();
    ModPublic::saveWindowPlace(keys::mainWindow, this);
    ModPublic::saveFileTypeKeys();
    ModPublic::saveWallpaperKeys();
    ini.setText(keys::libraryPaneWidth, floatText(static_cast<float>(tvw1->width() * 15)));
    // Written as read: a colour missing or unreadable in the file is written as its default.
    for (const settings::Entry *colour : kColours)
        ini.setColour(*colour, ini.colour(*colour));
    ini.setNumber(keys::thumbWidth, ModPublic::thumbWidth());
    ini.setText(keys::currentLibrary, m_currDB);
    // The file pane opens where it was left, as the rest of the layout does.
    if (m_filePane)
        ini.setText(keys::filePaneFolder, m_filePane->selectedFolder());

    const QString compress = keys::compressTypes.sectionName();
    for (const QString &type : Modtree3::compressTypeNames()) {
        const int flag = Modtree3::getTypeCompress(type);
        if (flag >= 0)
            ini.setValue(compress, type, QString::number(flag));
    }
    for (const settings::Entry *font : kFonts)
        ini.setFont(*font, ini.font(*font));
    saveHistory();
    saveLibraryPosition();
    saveTreeColors();
}

QString FormZelvaneManager::filePaneFolder() const
{
    return Settings::program().text(keys::filePaneFolder);
}

void FormZelvaneManager::loadTreeColors()
{
    const Settings &ini = settingsFile();
    const struct
    {
        const settings::Entry &entry;
        void (libraryViews::*set)(qint32);
    } colours[] = {
        {keys::categoryColour, &libraryViews::setClzlxCOLOR},
        {keys::itemTypeColour, &libraryViews::setCllxCOLOR},
        {keys::itemColour, &libraryViews::setClnrCOLOR},
        {keys::readColour, &libraryViews::setReadedCOLOR},
    };
    // A colour never stored keeps the book's own.
    libraryViews views(*m_cbook);
    for (const auto &c : colours) {
        const QString value = ini.value(c.entry.sectionName(), c.entry.keyName());
        if (!value.isEmpty())
            (views.*c.set)(wholeNumber(value));
    }
    const int32_t type = wholeNumber(ini.text(keys::iconType));
    if (type > 0)
        m_currIconType = type;
    const int32_t size = wholeNumber(ini.text(keys::iconSize));
    if (size > 0)
        m_currIconSize = SettingForms::iconSize(size);
}

void FormZelvaneManager::saveTreeColors()
{
    Settings &ini = settingsFile();
    ini.setNumber(keys::categoryColour, libraryViews(*m_cbook).clzlxCOLOR());
    ini.setNumber(keys::itemTypeColour, libraryViews(*m_cbook).cllxCOLOR());
    ini.setNumber(keys::itemColour, libraryViews(*m_cbook).clnrCOLOR());
    ini.setNumber(keys::readColour, libraryViews(*m_cbook).readedCOLOR());
    ini.setNumber(keys::iconType, m_currIconType);
    ini.setNumber(keys::iconSize, m_currIconSize);
}
