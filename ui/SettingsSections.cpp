#include "ui/SettingsSections.h"

#include "common/ModPublic.h"
#include "common/SettingForms.h"
#include "common/cInifile.h"
#include "common/clsFilePath.h"
#include "common/gui/UserText.h"
#include "common/vbnum.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicMain.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/Moddrawback.h"
#include "ui/Modtree3_dialogs.h"

#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QStatusBar>
#include <QTextEdit>
#include <QWidget>

namespace ModPublic {
namespace {
const QString kSystem = QStringLiteral("系统设置");
} // namespace

QString iniRead(const QString &section, const QString &key)
{
    cInifile &ini = m_cIni();
    ini.setSection(section);
    ini.setKey(key);
    ini.setDefault(QString());
    return ini.Value();
}

bool iniWrite(const QString &section, const QString &key, const QString &value)
{
    cInifile &ini = m_cIni();
    ini.setSection(section);
    ini.setKey(key);
    ini.setValue(value);
    return ini.Success();
}

FontRecord loadFontSection(const QString &section)
{
    using SettingForms::wholeNumber;
    FontRecord record;
    record.Name = iniRead(section, QStringLiteral("名称"));
    record.Size = static_cast<float>(vb::Val(iniRead(section, QStringLiteral("大小"))));
    record.Bold = static_cast<int16_t>(wholeNumber(iniRead(section, QStringLiteral("粗体"))));
    record.Underline = static_cast<int16_t>(wholeNumber(iniRead(section, QStringLiteral("下划线"))));
    record.Italic = static_cast<int16_t>(wholeNumber(iniRead(section, QStringLiteral("斜体"))));
    record.Strikethrough = static_cast<int16_t>(wholeNumber(iniRead(section, QStringLiteral("划去"))));
    const QString colour = iniRead(section, QStringLiteral("颜色")).trimmed();
    record.Color = colour.isEmpty() ? -999 : wholeNumber(colour);
    return record;
}

void saveFontSection(const FontRecord &record, const QString &section)
{
    using SettingForms::flagText;
    iniWrite(section, QStringLiteral("名称"), record.Name);
    iniWrite(section, QStringLiteral("大小"), SettingForms::floatText(record.Size));
    iniWrite(section, QStringLiteral("粗体"), flagText(record.Bold));
    iniWrite(section, QStringLiteral("下划线"), flagText(record.Underline));
    iniWrite(section, QStringLiteral("斜体"), flagText(record.Italic));
    iniWrite(section, QStringLiteral("划去"), flagText(record.Strikethrough));
    iniWrite(section, QStringLiteral("颜色"), QString::number(record.Color));
}

void loadFileTypeKeys()
{
    for (int c = 1; c <= fileTypeCount; ++c) {
        const QString value = iniRead(kSystem, fileTypeNames(c));
        if (!value.isEmpty())
            setFileTypeExts(c, normalizeExtList(value));
    }
}

void saveFileTypeKeys()
{
    for (int c = 1; c <= fileTypeCount; ++c)
        iniWrite(kSystem, fileTypeNames(c), fileTypeExts(c));
}

void loadWallpaperKeys()
{
    for (int s = 1; s <= wallpaperSlotCount(); ++s) {
        WallpaperSlot *slot = wallpaperSlots(s);
        const QString use = iniRead(kSystem, wallpaperUseKey(s)).trimmed();
        if (vb::IsNumeric(use))
            slot->useWallpaper = static_cast<int16_t>(SettingForms::wholeNumber(use));
        const QString id = iniRead(kSystem, wallpaperIdKey(s)).trimmed();
        if (vb::IsNumeric(id))
            slot->wallpaperId = SettingForms::wholeNumber(id);
    }
}

void saveWallpaperKeys()
{
    for (int s = 1; s <= wallpaperSlotCount(); ++s) {
        const WallpaperSlot *slot = wallpaperSlots(s);
        iniWrite(kSystem, wallpaperUseKey(s), QString::number(slot->useWallpaper));
        iniWrite(kSystem, wallpaperIdKey(s), QString::number(slot->wallpaperId));
    }
}

uint32_t colourRefOf(const QColor &c)
{
    return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
           (static_cast<uint32_t>(c.blue()) << 16);
}

QColor colourFromRef(int32_t ref)
{
    const auto v = static_cast<uint32_t>(ref);
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

void applyFontSetting(QWidget *control, const QString &setting)
{
    FontRecord record = fontSetting(setting);
    QFont font = control->font();
    if (record.Name.isEmpty())
        record.Name = font.family();
    applyFontRecord(font, record);
    control->setFont(font);
}

void setTextColour(QWidget *control, int32_t colour)
{
    if (colour == -999)
        return;
    QPalette pal = control->palette();
    pal.setColor(QPalette::Text, colourFromRef(colour));
    control->setPalette(pal);
}

void setBaseColour(QWidget *control, uint32_t colour)
{
    QPalette pal = control->palette();
    pal.setColor(QPalette::Base, colourFromRef(static_cast<int32_t>(colour)));
    control->setPalette(pal);
}

QList<QLabel *> addStatusPanels(QStatusBar *bar, std::initializer_list<int> stretches)
{
    QList<QLabel *> panels;
    for (const int stretch : stretches) {
        auto *panel = UserText::plain(new QLabel(bar));
        panel->setObjectName(QStringLiteral("panel%1").arg(panels.size() + 1));
        panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        bar->addWidget(panel, stretch);
        panels << panel;
    }
    return panels;
}

void paintStatusPanel(QStatusBar *bar, int panel, const QString &text, uint32_t back)
{
    const FontRecord font = fontSetting(QStringLiteral("状态栏字体"));
    const uint32_t fore = font.Color == -999 ? 0u : static_cast<uint32_t>(font.Color);
    const WallpaperSlot *slot = wallpaperSlots(9);
    if (slot && slot->useWallpaper != 0)
        Moddrawback::drawPanelTextOnWallpaper(bar, panel, text, back, fore, 3, slot->wallpaperId);
    else
        Moddrawback::drawPanelText(bar, panel, text, back, fore, 3);
}
bool chooseReadingFont(QWidget *owner, QTextEdit *pane, const QString &setting, int32_t &textColour,
                       const std::function<void()> &beforeApply)
{
    FontRecord record = fontSetting(setting);
    if (!Modtree3::chooseFont(owner, record))
        return false;
    setFontSetting(setting, record);
    if (beforeApply)
        beforeApply();
    QFont font = pane->font();
    applyFontRecord(font, record);
    pane->setFont(font);
    textColour = record.Color;
    if (record.Color != -999)
        pane->setTextColor(colourFromRef(record.Color));
    return true;
}

bool chooseReadingBackground(QWidget *owner, QTextEdit *pane, const QString &setting)
{
    int32_t colour = static_cast<int32_t>(colourRefOf(pane->palette().color(QPalette::Base)));
    if (!clsFilePath().setColor(owner, QStringLiteral("请选择背景颜色"), colour))
        return false;
    QPalette pal = pane->palette();
    pal.setColor(QPalette::Base, colourFromRef(colour));
    pane->setPalette(pal);
    setColourSetting(setting, static_cast<uint32_t>(colour));
    return true;
}

} // namespace ModPublic
